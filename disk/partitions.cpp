#include "disk/partitions.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <span>

#include "common/checked_math.h"
#include "common/le_reader.h"
#include "common/text.h"
#include "disk/compressed_image.h"
#include "disk/source_opening.h"

namespace qm {
namespace {

// Sector 0 and the GPT header behind it come in one read of four sectors;
// GPT entries are looked for in four sectors at the header's entry start.
constexpr std::uint32_t kTableSectors = 4;

// MBR and EBR: four 16-byte slots at 446, the 0x55 0xAA mark at 510.
constexpr std::size_t kSlotTable = 446;
constexpr std::size_t kSlotSize = 16;
constexpr std::uint16_t kTableMark = 0xAA55;
// A volume boot sector starts with a short jump; its bytes 446-509 are code.
constexpr std::uint8_t kShortJump = 0xEB;

// GPT header fields, and the part of an entry that is read: type id, unique
// id, first and last LBA. A smaller entry size is not a usable table.
constexpr std::size_t kGptEntryStart = 72;
constexpr std::size_t kGptEntryCount = 80;
constexpr std::size_t kGptEntrySize = 84;
constexpr std::size_t kGptEntryFields = 48;

// "(1.50 MB)": the span last - first in sectors of s bytes.
std::string SizeInBrackets(SectorRange range, std::uint32_t bytes_per_sector) {
  const double sectors = static_cast<double>(range.Last() - range.First());
  return "(" + FormatSize(sectors * bytes_per_sector) + ")";
}

class ListBuilder {
 public:
  ListBuilder(std::vector<PartitionEntry>& list, std::uint32_t bytes_per_sector)
      : list_(list), bytes_per_sector_(bytes_per_sector) {}

  // Partitions are added only while the list holds no more than 96 entries.
  bool RoomForPartitions() const { return list_.size() <= kPartitionAddLimit; }
  std::uint32_t BytesPerSector() const { return bytes_per_sector_; }

  bool Add(SectorRange range, const std::string& label, bool container = false, std::uint32_t slot = 0,
           bool free_space = false) {
    if (list_.size() >= kMaxPartitionEntries) return false;
    PartitionEntry entry;
    entry.start = range.First();
    entry.end = range.Last();
    std::memcpy(entry.label, label.data(), std::min(label.size(), sizeof entry.label - 1));
    entry.container = container ? 1 : 0;
    entry.slot = slot;
    entry.free_space = free_space ? 1 : 0;
    list_.push_back(entry);
    return true;
  }

  void AddFreeSpace(SectorRange range) {
    Add(range, "Unallocated - Free Space " + SizeInBrackets(range, bytes_per_sector_), false, 0, true);
  }

 private:
  std::vector<PartitionEntry>& list_;
  std::uint32_t bytes_per_sector_;
};

bool IsGptHeader(std::span<const std::uint8_t> sector) {
  static constexpr char kSignature[] = "efi part";
  if (sector.size() < 8) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = static_cast<char>(sector[i]);
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kSignature[i]) return false;
  }
  return true;
}

bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

void ReadGpt(const SectorSource& source, std::span<const std::uint8_t> header, ListBuilder& builder) {
  LeReader fields(header);
  const std::uint64_t entry_start = fields.U64(kGptEntryStart);
  const std::uint64_t entry_count = fields.U32(kGptEntryCount);
  const std::uint64_t entry_size = fields.U32(kGptEntrySize);
  if (!fields.ok() || entry_size < kGptEntryFields) return;

  const std::uint32_t s = builder.BytesPerSector();
  std::vector<std::uint8_t> table(std::size_t{kTableSectors} * s);
  if (source.ReadSectors(entry_start, kTableSectors, table, s) != table.size()) return;
  // Only entries wholly inside the sectors read count, however many the header claims.
  for (std::uint64_t i = 0; i < entry_count && (i + 1) * entry_size <= table.size(); ++i) {
    LeReader entry{std::span(table).subspan(static_cast<std::size_t>(i * entry_size), kGptEntryFields)};
    if (AllZero(entry.Bytes(0, 8)) || AllZero(entry.Bytes(8, 8))) continue;
    if (!builder.RoomForPartitions()) return;
    // An entry that ends before it starts describes no partition.
    const std::optional<SectorRange> range = SectorRange::Make(entry.U64(32), entry.U64(40));
    if (!range) continue;
    builder.Add(*range, "Partition " + std::to_string(i) + " " + SizeInBrackets(*range, s));
  }
}

