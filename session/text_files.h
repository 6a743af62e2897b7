#pragma once
// A text the user asked to keep (the event log, the agreement), saved where
// they chose: checked as every output file is, then written whole. A file
// that cannot be written is said in the words every such save uses.
#include <filesystem>
#include <string_view>

#include "common/front_end.h"
#include "disk/device_identity.h"

namespace qm {

// True when `text` was written to `path`. `what` names the file in the
// questions ("the log"); `on_device` tells whether a path lies on the
// scanned drive, where that takes more than the path.
bool SaveTextFile(FrontEnd& front_end, const std::filesystem::path& path, std::string_view what,
                  const ScannedSource& scanned, std::string_view text, const SameDeviceCheck& on_device = {});

}  // namespace qm
