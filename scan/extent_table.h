#pragma once
// The runs of clusters or sectors that found files occupy, used to find files
// whose data overlaps (and so was overwritten) and to draw the cluster map.
#include <cstddef>
#include <cstdint>

#include "scan/found_file.h"

namespace qm {

class ExtentTable {
 public:
  static constexpr std::size_t kGrowthStep = 100'000;
  using Reallocator = void* (*)(void*, std::size_t);

  // The entries live in a large block (common/large_block.h); a reallocator
  // given instead (tests) works on heap blocks, which std::free releases.
  explicit ExtentTable(Reallocator reallocate = nullptr);
  ~ExtentTable();
  ExtentTable(const ExtentTable&) = delete;
  ExtentTable& operator=(const ExtentTable&) = delete;

  // Returns the new entry's index, or -1 when the table cannot grow. `units`
  // is one of the kExtent* values; true stands for a start in clusters.
  std::int32_t AddExtent(std::uint64_t start, std::uint64_t length, std::uint8_t units,
                         std::uint32_t owner);
  void Clear() { count_ = 0; }
  // Drops the entries from `count` on (those of a record that was not kept).
  void Truncate(std::size_t count) {
    if (count < count_) count_ = count;
  }

  std::size_t Count() const { return count_; }
  std::size_t Capacity() const { return capacity_; }
  Extent& operator[](std::size_t index) { return entries_[index]; }
  const Extent& operator[](std::size_t index) const { return entries_[index]; }

 private:
  bool Grow();

  Reallocator reallocate_;
  void (*release_)(void*);
  Extent* entries_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace qm
