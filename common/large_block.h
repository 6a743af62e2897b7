#pragma once
// Memory for the scans' large arrays (the records, their texts, the extent
// table, work buffers). On a virtual machine the first touch of every fresh
// 4 KiB page costs microseconds even after the kernel has made it present,
// where a 2 MiB page is made present once for 512 of them. Blocks of 256 KiB
// and more are therefore mapped on 2 MiB boundaries and offered to the
// kernel for huge pages; smaller ones use small pages. A block grows in
// place while its mapping has room, so that its pages keep their addresses.
// Its first page is present when it is handed out; the rest is faulted in as
// it is used, or asked for in advance with PrefaultForWriting.
#include <cstddef>
#include <type_traits>

#include "common/checked_math.h"
#include "common/prefault.h"

namespace qm {

// realloc's contract: a new block for nullptr, the contents kept up to the
// smaller size, and nullptr (the old block untouched) when memory runs out.
void* ResizeLargeBlock(void* block, std::size_t bytes);
// Releases a block from ResizeLargeBlock; nullptr is ignored.
void FreeLargeBlock(void* block);

// A work array of `count` values in a large block, its pages asked for in
// one call; empty when memory runs out. The values start undefined.
template <typename T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit LargeArray(std::size_t count)
      : data_(static_cast<T*>(ResizeLargeBlock(nullptr, SaturatingMul(count, sizeof(T))))),
        size_(data_ != nullptr ? count : 0) {
    PrefaultForWriting(data_, size_ * sizeof(T));
  }
  ~LargeArray() { FreeLargeBlock(data_); }
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;

  std::size_t size() const { return size_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  T& operator[](std::size_t index) { return data_[index]; }

 private:
  T* data_;
  std::size_t size_;
};

}  // namespace qm
