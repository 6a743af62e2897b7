#include "scan/extent_table.h"

#include <cstdlib>

#include "common/large_block.h"
#include "common/prefault.h"

namespace qm {

ExtentTable::ExtentTable(Reallocator reallocate)
    : reallocate_(reallocate != nullptr ? reallocate : &ResizeLargeBlock),
      release_(reallocate != nullptr ? &std::free : &FreeLargeBlock) {}

ExtentTable::~ExtentTable() { release_(entries_); }

bool ExtentTable::Grow() {
  const std::size_t capacity = capacity_ + kGrowthStep;
  void* grown = reallocate_(entries_, capacity * sizeof(Extent));
  if (grown == nullptr) return false;
  entries_ = static_cast<Extent*>(grown);
  // The new room is filled entry by entry next.
  PrefaultForWriting(entries_ + capacity_, kGrowthStep * sizeof(Extent));
  capacity_ = capacity;
  return true;
}

std::int32_t ExtentTable::AddExtent(std::uint64_t start, std::uint64_t length, std::uint8_t units,
                                    std::uint32_t owner) {
  // The table keeps two entries spare, so it grows one step early.
  if (count_ + 2 >= capacity_ && !Grow()) return -1;
  entries_[count_] = Extent{start, length, units, owner};
  return static_cast<std::int32_t>(count_++);
}

}  // namespace qm
