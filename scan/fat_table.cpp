/*
 * Answers chain and free-cluster queries by decoding entries from the first FAT, reading a copy
 * only where the first cannot be read. A lookup turns a cluster into a sector and a byte position,
 * loads that sector into the cached window and decodes 12, 16 or 32 bits there. The window and the
 * whole-table free count share one sector reader, which remembers each bad sector it meets and
 * what a copy gave for it. An entry that cannot be read is neither a link nor free, so its cluster
 * ends a chain and is left out of the free counts.
 */
#include "scan/fat_table.h"

#include <algorithm>
#include <cstdio>

#include "common/le_reader.h"
#include "common/log_sink.h"

namespace qm {
namespace {

// The result 0 marks a kind without a table here; ReadEntry then fails and StretchClusters gives
// 0, so no caller divides by it.
unsigned BitsPerEntry(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::Fat12: return 12;
    case FileSystemKind::Fat16: return 16;
    case FileSystemKind::Fat32: return 32;
    default: return 0;
  }
}

// The highest value that still links to a next cluster; above it lie the
// reserved, bad and end-of-chain marks.
std::uint32_t LastLinkValue(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::Fat12: return 0xFF6;
    case FileSystemKind::Fat16: return 0xFFF6;
    default: return 0x0FFFFFF6;
  }
}

// The free clusters are counted in stretches of the table that each fill
// kStretchSectors sectors: three sectors hold whole FAT12 entries too.
constexpr std::uint32_t kStretchSectors = 24;
// Stretches counted with one read.
constexpr std::uint32_t kStretchesPerRead = 32;
// An unreadable stretch of the first FAT is followed this far at most.
constexpr std::uint64_t kLongestBadStretch = 4096;

// The entry of `cluster`, whose bytes begin at `position` of `bytes`.
bool DecodeEntry(std::span<const std::uint8_t> bytes, std::size_t position, std::uint64_t cluster,
                 FileSystemKind kind, std::uint32_t& entry) {
  LeReader fat(bytes);
  switch (kind) {
    case FileSystemKind::Fat12: {
      const std::uint16_t word = fat.U16(position);
      // Two FAT12 entries share three bytes, the even cluster taking the low 12 bits of its word.
      // With bytes 3 to 5 holding 03 40 00, cluster 2 reads 0x4003 at byte 3 and gives 3; cluster
      // 3 reads 0x0040 at byte 4 and gives 4.
      entry = (cluster & 1) ? word >> 4 : word & 0xFFF;
      break;
    }
    case FileSystemKind::Fat16: entry = fat.U16(position); break;
    default: entry = fat.U32(position); break;  // the top four bits are kept
  }
  return fat.ok();
}

}  // namespace

// The cache is sized from the clamped member, not the argument, which relies on window_sectors_
// being declared before cache_. The layout is copied, but the source is held by reference and must
// outlive the table.
FatTable::FatTable(const SectorSource& source, const FatLayout& layout, LogSink* log, std::uint32_t window_sectors)
    : source_(source),
      layout_(layout),
      log_(log),
      window_sectors_(std::max<std::uint32_t>(window_sectors, 2)),
      cache_(std::size_t{window_sectors_} * layout.bytes_per_sector) {}

bool FatTable::LoadSectors(std::uint64_t first_sector, std::uint32_t count) {
  // Comparing before subtracting keeps the unsigned difference from wrapping. An empty cache has a
  // count of 0 and so never matches.
  if (first_sector >= cached_sector_ && first_sector - cached_sector_ + count <= cached_count_) return true;
  // The read below overwrites the cache and may fail halfway, so the old window is given up first;
  // otherwise its count would vouch for bytes that are gone.
  cached_count_ = 0;
  // The window stops at the end of the first FAT, where that is known.
  const std::uint64_t fat_end = std::uint64_t{layout_.reserved_sectors} + layout_.sectors_per_fat;
  // With a window of 8 and a FAT ending before sector 100, a load at 97 has room for 3 sectors and
  // reads just those. Where the FAT size is unknown, room is 0 and only the requested count is
  // read.
  const std::uint64_t room = layout_.sectors_per_fat > 0 && fat_end > first_sector ? fat_end - first_sector : 0;
  const auto sectors = static_cast<std::uint32_t>(std::max<std::uint64_t>(count, std::min<std::uint64_t>(window_sectors_, room)));
  if (!ReadFatSectors(first_sector, sectors, std::span(cache_).first(std::size_t{sectors} * layout_.bytes_per_sector)))
    return false;
  cached_sector_ = first_sector;
  cached_count_ = sectors;
  return true;
}

