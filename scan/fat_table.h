#pragma once
// Lookups in the file allocation table: the next cluster of a chain and the
// next free cluster. A window of FAT sectors (at least two, for a FAT12 entry
// that straddles a sector boundary) is cached, so following a chain costs one
// read per window rather than one per cluster. A FAT sector that cannot be read is
// taken from the next copy of the FAT that reads at the same place.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "disk/sector_source.h"
#include "scan/fat_layout.h"

namespace qm {

class LogSink;

inline constexpr std::int64_t kNoCluster = -1;

class FatTable {
 public:
  // Unreadable FAT sectors are logged to `log` (when given), each once. A
  // scan's lookups jump about the table: it reads `window_sectors` at a time.
  FatTable(const SectorSource& source, const FatLayout& layout, LogSink* log = nullptr,
           std::uint32_t window_sectors = 1);

  // The FAT entry of the cluster, or kNoCluster when the entry is free,
  // end-of-chain, bad or reserved.
  std::int64_t FatNextCluster(std::uint64_t cluster);
  // The first cluster after `cluster` whose entry is 0; `cluster` itself when
  // there is none below the total cluster count.
  std::uint64_t FatNextFreeCluster(std::uint64_t cluster);
  // True when the cluster's entry reads as 0 (not in use).
  bool IsFree(std::uint64_t cluster);

  // The clusters of the chain that starts at `cluster`, counted up to
  // `wanted` (a chain that loops counts no further).
  std::uint64_t ChainLength(std::uint64_t cluster, std::uint64_t wanted);
  // The free clusters from `cluster` (itself included) to the end of the
  // volume, counted up to `wanted`. The first query that reaches beyond its
  // own stretch of the table counts the free clusters of the whole table
  // once; later ones then cost at most two stretches.
  std::uint64_t FreeClustersFrom(std::uint64_t cluster, std::uint64_t wanted);

 private:
  // The raw entry, or nothing when it cannot be read.
  bool ReadEntry(std::uint64_t cluster, std::uint32_t& entry);
  bool LoadSectors(std::uint64_t first_sector, std::uint32_t count);
  // Reads sectors of the first FAT (volume-relative), each sector that fails
  // from the first copy that reads it. False when some sector read in none.
  bool ReadFatSectors(std::uint64_t first_sector, std::uint32_t count, std::span<std::uint8_t> into);
  // The sector at the same place of the first copy of the FAT after the
  // first that reads; empty when none does.
  std::vector<std::uint8_t> ReadFromCopies(std::uint64_t sector) const;
  // Takes the unreadable sectors from `first` on from the copies and logs them.
  void ReplaceBadStretch(std::uint64_t first);
  std::uint64_t StretchClusters() const;
  void CountFreePerStretch();
  std::uint64_t FreeInRange(std::uint64_t first, std::uint64_t end, std::uint64_t wanted);

  const SectorSource& source_;
  FatLayout layout_;
  LogSink* log_;
  std::uint32_t window_sectors_;
  std::vector<std::uint8_t> cache_;
  std::uint64_t cached_sector_ = 0;
  std::uint32_t cached_count_ = 0;
  // The first FAT's sectors that could not be read, by volume sector, with
  // what a copy gave for them (empty when no copy read).
  std::map<std::uint64_t, std::vector<std::uint8_t>> replaced_;
  // The free clusters of each stretch of the table, counted at the first
  // query that needs them.
  bool free_counted_ = false;
  std::vector<std::uint64_t> free_in_stretch_;
};

}  // namespace qm
