/*
 * Produces the text of the drive details box and filters a drive list down to the drives an image
 * may be written onto. DescribeDrive opens the medium twice, first to discover partitions for the
 * size and then quietly for the first sectors, and passes both results to the text builders.
 * WriteTargetsOf works on the list alone and asks the supplied check about each drive.
 */
#include "session/drive_details.h"

#include <algorithm>

#include "common/text.h"
#include "disk/boot_sector_kind.h"
#include "disk/device_use.h"
#include "disk/sector_source.h"
#include "session/drive_operations.h"

namespace qm {
namespace {

// The file-system signatures lie in the first two sectors.
constexpr std::uint32_t kDetailSectors = 2;

// The first sectors of the medium and its sector size, read without a word
// to the user: the partition discovery just opened it and said what there
// was to say. A medium that will not open here (a compressed image) has no
// signature to show and counts in sectors of 512 bytes.
struct FirstSectors {
  // Empty unless both sectors were read in full, so a partial read is never searched for a
  // signature.
  std::vector<std::uint8_t> bytes;
  std::uint32_t bytes_per_sector = SectorSource::kDefaultSectorSize;
};

FirstSectors ReadFirstSectors(const std::string& path, const MediumOpener& opener) {
  FirstSectors first;
  SectorSource source(opener);
  if (source.Open(path) != OpenStatus::Opened) return first;
  first.bytes_per_sector = source.BytesPerSector();
  first.bytes.resize(std::size_t{kDetailSectors} * first.bytes_per_sector);
  // A short read drops the bytes but keeps the sector size already learnt, which the total size
  // still needs.
  if (source.ReadSectors(0, kDetailSectors, first.bytes, first.bytes_per_sector) != first.bytes.size())
    first.bytes.clear();
  return first;
}

bool IsDrive(DriveKind kind) {
  return kind == DriveKind::Logical || kind == DriveKind::Removable || kind == DriveKind::Physical;
}

}  // namespace

std::string DriveHeading(const DriveEntry& entry) {
  switch (entry.kind) {
    case DriveKind::Image: return "Image File: " + entry.text;
    case DriveKind::Removable: return "Removable: " + entry.text;
    case DriveKind::Physical: return "Physical: " + entry.text;
    default: return "Logical: " + entry.text;
  }
}

std::string_view FileSystemName(std::span<const std::uint8_t> boot_sector) {
  return FileSystemKindName(NamedFileSystem(boot_sector));
}

std::string FileSystemLine(std::span<const std::uint8_t> first_sectors, std::uint64_t sector_count) {
  std::string_view name = FileSystemName(first_sectors);
  // A 2880-sector floppy without a signature is below 3000 and gets the FAT 12 line; a medium of
  // exactly 3000 sectors gets none.
  if (name.empty() && sector_count < kSmallMediumSectors) name = FileSystemKindName(FileSystemKind::Fat12);
  return name.empty() ? std::string() : "File System: " + std::string(name) + "\n";
}

std::string DriveDetailsText(std::string_view entry_text, std::string_view file_system_line,
                             std::uint64_t total_sectors, std::uint32_t bytes_per_sector) {
  // Multiplied as doubles, so a huge sector count cannot wrap as a 64-bit product would.
  // `file_system_line` must be empty or end in its own newline.
  const double bytes = static_cast<double>(total_sectors) * static_cast<double>(bytes_per_sector);
  std::string text(entry_text);
  text += '\n';
  text += file_system_line;
  text += "Total sectors: " + std::to_string(total_sectors) + "\nTotal Size: " + FormatSize(bytes);
  return text;
}

std::optional<std::string> DescribeDrive(const DriveEntry& entry, FrontEnd& front_end,
                                         const MediumOpener& opener) {
  const PartitionDiscovery found = FindPartitions(entry.path, front_end, opener);
  if (!found.opened || found.entries.empty()) return std::nullopt;
  const auto whole = std::find_if(found.entries.begin(), found.entries.end(),
                                  [](const PartitionEntry& part) { return part.Label() == "Entire Disk"; });
  // Without an "Entire Disk" entry the first one stands for the medium; the emptiness check above
  // makes front() valid.
  const PartitionEntry& disk = whole != found.entries.end() ? *whole : found.entries.front();
  // An end before the start counts as 0 sectors, because the unsigned subtraction would otherwise
  // wrap to an enormous total.
  const std::uint64_t total = disk.end >= disk.start ? disk.end - disk.start : 0;
  const FirstSectors first = ReadFirstSectors(entry.path, opener);
  return DriveDetailsText(entry.text, FileSystemLine(first.bytes, total), total, first.bytes_per_sector);
}

std::optional<std::string> DriveInUse(const std::string& device_path) { return DeviceInUseReason(device_path); }

WriteTargets WriteTargetsOf(const DriveList& all, const InUseCheck& in_use) {
  WriteTargets targets;
  targets.list.access_denied = all.access_denied;
  std::vector<DriveEntry>& kept = targets.list.entries;
  // A group header waits here until a drive comes to stand under it.
  std::optional<DriveEntry> pending_group;
  std::optional<DriveEntry> pending_top;
  bool removable_pending = false;
  for (const DriveEntry& entry : all.entries) {
    if (entry.kind == DriveKind::Header) {
      // Only a "Drives" header met before anything is kept or pending is the top one; any other
      // header is a group's.
      if (entry.text == kDrivesHeader && kept.empty() && !pending_top) {
        pending_top = entry;
      } else {
        // Overwriting a header still waiting is what removes a group that kept no drive.
        pending_group = entry;
        removable_pending = entry.text == kRemovableDrivesHeader;
      }
      continue;
    }
    if (!IsDrive(entry.kind)) continue;
    if (std::optional<std::string> reason = in_use(entry.path)) {
      targets.left_out.push_back(entry.text + ": " + *reason);
      continue;
    }
    // The top header goes out before the group's. Each reset is needed because a moved-from
    // optional still holds a value and would be added again for the next drive.
    if (pending_top) {
      kept.push_back(std::move(*pending_top));
      pending_top.reset();
    }
    if (pending_group) {
      // Taken before the push, the size is the index the header will get: with "Drives", one group
      // header and one drive kept, it is 3.
      if (removable_pending) targets.list.removable_header = kept.size();
      kept.push_back(std::move(*pending_group));
      pending_group.reset();
      removable_pending = false;
    }
    kept.push_back(entry);
  }
  const auto first_drive =
      std::find_if(kept.begin(), kept.end(), [](const DriveEntry& entry) { return entry.kind != DriveKind::Header; });
  targets.list.selected = first_drive == kept.end() ? 0 : static_cast<std::size_t>(first_drive - kept.begin());
  return targets;
}

}  // namespace qm
