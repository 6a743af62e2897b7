#pragma once
// What the drive wizard says about a medium before it is chosen: the file
// system its first sectors announce and its size, and, when an image is to
// be written onto a drive, which drives may receive it.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/front_end.h"
#include "disk/drive_catalogue.h"
#include "disk/medium.h"

namespace qm {

// Media smaller than this many sectors with no recognised boot sector are
// taken for FAT12 floppies.
inline constexpr std::uint64_t kSmallMediumSectors = 3000;

// "Image File: <line>", "Removable: <line>", "Physical: <line>" or
// "Logical: <line>": how the windows that are about one drive name it.
std::string DriveHeading(const DriveEntry& entry);

// "NTFS", "FAT 32", "FAT 16" or "FAT 12": the file system a boot sector
// names (see NamedFileSystem); empty when it names none.
std::string_view FileSystemName(std::span<const std::uint8_t> boot_sector);

// "File System: NTFS\n", "File System: FAT 32\n", "File System: FAT 16\n" or
// "File System: FAT 12\n": the file system the first sectors of a medium
// name (see FileSystemName). A medium that names none gives the FAT 12 line
// when it has fewer than kSmallMediumSectors sectors, and no line at all
// otherwise.
std::string FileSystemLine(std::span<const std::uint8_t> first_sectors, std::uint64_t sector_count);

// The details box: the drive's line, the file-system line, then
// "Total sectors: N\nTotal Size: <size>".
std::string DriveDetailsText(std::string_view entry_text, std::string_view file_system_line,
                             std::uint64_t total_sectors, std::uint32_t bytes_per_sector);

// The details box of the medium of `entry`: its partitions are discovered
// (the opening asks again for a drive that is not ready and tells of an
// image that cannot be opened, through `front_end`), then its first sectors
// read for the file-system line. Nothing when it cannot be opened or holds
// nothing to list. It reads the medium and may be slow: the desktop program
// calls it off its window thread.
std::optional<std::string> DescribeDrive(const DriveEntry& entry, FrontEnd& front_end,
                                         const MediumOpener& opener = OpenFileMedium);

// Why a device may not be overwritten now (see disk/device_use.h); nothing
// when it is free.
using InUseCheck = std::function<std::optional<std::string>(const std::string& device_path)>;
// The system's answer: the device is mounted, swapped on or held open.
std::optional<std::string> DriveInUse(const std::string& device_path);

struct WriteTargets {
  DriveList list;
  // "<drive line>: <reason>" for every drive left out because it is in use.
  std::vector<std::string> left_out;
};

// The drives of `all` an image may be written onto: logical, removable and
// physical drives that `in_use` finds free. Image files are no target and
// are dropped without a word. A group header stays only while drives remain
// under it; the "Drives" header above every group stays while any drive
// does. The selection moves to the first drive (0 when none is left).
WriteTargets WriteTargetsOf(const DriveList& all, const InUseCheck& in_use);

}  // namespace qm
