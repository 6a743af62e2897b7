#include "scan/name_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/large_block.h"
#include "common/prefault.h"
#include "common/text.h"

namespace qm {
namespace {

constexpr unsigned kOffsetBits = 22;
constexpr std::uint32_t kOffsetMask = (1u << kOffsetBits) - 1;
// Every chunk keeps this much spare room at its end.
constexpr std::size_t kChunkSlack = 64;
// A chunk's pages are made present this many bytes at a time, ahead of the
// texts written into them: a small scan does not pay for a whole chunk.
constexpr std::size_t kPrefaultStep = 0x40000;

TextRef MakeRef(int slot, std::size_t offset) {
  return (static_cast<std::uint32_t>(slot) << kOffsetBits) | static_cast<std::uint32_t>(offset);
}

}  // namespace

NamePool::NamePool(std::size_t chunk_bytes) : chunk_bytes_(std::min(chunk_bytes, kChunkBytes)) {}

NamePool::~NamePool() {
  for (Slot& slot : slots_) FreeLargeBlock(slot.buffer);
}

bool NamePool::OpenNextChunk() {
  if (current_ >= kSlots - 1) return false;
  char* buffer = static_cast<char*>(ResizeLargeBlock(nullptr, chunk_bytes_));
  if (buffer == nullptr) return false;
  ++current_;
  slots_[current_] = Slot{buffer, 0, chunk_bytes_};
  return true;
}

TextRef NamePool::PoolAddText(std::string_view text, bool prefix_backslash, bool reserve_room) {
  text = LimitedText(text);
  const std::size_t prefix = prefix_backslash ? 1 : 0;
  const std::size_t room = reserve_room ? std::max(kReservedRoom, text.size()) : text.size();
  const auto fits = [&](const Slot& slot) {
    return slot.buffer != nullptr && slot.used + 1 + prefix + room + kChunkSlack < slot.capacity;
  };
  if (!fits(slots_[current_]) && !OpenNextChunk()) return kNoText;
  Slot& slot = slots_[current_];
  if (!fits(slot)) return kNoText;  // a chunk too small for this text (tiny test chunks only)

  PrefaultAhead(slot, slot.used + 1 + prefix + room);
  char* out = slot.buffer + slot.used;
  if (prefix_backslash) out[0] = '\\';
  if (!text.empty()) std::memcpy(out + prefix, text.data(), text.size());
  out[prefix + text.size()] = '\0';
  const TextRef ref = MakeRef(current_, slot.used);
  // The list reads texts while a scan adds them: the fill mark moves atomically.
  std::atomic_ref<std::size_t>(slot.used).store(slot.used + room + 1 + prefix, std::memory_order_relaxed);
  return ref;
}

void NamePool::PrefaultAhead(Slot& slot, std::size_t needed) {
  if (needed <= slot.prefaulted) return;
  const std::size_t until = std::min(slot.capacity, std::max(needed, slot.prefaulted + kPrefaultStep));
  PrefaultForWriting(slot.buffer + slot.prefaulted, until - slot.prefaulted);
  slot.prefaulted = until;
}

void NamePool::PoolReset() {
  // The first chunk is kept for the next scan: most scans fit in it, and
  // handing 4 MiB back and asking for it again costs more than the scan of a
  // small volume.
  for (int i = 2; i <= current_; ++i) {
    FreeLargeBlock(slots_[i].buffer);
    slots_[i] = Slot{};
  }
  std::atomic_ref<std::size_t>(slots_[1].used).store(0, std::memory_order_relaxed);
  current_ = slots_[1].buffer != nullptr ? 1 : 0;
}

char* NamePool::Locate(TextRef ref) const {
  const std::size_t slot = ref >> kOffsetBits;
  const std::size_t offset = ref & kOffsetMask;
  if (ref == kNoText || slot >= slots_.size()) return nullptr;
  const std::size_t used =
      std::atomic_ref<std::size_t>(const_cast<std::size_t&>(slots_[slot].used)).load(std::memory_order_relaxed);
  if (offset >= used) return nullptr;
  return slots_[slot].buffer + offset;
}

const char* NamePool::Text(TextRef ref) const {
  const char* text = Locate(ref);
  return text != nullptr ? text : "";
}

char* NamePool::MutableText(TextRef ref) { return Locate(ref); }

std::size_t NamePool::BytesAllocated() const {
  std::size_t total = 0;
  for (const Slot& slot : slots_) total += slot.capacity;
  return total;
}

}  // namespace qm
