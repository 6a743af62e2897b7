#pragma once
// Opening a source for a scan as the user meets it: the sector source says
// what it found, and this turns that into the program's messages and
// questions (try a drive again, expand a compressed image, image a drive
// that cannot be scanned directly).
#include <string>
#include <string_view>

#include "common/front_end.h"
#include "disk/sector_source.h"

namespace qm {

// Said when the system refuses to open a drive for reading.
inline constexpr std::string_view kDriveAccessDeniedText =
    "Access to the drive was denied.\r\n"
    "Run Quillmend with root rights (for example with sudo) to scan this drive. "
    "Disk image files can be scanned without them.";

// What opening a source led to. The two Start outcomes are the commands the
// user asked for instead of this scan; the source is closed in both.
enum class OpenOutcome { Opened, Abandoned, StartImaging, StartDecompression };

// A block device is opened as a drive, anything else as an image.
OpenOutcome OpenScanSource(SectorSource& source, const std::string& path, FrontEnd& front_end);
OpenOutcome OpenScanImage(SectorSource& source, const std::string& path, FrontEnd& front_end);
// A drive that is not ready is tried again for as long as the user asks.
OpenOutcome OpenScanDevice(SectorSource& source, const std::string& path, FrontEnd& front_end);

}  // namespace qm
