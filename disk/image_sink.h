#pragma once
// The target of an image-to-disk write: an existing file or a device not in
// use, opened write-only and exclusively. It is never the scanned source,
// which is only ever opened for reading.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "disk/medium.h"

namespace qm {

class ImageSink {
 public:
  explicit ImageSink(MediumOpener opener = OpenFileMedium);

  bool Open(const std::string& path);
  void Close();

  // Writes at an absolute sector of the target. Returns `count` when every
  // byte was written, else 0 (LastOsError says why).
  std::uint32_t WriteSectors(std::uint64_t sector, std::uint32_t count,
                             std::span<const std::uint8_t> buffer, std::uint32_t bytes_per_sector);

  // The target's sector size (512 when it has none, like a file, or an
  // unusable one: see UsableSectorSize) and its whole sectors of that size.
  std::uint32_t BytesPerSector() const;
  std::uint64_t SectorCount() const;
  // Makes every write reach the target; false (LastOsError says why) when it could not.
  bool Flush();

  bool IsOpen() const { return medium_ != nullptr; }
  const std::string& LastOsError() const { return last_os_error_; }

 private:
  void NoteError(int error);

  MediumOpener opener_;
  std::unique_ptr<Medium> medium_;
  std::string last_os_error_;
};

}  // namespace qm
