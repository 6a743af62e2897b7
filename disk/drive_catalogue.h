#pragma once
// The drive list: every medium that can be scanned, in groups under header
// lines. On Linux the media come from sysfs (whole disks under block/, their
// partitions inside each disk's folder) and the mount table; each one is
// opened read-only and read before it is listed, so only media that can
// actually be read appear.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/front_end.h"
#include "common/progress_state.h"
#include "disk/medium.h"

namespace qm {

enum class DriveKind { Header, Logical, Removable, Physical, Image };

struct DriveEntry {
  std::string text;
  DriveKind kind = DriveKind::Header;
  // The device or image file behind the line; empty for a header.
  std::string path;
  bool operator==(const DriveEntry&) const = default;
};

struct DriveList {
  std::vector<DriveEntry> entries;
  // The selected line: the current source's entry, else the "Drives" header.
  std::size_t selected = 0;
  // The line of the "Removable Drives" header when there is one.
  std::optional<std::size_t> removable_header;
  // A logical drive could not be opened for want of rights, and nothing at
  // all was listed: the user is told to run the program as root.
  bool access_denied = false;
};

// The label of the file system on a block device or image file, as libblkid
// finds it (FAT: the root folder's volume entry, else the boot sector's;
// NTFS: the $Volume record). The medium is probed through a read-only
// descriptor; anything but a regular file or block device is not opened.
// Empty when there is no recognised file system or it has no label.
std::string ReadVolumeLabel(const std::string& path);

// Where the system is read; tests point these at a prepared folder.
struct SystemPaths {
  std::filesystem::path sysfs_root = "/sys";
  std::filesystem::path mountinfo = "/proc/self/mountinfo";
  std::filesystem::path dev_root = "/dev";
};

struct DriveCatalogueSettings {
  SystemPaths paths;
  // Every device and image is opened through this (read-only).
  MediumOpener opener = OpenFileMedium;
  // Names a listed volume by its device path.
  std::function<std::string(const std::string& device_path)> volume_label = ReadVolumeLabel;
  // The drive image chosen earlier, if any.
  std::optional<std::string> image_path;
  // The device or image being scanned; its line is selected.
  std::string current_source;
};

// Header lines and fixed texts.
inline constexpr const char* kDrivesHeader = "Drives";
inline constexpr const char* kLogicalDrivesHeader = "Logical Drives";
inline constexpr const char* kRemovableDrivesHeader = "Removable Drives";
inline constexpr const char* kPhysicalDrivesHeader = "Physical Drives";
inline constexpr const char* kDriveImagesHeader = "Drive Images";
inline constexpr const char* kSelectDriveStatus = "Select a Drive to Scan";
inline constexpr const char* kRunAsRootHint =
    "Some drives could not be opened. Run the program with root rights to see them.";

// Rebuilds `list`. While a long operation runs the list is left as it is and
// the user is told why; returns false then.
bool RefreshDriveList(DriveList& list, const DriveCatalogueSettings& settings,
                      std::optional<Operation> running, FrontEnd& front_end);

// The volume label in a FAT boot sector (trailing spaces removed, the
// "NO NAME" placeholder counting as none), decoded from code page 437.
// Empty for anything else, NTFS included: its label lives in the MFT. The
// drive list falls back on it for a damaged FAT volume libblkid refuses.
std::string FatBootSectorLabel(std::span<const std::uint8_t> boot_sector);

}  // namespace qm
