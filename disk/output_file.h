#pragma once
// The files the program writes for the user (exported lists, saved logs and
// reports, drive images) all obey one rule set: the source being read is
// never replaced, whatever name the user gives it; only a regular file is
// ever replaced, never a device node, folder, link or pipe found at the
// path; a file that would land on the scanned drive is written only after
// a Yes, and an existing file is replaced only after a Yes.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "common/file_io.h"
#include "common/front_end.h"
#include "disk/device_identity.h"

namespace qm {

enum class OutputCheck {
  Go,        // the file may be written
  Refused,   // the path may not be written; the user has been told why
  Declined,  // the user answered No to a question
};

// The checks and questions for writing `path`, of which `source` is the
// medium being scanned or imaged (nothing when none is). `what` names the
// file in the same-drive question ("the exported list").
OutputCheck CheckOutputFile(FrontEnd& front_end, const std::filesystem::path& path, std::string_view what,
                            const ScannedSource& source, const SameDeviceCheck& on_device = {});

// The same-drive question alone, as recovery into a folder also asks it:
// true when `target` is not on the scanned medium or the user said Yes.
bool ConfirmWriteOntoScannedSource(FrontEnd& front_end, const std::filesystem::path& target,
                                   std::string_view what, const ScannedSource& source,
                                   const SameDeviceCheck& on_device = {});

// A new, empty file at `path`, open for writing with permission bits
// `mode`. The regular file found there (the one the user agreed to
// replace) is removed first; anything else there fails the call, and so
// does a link planted meanwhile.
struct FreshFile {
  UniqueFd fd;
  bool removal_failed = false;  // a file there could not be removed
};
FreshFile CreateFreshFile(const std::filesystem::path& path, mode_t mode);

// A file written whole under a new name in the folder of `path`, then
// renamed over `path`: a file or link already there is replaced, never
// written through, and a write that fails leaves it as it was. The file
// keeps the permission bits of the regular file it replaces.
class ReplacementFile {
 public:
  explicit ReplacementFile(std::filesystem::path path);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // False when the new file could not be created.
  bool Opened() const { return fd_.Valid(); }
  std::ostream& Stream();
  // Everything written reaches the disk and the file takes its name; false
  // when any of it failed (the new file goes with the object).
  bool Commit();

 private:
  class Buffer;

  std::filesystem::path path_;
  std::filesystem::path temporary_;
  UniqueFd fd_;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

// `data` written to `path` as a ReplacementFile.
enum class FileWrite { Written, NotCreated, Incomplete };
FileWrite WriteOutputFile(const std::filesystem::path& path, std::string_view data);

}  // namespace qm
