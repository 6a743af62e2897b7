#pragma once
// The text arena of the found-file records: names, folder paths, extensions
// and type descriptions are packed into 4 MiB chunks instead of one heap
// allocation per text. A text stays where it is until the pool is reset.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scan/found_file.h"

namespace qm {

class NamePool {
 public:
  static constexpr std::size_t kChunkBytes = 0x400000;
  static constexpr int kSlots = 1000;  // slot 0 stays empty, so 999 chunks at most
  // Room kept behind a "\Lost" path so that the real folder can be written
  // over it once it is known.
  static constexpr std::size_t kReservedRoom = 262;

  // Smaller chunks let tests reach the last slot without gigabytes of texts.
  explicit NamePool(std::size_t chunk_bytes = kChunkBytes);
  ~NamePool();
  NamePool(const NamePool&) = delete;
  NamePool& operator=(const NamePool&) = delete;

  // Stores the text (an over-long one as an empty text), optionally behind a
  // backslash. Returns kNoText when the pool is full or memory runs out.
  TextRef PoolAddText(std::string_view text, bool prefix_backslash, bool reserve_room);
  // Empties the pool, keeping its first chunk; every TextRef handed out
  // before becomes invalid.
  void PoolReset();

  // The NUL-terminated text; "" for kNoText.
  const char* Text(TextRef ref) const;
  // Writable view of a stored text for rewriting it within its room; null
  // for kNoText.
  char* MutableText(TextRef ref);
  std::size_t BytesAllocated() const;

 private:
  struct Slot {
    char* buffer = nullptr;
    std::size_t used = 0;
    std::size_t capacity = 0;
    std::size_t prefaulted = 0;  // bytes from the start whose pages are present
  };
  bool OpenNextChunk();
  void PrefaultAhead(Slot& slot, std::size_t needed);
  char* Locate(TextRef ref) const;

  std::size_t chunk_bytes_;
  std::array<Slot, kSlots> slots_{};
  int current_ = 0;
};

}  // namespace qm
