#pragma once
// One found file or folder: a packed 119-byte little-endian record. The
// layout is the retained-results file's too, so it is pinned below. Texts
// are 32-bit references into the NamePool rather than pointers, which keeps
// the record at its size on 64-bit systems.
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "disk/boot_sector_kind.h"

namespace qm {

static_assert(std::endian::native == std::endian::little,
              "records are stored little-endian in memory and in retained files");

// A text in the NamePool: the chunk slot in the top 10 bits, the byte offset
// inside its 4 MiB chunk in the low 22. Slot 0 is never used, so 0 is "no text".
using TextRef = std::uint32_t;
inline constexpr TextRef kNoText = 0;

// 100-ns units since 1601-01-01, as NTFS stores them.
using FileTime = std::uint64_t;

enum FileCondition : std::uint8_t {
  kConditionUnknown = 0,
  kConditionPoor = 1,  // shown as Overwritten when other files overlap it
  kConditionModerate = 2,
  kConditionExcellent = 3,
};

// The attribute byte of carved files, which have no directory entry.
inline constexpr std::uint8_t kCarvedAttributes = 0xFF;

#pragma pack(push, 1)
struct FoundFile {
  // 1 when the size found was more than the file's data can hold and was
  // cut to it (a damaged entry or record): such a file is never whole.
  std::uint8_t size_cut;
  FileTime modified;
  FileTime accessed;
  FileTime created;
  std::int64_t size;
  std::uint64_t start;  // FAT: first cluster; NTFS: record-dependent; carved: first sector
  std::uint32_t parent_ref;
  std::uint32_t parent_ref_high;
  std::uint8_t attributes;
  std::uint32_t folder_node;
  std::uint32_t type_node;
  std::uint8_t condition;
  std::uint8_t filtered_out;
  std::uint8_t active;  // 1 active, 0 deleted
  std::uint8_t checked;
  std::uint8_t focused;
  std::uint8_t selected;
  std::uint8_t saved;
  std::uint8_t save_failed;
  std::uint8_t duplicate_name;
  std::uint8_t renamed;
  std::uint8_t skip;
  std::uint8_t checked_copy;
  std::uint8_t unreadable;  // saved, but some of its sectors could not be read
  std::uint32_t index;
  std::int32_t first_extent;
  std::int32_t extent_count;
  std::uint32_t overlap_count;
  std::int64_t overlap_size;
  std::uint32_t original_index;
  TextRef overlap_name;
  TextRef path;
  TextRef type_description;
  TextRef extension;
  TextRef name;
};
#pragma pack(pop)

static_assert(sizeof(FoundFile) == 119);
static_assert(offsetof(FoundFile, size_cut) == 0);
static_assert(offsetof(FoundFile, modified) == 1);
static_assert(offsetof(FoundFile, size) == 25);
static_assert(offsetof(FoundFile, start) == 33);
static_assert(offsetof(FoundFile, parent_ref) == 41);
static_assert(offsetof(FoundFile, attributes) == 49);
static_assert(offsetof(FoundFile, folder_node) == 50);
static_assert(offsetof(FoundFile, type_node) == 54);
static_assert(offsetof(FoundFile, condition) == 58);
static_assert(offsetof(FoundFile, active) == 60);
static_assert(offsetof(FoundFile, checked_copy) == 69);
static_assert(offsetof(FoundFile, index) == 71);
static_assert(offsetof(FoundFile, first_extent) == 75);
static_assert(offsetof(FoundFile, overlap_count) == 83);
static_assert(offsetof(FoundFile, overlap_size) == 87);
static_assert(offsetof(FoundFile, original_index) == 95);
static_assert(offsetof(FoundFile, overlap_name) == 99);
static_assert(offsetof(FoundFile, path) == 103);
static_assert(offsetof(FoundFile, type_description) == 107);
static_assert(offsetof(FoundFile, extension) == 111);
static_assert(offsetof(FoundFile, name) == 115);

// The recovery marks (checked, saved, save failed, renamed, skip, duplicate
// name, unreadable) change on the recovery worker while the list reads them
// to draw its rows: single bytes, stored and loaded atomically.
inline void StoreMark(std::uint8_t& mark, std::uint8_t value) {
  std::atomic_ref<std::uint8_t>(mark).store(value, std::memory_order_relaxed);
}
inline std::uint8_t LoadMark(const std::uint8_t& mark) {
  return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(mark)).load(std::memory_order_relaxed);
}

// What an extent's figures count, kept in its `in_clusters` byte until the
// overlap check learns the sectors per cluster and scales them to sectors.
// A file found in a directory is known by its first cluster and its size in
// sectors; an NTFS data run counts both its start and its length in clusters.
inline constexpr std::uint8_t kExtentInSectors = 0;
inline constexpr std::uint8_t kExtentStartInClusters = 1;
inline constexpr std::uint8_t kExtentInClusters = 3;  // start and length

#pragma pack(push, 1)
// One entry of the extent table: a run of clusters or sectors owned by a
// record. 64-bit figures: a disk over 2 TiB has sectors beyond 2^32.
struct Extent {
  std::uint64_t start;
  std::uint64_t length;
  std::uint8_t in_clusters;  // kExtent* units; 0 once counted in sectors
  std::uint32_t owner;
};
#pragma pack(pop)
static_assert(sizeof(Extent) == 21);

}  // namespace qm
