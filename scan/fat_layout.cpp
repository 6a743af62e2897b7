/*
 * Derives the sector positions of a FAT volume from its boot sector: the FATs follow the reserved
 * sectors, then comes the fixed root area, if there is one, and then cluster 2.
 */
#include "scan/fat_layout.h"

#include "common/le_reader.h"

namespace qm {

std::optional<FatLayout> ReadFatLayout(std::span<const std::uint8_t> boot_sector,
                                       std::uint32_t bytes_per_sector, FileSystemKind kind,
                                       std::uint32_t override_sectors_per_cluster) {
  LeReader boot(boot_sector);
  FatLayout layout;
  layout.kind = kind;
  layout.bytes_per_sector = bytes_per_sector;
  layout.sectors_per_cluster =
      override_sectors_per_cluster > 0 ? override_sectors_per_cluster : boot.U8(0x0D);
  layout.reserved_sectors = boot.U16(0x0E);
  layout.fat_count = boot.U8(0x10);
  const bool fat32 = kind == FileSystemKind::Fat32;
  const std::uint16_t short_fat_size = boot.U16(0x16);
  layout.sectors_per_fat = fat32 && short_fat_size == 0 ? boot.U32(0x24) : short_fat_size;
  const std::uint16_t short_total = boot.U16(0x13);
  layout.total_sectors = short_total != 0 ? short_total : boot.U32(0x20);
  layout.root_entries = fat32 ? 0 : boot.U16(0x11);
  layout.root_cluster = fat32 ? boot.U32(0x2C) : 0;
  // One ok() test covers all the reads above; either zero size would lead to a division by zero
  // below.
  if (!boot.ok() || bytes_per_sector == 0 || layout.sectors_per_cluster == 0) return std::nullopt;

  const std::uint64_t fat_area = std::uint64_t{layout.fat_count} * layout.sectors_per_fat;
  layout.root_start = layout.reserved_sectors + fat_area;
  const std::int64_t first_data_sector =
      static_cast<std::int64_t>(layout.RootAreaSectors() + layout.root_start);
  // Data clusters are numbered from 2. With 1 reserved sector, 2 FATs of 9 sectors and 224 root
  // entries in 512-byte sectors, data starts at 1 + 18 + 14 = 33, so one-sector clusters give base
  // 31. The base can be negative: 32-sector clusters give -31, and cluster 2 still falls on sector
  // 33.
  layout.data_base = first_data_sector - 2 * static_cast<std::int64_t>(layout.sectors_per_cluster);
  const auto total = static_cast<std::int64_t>(layout.total_sectors);
  layout.total_clusters =
      total > layout.data_base
          ? static_cast<std::uint64_t>(total - layout.data_base) / layout.sectors_per_cluster
          : 0;
  return layout;
}

}  // namespace qm
