/*
 * Looks up cluster entries in the first FAT. ReadEntry turns a cluster number into a byte position
 * and gets the sectors through LoadSectors, which keeps the last ones read; neighbouring lookups
 * therefore cost no further disk access, and callers gain by asking in cluster order.
 */
#include "scan/fat_table.h"

#include "common/le_reader.h"

namespace qm {
namespace {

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

}  // namespace

FatTable::FatTable(const SectorSource& source, const FatLayout& layout)
    : source_(source), layout_(layout), cache_(2 * std::size_t{layout.bytes_per_sector}) {}

bool FatTable::LoadSectors(std::uint64_t first_sector, std::uint32_t count) {
  // Two cached sectors also serve a request for the first one alone.
  if (cached_count_ >= count && cached_sector_ == first_sector) return true;
  // Emptied before the read, so a failed read cannot leave the buffer marked as valid.
  cached_count_ = 0;
  if (source_.ReadSectors(first_sector, count, cache_, layout_.bytes_per_sector) == 0) return false;
  cached_sector_ = first_sector;
  cached_count_ = count;
  return true;
}

bool FatTable::ReadEntry(std::uint64_t cluster, std::uint32_t& entry) {
  const unsigned bits = BitsPerEntry(layout_.kind);
  // The cluster limit keeps the multiplication by at most 32 bits below from overflowing.
  if (bits == 0 || layout_.bytes_per_sector < 2 || cluster > (UINT64_MAX >> 6)) return false;
  // On FAT12 with 512-byte sectors, cluster 341 starts at byte 341 * 12 / 8 = 511, the last byte
  // of the sector, so two sectors are loaded.
  const std::uint64_t byte_offset = cluster * bits / 8;
  const std::uint64_t sector = layout_.reserved_sectors + byte_offset / layout_.bytes_per_sector;
  const std::size_t position = byte_offset % layout_.bytes_per_sector;
  // A FAT12 entry may straddle two sectors; a FAT32 entry never does, as
  // sector sizes are multiples of four.
  const std::uint32_t sectors = position > layout_.bytes_per_sector - 2 ? 2 : 1;
  if (!LoadSectors(sector, sectors)) return false;

  LeReader fat(cache_.data(), std::size_t{cached_count_} * layout_.bytes_per_sector);
  switch (layout_.kind) {
    case FileSystemKind::Fat12: {
      const std::uint16_t word = fat.U16(position);
      // Two FAT12 entries share three bytes: an odd cluster has the upper 12 bits of its word, an
      // even one the lower 12.
      entry = (cluster & 1) ? word >> 4 : word & 0xFFF;
      break;
    }
    case FileSystemKind::Fat16: entry = fat.U16(position); break;
    default: entry = fat.U32(position); break;  // the top four bits are kept
  }
  return fat.ok();
}

std::int64_t FatTable::FatNextCluster(std::uint64_t cluster) {
  std::uint32_t entry = 0;
  if (!ReadEntry(cluster, entry) || entry == 0 || entry > LastLinkValue(layout_.kind))
    return kNoCluster;
  return entry;
}

// An entry that cannot be read does not count as free.
bool FatTable::IsFree(std::uint64_t cluster) {
  std::uint32_t entry = 0;
  return ReadEntry(cluster, entry) && entry == 0;
}

// Searches upwards from the cluster after the given one; getting the same number back means that
// none was found.
std::uint64_t FatTable::FatNextFreeCluster(std::uint64_t cluster) {
  for (std::uint64_t i = cluster + 1; i < layout_.total_clusters; ++i) {
    if (IsFree(i)) return i;
  }
  return cluster;
}

}  // namespace qm