bool FatTable::ReadFatSectors(std::uint64_t first_sector, std::uint32_t count, std::span<std::uint8_t> into) {
  const std::uint32_t bps = layout_.bytes_per_sector;
  // When the range holds a sector already known to be bad, the bulk read is skipped, as it would
  // run into that sector again.
  const auto known_bad = replaced_.lower_bound(first_sector);
  const bool any_known_bad = known_bad != replaced_.end() && known_bad->first - first_sector < count;
  if (!any_known_bad && source_.ReadSectors(first_sector, count, into, bps) != 0) return true;
  bool whole = true;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t sector = first_sector + i;
    const std::span<std::uint8_t> part = into.subspan(std::size_t{i} * bps, bps);
    auto replaced = replaced_.find(sector);
    if (replaced == replaced_.end()) {
      if (source_.ReadSectors(sector, 1, part, bps) != 0) continue;
      ReplaceBadStretch(sector);
      // This lookup cannot miss: ReplaceBadStretch stores an element for its first sector before
      // it tests anything.
      replaced = replaced_.find(sector);
    }
    if (replaced->second.empty()) {
      // The zeros filled in here would decode as free clusters, so the false result has to reach
      // the caller: LoadSectors then caches nothing and the free count falls back to single
      // lookups.
      whole = false;
      std::fill(part.begin(), part.end(), std::uint8_t{0});
    } else {
      std::copy(replaced->second.begin(), replaced->second.end(), part.begin());
    }
  }
  return whole;
}

std::vector<std::uint8_t> FatTable::ReadFromCopies(std::uint64_t sector) const {
  std::vector<std::uint8_t> content(layout_.bytes_per_sector);
  // This wraps for a sector in the reserved area, but the first half of the check below rejects
  // such a sector before the value is used.
  const std::uint64_t into_fat = sector - layout_.reserved_sectors;
  if (sector < layout_.reserved_sectors || into_fat >= layout_.sectors_per_fat) return {};
  for (std::uint32_t copy = 1; copy < layout_.fat_count; ++copy) {
    // With 32 reserved sectors and 1000 per FAT, sector 40 has its first copy at 1040.
    const std::uint64_t at = sector + std::uint64_t{copy} * layout_.sectors_per_fat;
    if (source_.ReadSectors(at, 1, content, layout_.bytes_per_sector) != 0) return content;
  }
  return {};
}

void FatTable::ReplaceBadStretch(std::uint64_t first) {
  // The sectors after a bad one are often bad too: following the stretch
  // here logs it as one range and reads none of it twice.
  const std::uint64_t fat_end = std::uint64_t{layout_.reserved_sectors} + layout_.sectors_per_fat;
  std::vector<std::uint8_t> probe(layout_.bytes_per_sector);
  std::uint64_t end = first;
  std::uint64_t lost = 0;
  // The body runs before the test because the caller has already seen `first` fail. The probe's
  // bytes are discarded; only whether the next sector reads matters.
  do {
    std::vector<std::uint8_t> content = ReadFromCopies(end);
    lost += content.empty() ? 1 : 0;
    // An empty vector is stored as well, so a sector that no copy gave is not looked for again.
    replaced_.emplace(end, std::move(content));
    ++end;
  } while (end < fat_end && end - first < kLongestBadStretch && !replaced_.contains(end) &&
           source_.ReadSectors(end, 1, probe, layout_.bytes_per_sector) == 0);
  if (log_ == nullptr) return;
  char line[200];
  if (lost == 0) {
    std::snprintf(line, sizeof line,
                  "Sectors %llu to %llu of the allocation table could not be read - taken from its copy\r\n",
                  static_cast<unsigned long long>(first), static_cast<unsigned long long>(end - 1));
  } else {
    std::snprintf(line, sizeof line,
                  "Sectors %llu to %llu of the allocation table could not be read - %llu of them in no copy, "
                  "their clusters count as in use\r\n",
                  static_cast<unsigned long long>(first), static_cast<unsigned long long>(end - 1),
                  static_cast<unsigned long long>(lost));
  }
  log_->AppendLogLine(line);
}

