#pragma once
// The layout of a FAT12, FAT16 or FAT32 volume, read from its boot sector.
// All positions are volume-relative sectors.
#include <cstdint>
#include <optional>
#include <span>

#include "scan/found_file.h"

namespace qm {

struct FatLayout {
  FileSystemKind kind = FileSystemKind::None;
  std::uint32_t bytes_per_sector = 512;
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t reserved_sectors = 0;  // the first FAT sector
  std::uint32_t fat_count = 0;
  std::uint64_t sectors_per_fat = 0;
  std::uint64_t total_sectors = 0;
  std::uint32_t root_entries = 0;  // the fixed root area of FAT12/16; 0 on FAT32
  std::uint64_t root_start = 0;    // FAT12/16 root area, or the first data sector on FAT32
  std::uint32_t root_cluster = 0;  // 0 for the fixed root area
  std::int64_t data_base = 0;      // the sector where cluster 0 would begin
  std::uint64_t total_clusters = 0;

  // First sector of a cluster.
  std::int64_t ClusterSector(std::uint64_t cluster) const {
    return data_base + static_cast<std::int64_t>(cluster * sectors_per_cluster);
  }
  // Sectors of the FAT12/16 fixed root area.
  std::uint64_t RootAreaSectors() const {
    return std::uint64_t{root_entries} * 32 / bytes_per_sector;
  }
};

// Reads the layout from a boot sector. The kind is decided by the caller; a
// sectors-per-cluster override above 0 replaces the boot sector's value.
// Nothing when the values cannot describe a volume (no sector or cluster size).
std::optional<FatLayout> ReadFatLayout(std::span<const std::uint8_t> boot_sector,
                                       std::uint32_t bytes_per_sector, FileSystemKind kind,
                                       std::uint32_t override_sectors_per_cluster = 0);

}  // namespace qm
