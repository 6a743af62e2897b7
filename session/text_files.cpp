#include "session/text_files.h"

#include "disk/output_file.h"

namespace qm {

bool SaveTextFile(FrontEnd& front_end, const std::filesystem::path& path, std::string_view what,
                  const ScannedSource& scanned, std::string_view text, const SameDeviceCheck& on_device) {
  if (CheckOutputFile(front_end, path, what, scanned, on_device) != OutputCheck::Go) return false;
  if (WriteOutputFile(path, text) == FileWrite::Written) return true;
  front_end.ShowMessage({"Unable to create output file.", "File Error", Icon::Warning});
  return false;
}

}  // namespace qm
