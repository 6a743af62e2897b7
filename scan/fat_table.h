#pragma once
// Lookups in the file allocation table: the next cluster of a chain and the
// next free cluster. One FAT sector (two when a FAT12 entry straddles a
// sector boundary) is cached, so following a chain costs one read per FAT
// sector rather than one per cluster.
#include <cstdint>
#include <vector>

#include "disk/sector_source.h"
#include "scan/fat_layout.h"

namespace qm {

inline constexpr std::int64_t kNoCluster = -1;

class FatTable {
 public:
  FatTable(const SectorSource& source, const FatLayout& layout);

  // The FAT entry of the cluster, or kNoCluster when the entry is free,
  // end-of-chain, bad or reserved.
  std::int64_t FatNextCluster(std::uint64_t cluster);
  // The first cluster after `cluster` whose entry is 0; `cluster` itself when
  // there is none below the total cluster count.
  std::uint64_t FatNextFreeCluster(std::uint64_t cluster);
  // True when the cluster's entry reads as 0 (not in use).
  bool IsFree(std::uint64_t cluster);

 private:
  // The raw entry, or nothing when it cannot be read.
  bool ReadEntry(std::uint64_t cluster, std::uint32_t& entry);
  bool LoadSectors(std::uint64_t first_sector, std::uint32_t count);

  const SectorSource& source_;
  FatLayout layout_;
  std::vector<std::uint8_t> cache_;
  std::uint64_t cached_sector_ = 0;
  std::uint32_t cached_count_ = 0;
};

}  // namespace qm
