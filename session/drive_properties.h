#pragma once
// "Drive Properties": for each partition and free-space range of a medium (the
// whole disk first), its sector range, the file system and boot-sector
// values found at its start, its capacity and its share of the disk; and the
// same table as fixed-width text to copy, save or print.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/front_end.h"
#include "disk/device_identity.h"
#include "disk/drive_catalogue.h"
#include "disk/medium.h"
#include "disk/partitions.h"

namespace qm {

inline constexpr std::array<std::string_view, 10> kDrivePropertyRows = {
    "From Sector",         "To Sector",        "Total Sectors", "File System", "Bytes Per Sector",
    "Sectors Per Cluster", "Reserved Sectors", "Disk Heads",    "Capacity",    "Percentage of Disk"};

struct DrivePropertiesColumn {
  std::string label;  // the partition list's label
  std::array<std::string, kDrivePropertyRows.size()> values;
};

struct DriveProperties {
  std::string heading;  // DriveHeading of the medium
  std::vector<DrivePropertiesColumn> columns;
};

// Up to `count` sectors from the absolute sector `first`; fewer, or none,
// where the medium ends or cannot be read.
using SectorReader = std::function<std::vector<std::uint8_t>(std::uint64_t first, std::size_t count)>;

// The columns for a partition list (Entire Disk first; containers are left
// out) of a medium with `bytes_per_sector` sectors, each partition's boot
// sector read through `read`.
DriveProperties BuildDriveProperties(std::string heading, const std::vector<PartitionEntry>& partitions,
                                     std::uint32_t bytes_per_sector, const SectorReader& read);

// Partition discovery on the medium of `entry`, then its properties; nothing
// when it cannot be opened (the front end has been told why). It reads the
// medium and may be slow: the desktop program calls it off its window thread.
std::optional<DriveProperties> ReadDriveProperties(const DriveEntry& entry, FrontEnd& front_end,
                                                   const MediumOpener& opener = OpenFileMedium);

// The table as text: the heading and an empty line, a line of the column
// labels, then one line per row; every cell padded to one width (the
// longest label, at least 20 characters, and a space).
std::string DrivePropertiesText(const DriveProperties& properties);

// Writes the text to `path` once the output-file checks against the
// scanned source have passed, and says how it went; true when the whole
// text was written.
bool SaveDrivePropertiesFile(FrontEnd& front_end, const std::string& path, std::string_view text,
                             const ScannedSource& scanned);

}  // namespace qm