bool FatTable::ReadEntry(std::uint64_t cluster, std::uint32_t& entry) {
  const unsigned bits = BitsPerEntry(layout_.kind);
  // Entries have at most 32 bits, so the cluster limit keeps the multiplication below from
  // overflowing. The sector size check guards the divisions and the subtraction of 2.
  if (bits == 0 || layout_.bytes_per_sector < 2 || cluster > (UINT64_MAX >> 6)) return false;
  const std::uint64_t byte_offset = cluster * bits / 8;
  const std::uint64_t sector = layout_.reserved_sectors + byte_offset / layout_.bytes_per_sector;
  // FAT12 cluster 341 starts at byte 511; with 512-byte sectors that is past position 510, so two
  // sectors are needed.
  const std::size_t position = byte_offset % layout_.bytes_per_sector;
  // A FAT12 entry may straddle two sectors; a FAT32 entry never does, as
  // sector sizes are multiples of four.
  const std::uint32_t sectors = position > layout_.bytes_per_sector - 2 ? 2 : 1;
  if (!LoadSectors(sector, sectors)) return false;
  const std::span<const std::uint8_t> cached(cache_.data(), std::size_t{cached_count_} * layout_.bytes_per_sector);
  const std::size_t at = static_cast<std::size_t>(sector - cached_sector_) * layout_.bytes_per_sector + position;
  return DecodeEntry(cached, at, cluster, layout_.kind, entry);
}

// The link is not checked against the volume: a value of 1 or one beyond the last cluster comes
// back as it is, and callers must test the range.
std::int64_t FatTable::FatNextCluster(std::uint64_t cluster) {
  std::uint32_t entry = 0;
  if (!ReadEntry(cluster, entry) || entry == 0 || entry > LastLinkValue(layout_.kind))
    return kNoCluster;
  return entry;
}

bool FatTable::IsFree(std::uint64_t cluster) {
  std::uint32_t entry = 0;
  return ReadEntry(cluster, entry) && entry == 0;
}

// FollowCluster relies on getting its own argument back as the sign that no free cluster follows.
std::uint64_t FatTable::FatNextFreeCluster(std::uint64_t cluster) {
  for (std::uint64_t i = cluster + 1; i < layout_.total_clusters; ++i) {
    if (IsFree(i)) return i;
  }
  return cluster;
}

// A cluster is counted before its link is looked up, so the last of a chain counts too: 5 to 6 to
// end gives 2. kNoCluster is negative and fails the range test, while a chain that loops ends only
// at `wanted`.
std::uint64_t FatTable::ChainLength(std::uint64_t cluster, std::uint64_t wanted) {
  std::uint64_t count = 0;
  for (std::int64_t at = static_cast<std::int64_t>(cluster);
       count < wanted && at >= 2 && static_cast<std::uint64_t>(at) < layout_.total_clusters;
       at = FatNextCluster(static_cast<std::uint64_t>(at))) {
    ++count;
  }
  return count;
}

// With 512-byte sectors a stretch covers 8192 FAT12, 6144 FAT16 or 3072 FAT32 clusters. The
// division leaves no remainder, so no entry straddles two stretches.
std::uint64_t FatTable::StretchClusters() const {
  const unsigned bits = BitsPerEntry(layout_.kind);
  return bits == 0 ? 0 : std::uint64_t{kStretchSectors} * layout_.bytes_per_sector * 8 / bits;
}