// Where the MBR/EBR walk stands: link entries are relative to the first-level
// extended partition, logical partitions to the EBR that holds them.
struct TableWalk {
  std::uint64_t extended_base = 0;
  std::uint64_t record_base = 0;
  std::uint32_t parent_slot = 0;
  std::uint32_t logical_counter = 0;
};

// Adds the used slots of one MBR or EBR sector; true when it added any.
bool ParseTableSector(std::span<const std::uint8_t> sector, bool first_level, TableWalk& walk,
                      ListBuilder& builder) {
  LeReader reader(sector);
  const bool is_table = reader.U16(510) == kTableMark && reader.U8(0) != kShortJump && reader.ok();
  bool added = false;
  for (std::uint32_t k = 0; is_table && k < 4; ++k) {
    const std::size_t slot = kSlotTable + kSlotSize * k;
    const std::uint8_t type = reader.U8(slot + 4);
    const std::uint32_t first = reader.U32(slot + 8);
    const std::uint32_t count = reader.U32(slot + 12);
    if (first == 0 || count == 0) continue;
    if (!builder.RoomForPartitions()) break;
    const bool container = type == 0x05 || type == 0x0F;
    const std::uint64_t start = SaturatingAdd(container ? walk.extended_base : walk.record_base, first);
    const SectorRange range = *SectorRange::Make(start, SaturatingAdd(start, count - 1));
    const std::string size = SizeInBrackets(range, builder.BytesPerSector());
    const std::string label =
        first_level ? "Partition " + std::to_string(k) + " " + size
                    : "Partition " + std::to_string(walk.parent_slot) + " Logical " +
                          std::to_string(walk.logical_counter) + " " + size;
    added = builder.Add(range, label, container, k) || added;
  }
  ++walk.logical_counter;
  return added;
}

// The MBR, then the EBRs its containers lead to, level by level. A chain
// that points back into itself keeps adding entries until the list is full,
// so the walk ends within a hundred reads whatever the disk holds.
void ReadMbr(const SectorSource& source, std::span<const std::uint8_t> mbr,
             std::vector<PartitionEntry>& list, ListBuilder& builder) {
  const std::uint32_t s = builder.BytesPerSector();
  TableWalk walk;
  bool first_level = true;
  std::size_t pass_begin = list.size();
  bool added = ParseTableSector(mbr, first_level, walk, builder);
  std::size_t pass_end = list.size();
  std::vector<std::uint8_t> record(s);
  while (added && builder.RoomForPartitions()) {
    added = false;
    for (std::size_t i = pass_begin; i < pass_end; ++i) {
      if (list[i].container == 0) continue;
      const std::uint64_t start = list[i].start;
      if (source.ReadSectors(start, 1, record, s) != record.size())
        std::fill(record.begin(), record.end(), std::uint8_t{0});
      walk.record_base = start;
      if (first_level) {
        walk.extended_base = start;
        walk.parent_slot = list[i].slot;
        first_level = false;
      }
      added = ParseTableSector(record, first_level, walk, builder) || added;
    }
    pass_begin = pass_end;
    pass_end = list.size();
  }
}

void SortByStart(std::vector<PartitionEntry>& list) {
  // Stable, so that Entire Disk stays ahead of anything else starting at 0.
  std::stable_sort(list.begin(), list.end(), [](const PartitionEntry& a, const PartitionEntry& b) {
    const std::uint64_t a_start = a.start, b_start = b.start;
    return a_start < b_start;
  });
}

void DropRepeatedStarts(std::vector<PartitionEntry>& list) {
  list.erase(std::unique(list.begin(), list.end(),
                         [](const PartitionEntry& a, const PartitionEntry& b) {
                           const std::uint64_t a_start = a.start, b_start = b.start;
                           return a_start == b_start;
                         }),
             list.end());
}

