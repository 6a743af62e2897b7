/*
 * Turns a medium's partition list into a table of strings. ReadDriveProperties finds the
 * partitions, opens the medium a second time and wraps it in a callback that reads sectors;
 * BuildDriveProperties sends each entry outside a container through ColumnFor, which makes one
 * column. DrivePropertiesText lays the finished columns out as text, and SaveDrivePropertiesFile
 * writes text it is given. The functions share no state, but the order of values in a column must
 * match kDrivePropertyRows, since the two are paired by index.
 */
#include "session/drive_properties.h"

#include <algorithm>
#include <cstdio>

#include "common/checked_math.h"
#include "common/le_reader.h"
#include "common/text.h"
#include "disk/boot_sector_kind.h"
#include "disk/output_file.h"
#include "session/drive_details.h"
#include "session/drive_operations.h"

namespace qm {
namespace {

// A boot sector is looked for in this many sectors at a partition's start.
constexpr std::size_t kBootSectorsRead = 32;
constexpr std::size_t kMinLabelWidth = 20;

// An empty disk counts as a share of zero, which avoids dividing by zero and prints "<0.01%". One
// sector of 2000 gives "0.05%".
std::string Percentage(std::uint64_t sectors, std::uint64_t disk_sectors) {
  const double share = disk_sectors == 0 ? 0.0 : static_cast<double>(sectors) * 100.0 / static_cast<double>(disk_sectors);
  if (share < 0.01) return "<0.01%";
  char text[32];
  std::snprintf(text, sizeof text, "%0.2f%%", share);
  return text;
}

DrivePropertiesColumn ColumnFor(const PartitionEntry& entry, std::uint64_t disk_sectors,
                                std::uint32_t bytes_per_sector, const SectorReader& read) {
  DrivePropertiesColumn column;
  column.label = std::string(entry.Label());
  // The end sector is exclusive: 2048 to 4096 is 2048 sectors. A reversed range counts as empty,
  // because the unsigned subtraction would otherwise wrap to a huge number.
  const std::uint64_t sectors = entry.end >= entry.start ? entry.end - entry.start : 0;
  const std::vector<std::uint8_t> boot = read(entry.start, kBootSectorsRead);
  std::string file_system(FileSystemName(boot));
  const bool known = !file_system.empty();
  // A small medium with no recognised file system gets the FAT12 name, but known stays false, so
  // the cluster, reserved and heads rows still read "Unknown".
  if (!known) file_system = sectors < kSmallMediumSectors ? std::string(FileSystemKindName(FileSystemKind::Fat12)) : "Unknown";
  LeReader reader(boot);
  // Offsets 11, 13, 14 and 26 are BIOS parameter block fields. What they hold is shown only when
  // the file system was recognised.
  const std::uint16_t boot_bytes_per_sector = reader.U16(11);
  const std::uint8_t sectors_per_cluster = reader.U8(13);
  const std::uint16_t reserved = reader.U16(14);
  const std::uint16_t heads = reader.U16(26);
  // A boot sector's own sector size, unless it is too small to be one.
  const std::uint32_t unit = known && boot_bytes_per_sector >= 512 ? boot_bytes_per_sector : bytes_per_sector;
  // Keep this order in step with kDrivePropertyRows. The capacity is in bytes before formatting:
  // 2048 sectors of 512 make 1048576.
  column.values = {std::to_string(entry.start),
                   std::to_string(entry.end),
                   std::to_string(sectors),
                   file_system,
                   known ? std::to_string(boot_bytes_per_sector) : std::to_string(bytes_per_sector),
                   known ? std::to_string(sectors_per_cluster) : "Unknown",
                   known ? std::to_string(reserved) : "Unknown",
                   known ? std::to_string(heads) : "Unknown",
                   FormatSize(static_cast<double>(sectors) * unit),
                   Percentage(sectors, disk_sectors)};
  return column;
}

// A cell as long as the width or longer still gets one space, so neighbours never run together.
// "Capacity" in a width of 21 is followed by 13 spaces.
void AppendCell(std::string& line, std::string_view cell, std::size_t width) {
  line += cell;
  line.append(cell.size() < width ? width - cell.size() : 1, ' ');
}

}  // namespace

DriveProperties BuildDriveProperties(std::string heading, const std::vector<PartitionEntry>& partitions,
                                     std::uint32_t bytes_per_sector, const SectorReader& read) {
  DriveProperties properties;
  properties.heading = std::move(heading);
  if (partitions.empty()) return properties;
  // The first entry must be the whole disk, because its length is the denominator of every
  // column's percentage.
  const PartitionEntry& disk = partitions.front();
  const std::uint64_t disk_sectors = disk.end >= disk.start ? disk.end - disk.start : 0;
  for (const PartitionEntry& entry : partitions)
    if (entry.container == 0) properties.columns.push_back(ColumnFor(entry, disk_sectors, bytes_per_sector, read));
  return properties;
}

std::optional<DriveProperties> ReadDriveProperties(const DriveEntry& entry, FrontEnd& front_end,
                                                   const MediumOpener& opener) {
  const PartitionDiscovery found = FindPartitions(entry.path, front_end, opener);
  if (!found.opened) return std::nullopt;
  // The boot sectors are read on their own, read-only, without a word to the
  // user: discovery has just said what there was to say about the medium.
  const OpenedMedium opened = opener(entry.path, Access::Scan);
  const std::uint32_t bytes_per_sector = found.bytes_per_sector;
  // The callback borrows locals by reference, so it must not outlive this call.
  // BuildDriveProperties uses it only while building the columns.
  const SectorReader read = [&](std::uint64_t first, std::size_t count) {
    std::vector<std::uint8_t> bytes(count * bytes_per_sector);
    // A start sector taken from the medium may be so large that its byte offset overflows 64 bits;
    // the callback then returns no bytes, as it does when the second opening failed.
    const std::optional<std::uint64_t> offset = CheckedMul(first, bytes_per_sector);
    if (!opened.medium || !offset) return std::vector<std::uint8_t>();
    const IoResult result = opened.medium->ReadAt(*offset, bytes);
    // Cutting the buffer to what was read keeps its zero-filled tail from passing for sector
    // contents.
    bytes.resize(result.bytes);
    return bytes;
  };
  return BuildDriveProperties(DriveHeading(entry), found.entries, bytes_per_sector, read);
}

std::string DrivePropertiesText(const DriveProperties& properties) {
  // Only the labels are measured. A value longer than the width pushes the rest of its row to the
  // right.
  std::size_t width = kMinLabelWidth;
  for (const DrivePropertiesColumn& column : properties.columns) width = std::max(width, column.label.size());
  ++width;
  std::string text = properties.heading + "\n\n";
  // The blank cell stands above the row names, so that each label starts over its own values.
  AppendCell(text, "", width);
  for (const DrivePropertiesColumn& column : properties.columns) AppendCell(text, column.label, width);
  text += '\n';
  for (std::size_t row = 0; row < kDrivePropertyRows.size(); ++row) {
    AppendCell(text, kDrivePropertyRows[row], width);
    for (const DrivePropertiesColumn& column : properties.columns) AppendCell(text, column.values[row], width);
    text += '\n';
  }
  return text;
}

bool SaveDrivePropertiesFile(FrontEnd& front_end, const std::string& path, std::string_view text,
                             const ScannedSource& scanned) {
  if (CheckOutputFile(front_end, path, "the drive properties", scanned) != OutputCheck::Go) return false;
  switch (WriteOutputFile(path, text)) {
    case FileWrite::Written:
      front_end.ShowMessage({"Drive Properties file has been created successfully.", "Drive Properties file created",
                             Icon::Information});
      return true;
    case FileWrite::NotCreated:
      front_end.ShowMessage({"Unable to create output file.", "File Error", Icon::Warning});
      return false;
    // An incomplete write leaves the switch for the failure message below.
    case FileWrite::Incomplete: break;
  }
  front_end.ShowMessage({"Drive Properties file creation failed.", "Drive Properties file error", Icon::Warning});
  return false;
}

}  // namespace qm