std::uint64_t FatTable::FreeInRange(std::uint64_t first, std::uint64_t end, std::uint64_t wanted) {
  std::uint64_t found = 0;
  for (std::uint64_t cluster = first; cluster < end && found < wanted; ++cluster) found += IsFree(cluster) ? 1 : 0;
  return found;
}

void FatTable::CountFreePerStretch() {
  if (free_counted_) return;
  // Set before the early return, so the count is attempted only once; an empty list then simply
  // adds nothing to later queries.
  free_counted_ = true;
  const std::uint64_t per_stretch = StretchClusters();
  const std::uint64_t clusters = layout_.total_clusters;
  if (per_stretch == 0 || clusters == 0) return;
  // Rounded up for a partly filled last stretch: 10000 FAT16 clusters at 6144 each give 2.
  free_in_stretch_.assign((clusters + per_stretch - 1) / per_stretch, 0);
  const std::uint64_t stretch_bytes = std::uint64_t{kStretchSectors} * layout_.bytes_per_sector;
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(stretch_bytes * kStretchesPerRead));
  const unsigned bits = BitsPerEntry(layout_.kind);
  for (std::size_t first = 0; first < free_in_stretch_.size(); first += kStretchesPerRead) {
    const std::size_t stretches = std::min<std::size_t>(kStretchesPerRead, free_in_stretch_.size() - first);
    const std::uint64_t base = first * per_stretch;
    const std::uint64_t end = std::min(clusters, base + stretches * per_stretch);
    const std::span<std::uint8_t> part = std::span(chunk).first(static_cast<std::size_t>(stretches * stretch_bytes));
    const bool whole = ReadFatSectors(layout_.reserved_sectors + first * kStretchSectors,
                                      static_cast<std::uint32_t>(stretches * kStretchSectors), part);
    // Entries 0 and 1 describe no data cluster, so the first stretch starts counting at 2.
    for (std::uint64_t cluster = std::max<std::uint64_t>(base, 2); cluster < end; ++cluster) {
      // Entries of sectors that no copy could give are counted one by one,
      // as the lookups see them: in use.
      std::uint32_t entry = 0;
      const bool free = whole ? DecodeEntry(part, static_cast<std::size_t>((cluster - base) * bits / 8), cluster,
                                            layout_.kind, entry) && entry == 0
                              : IsFree(cluster);
      free_in_stretch_[static_cast<std::size_t>(cluster / per_stretch)] += free ? 1 : 0;
    }
  }
}

std::uint64_t FatTable::FreeClustersFrom(std::uint64_t cluster, std::uint64_t wanted) {
  const std::uint64_t clusters = layout_.total_clusters;
  const std::uint64_t per_stretch = StretchClusters();
  if (cluster < 2 || cluster >= clusters || per_stretch == 0) return 0;
  std::uint64_t stretch = cluster / per_stretch;
  // The first stretch is counted entry by entry, since its stored total would include free
  // clusters before `cluster`.
  std::uint64_t found = FreeInRange(cluster, std::min(clusters, (stretch + 1) * per_stretch), wanted);
  if (found >= wanted) return found;
  CountFreePerStretch();
  for (++stretch; stretch < free_in_stretch_.size(); ++stretch) {
    const std::uint64_t in_stretch = free_in_stretch_[static_cast<std::size_t>(stretch)];
    // A stored total is added only while the sum stays below `wanted`. With 100 wanted, 40 found
    // and 70 in this stretch, the sum would overshoot, so only the 60 still missing are counted
    // from it.
    if (found + in_stretch < wanted) {
      found += in_stretch;
      continue;
    }
    // The last clusters wanted lie in this stretch.
    return found + FreeInRange(stretch * per_stretch, std::min(clusters, (stretch + 1) * per_stretch), wanted - found);
  }
  return found;
}

}  // namespace qm