// Sorting, the hiding of containers and the free-space rows.
void Finish(std::vector<PartitionEntry>& list, ListBuilder& builder, std::uint64_t disk_end) {
  SortByStart(list);
  std::erase_if(list, [](const PartitionEntry& entry) { return entry.container != 0; });
  DropRepeatedStarts(list);

  // Space before the first partition counts from sector 1; later gaps from
  // 2048 sectors past the previous partition's end. A gap of exactly 2048
  // sectors would start where the next partition does: an empty row that
  // would sort behind that partition and stand in for it below.
  const std::size_t partitions = list.size();
  std::uint64_t threshold = kFreeSpaceSlack;
  for (std::size_t j = 1; j < partitions && builder.RoomForPartitions(); ++j) {
    if (j > 1) threshold = SaturatingAdd(list[j - 1].end, kFreeSpaceSlack);
    const std::uint64_t next_start = list[j].start;
    const std::uint64_t free_start = j == 1 ? 1 : SaturatingAdd(threshold, 1);
    if (next_start > threshold && free_start < next_start)
      builder.AddFreeSpace(*SectorRange::Make(free_start, next_start));
  }

  SortByStart(list);
  const std::uint64_t last_end = list.back().end;
  if (SaturatingAdd(last_end, kFreeSpaceSlack) < disk_end) builder.AddFreeSpace(*SectorRange::Make(last_end, disk_end));
  DropRepeatedStarts(list);
  SortByStart(list);
}

bool IsPartitionDevice(dev_t device) {
  std::error_code ignored;
  const std::string node = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  return std::filesystem::exists("/sys/dev/block/" + node + "/partition", ignored);
}

}  // namespace

std::vector<PartitionEntry> DiscoverPartitions(SectorSource& source, bool read_tables) {
  std::vector<PartitionEntry> list;
  list.reserve(kMaxPartitionEntries);
  if (!source.IsOpen()) return list;

  // An image's own sector size (its trailer) counts, as in a scan.
  const std::uint32_t s = source.BytesPerSector();
  ListBuilder builder(list, s);
  const std::uint64_t disk_end = source.LastSector(true);
  builder.Add(*SectorRange::Make(0, disk_end), "Entire Disk");

  if (read_tables && s >= 1 && s <= SectorSource::kMaxSectorSize) {
    std::vector<std::uint8_t> first(std::size_t{kTableSectors} * s);
    if (source.ReadSectors(0, kTableSectors, first, s) == first.size()) {
      const std::span<const std::uint8_t> sectors(first);
      if (IsGptHeader(sectors.subspan(s)))
        ReadGpt(source, sectors.subspan(s), builder);
      else
        ReadMbr(source, sectors.first(s), list, builder);
    }
  }
  Finish(list, builder, disk_end);
  return list;
}

PartitionDiscovery DiscoverPartitions(const std::string& path, FrontEnd& front_end,
                                      const MediumOpener& opener) {
  PartitionDiscovery result;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
    SectorSource source(opener);
    if (OpenScanDevice(source, path, front_end) != OpenOutcome::Opened) {
      result.os_error = source.LastOsError();
      return result;
    }
    result.opened = true;
    result.bytes_per_sector = source.BytesPerSector();
    // A partition is a volume of its own: only the whole of it is listed.
    result.entries = DiscoverPartitions(source, !IsPartitionDevice(st.st_rdev));
    return result;
  }

  // A compressed image is listed as a whole (sectors of 512 bytes) without
  // being expanded; the scan's opener would only offer to expand it.
  auto opened = std::make_shared<OpenedMedium>(opener(path, Access::Scan));
  if (opened->medium) {
    std::array<std::uint8_t, kCompressedImageProbeBytes> header{};
    const IoResult read = opened->medium->ReadAt(0, header);
    if (read.bytes == header.size() && IsCompressedImageHeader(header)) {
      const std::optional<std::uint64_t> size = opened->medium->SizeBytes();
      result.opened = true;
      ListBuilder(result.entries, SectorSource::kDefaultSectorSize)
          .Add(*SectorRange::Make(0, size ? *size / SectorSource::kDefaultSectorSize : 1), "Entire Disk");
      return result;
    }
  }
  SectorSource source([opened](const std::string&, Access) { return std::move(*opened); });
  if (OpenScanImage(source, path, front_end) != OpenOutcome::Opened) {
    result.os_error = source.LastOsError();
    return result;
  }
  result.opened = true;
  result.bytes_per_sector = source.BytesPerSector();
  result.entries = DiscoverPartitions(source);
  return result;
}

std::vector<SectorRangeChoice> SectorRangeChoices(const std::vector<PartitionEntry>& partitions) {
  std::vector<SectorRangeChoice> choices;
  choices.reserve(partitions.size());
  for (const PartitionEntry& entry : partitions)
    choices.push_back({std::string(entry.Label()), entry.start, entry.end, entry.container == 0});
  return choices;
}

}  // namespace qm
