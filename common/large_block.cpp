#include "common/large_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/prefault.h"

namespace qm {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller blocks use small pages: filling a whole huge page for them costs
// more than touching the few pages they need.
constexpr std::size_t kSmallestHugeBlock = std::size_t{256} << 10;
// The block's bookkeeping sits at the start of its mapping; the block
// itself begins one cache line later.
constexpr std::size_t kHeaderBytes = 64;

struct Header {
  std::size_t mapped;  // bytes of the mapping, header included
  std::size_t size;    // bytes last asked for
};

Header* HeaderOf(void* block) { return reinterpret_cast<Header*>(static_cast<char*>(block) - kHeaderBytes); }

std::size_t RoundUp(std::size_t bytes, std::size_t step) { return (bytes + step - 1) / step * step; }

std::size_t PageBytes() {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// A mapping of `bytes` (a multiple of kHugePage) that starts on a huge-page
// boundary and is offered for huge pages, or nullptr.
char* MapForHugePages(std::size_t bytes) {
  const std::size_t asked = bytes + kHugePage;
  void* map = mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  char* const start = static_cast<char*>(map);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
  char* const aligned = start + (RoundUp(address, kHugePage) - address);
  if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
  char* const end = aligned + bytes;
  if (end < start + asked) munmap(end, static_cast<std::size_t>(start + asked - end));
  // Only a hint: where huge pages are off the block works with small ones.
  (void)madvise(aligned, bytes, MADV_HUGEPAGE);
  // The header is written next. A huge page faulted in by that write costs
  // milliseconds on a virtual machine, one asked for in advance a tenth of that.
  PrefaultForWriting(aligned, PageBytes());
  return aligned;
}

char* MapWithSmallPages(std::size_t bytes) {
  void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return map == MAP_FAILED ? nullptr : static_cast<char*>(map);
}

}  // namespace

void* ResizeLargeBlock(void* block, std::size_t bytes) {
  if (bytes > SIZE_MAX / 2 - kHugePage) return nullptr;
  if (block != nullptr) {
    Header* const header = HeaderOf(block);
    if (kHeaderBytes + bytes <= header->mapped) {
      header->size = bytes;
      return block;
    }
  }
  // Growth doubles the mapping at least, so a block that grows step by step
  // is copied a few times only.
  const std::size_t old_mapped = block != nullptr ? HeaderOf(block)->mapped : 0;
  const std::size_t wanted = std::max(kHeaderBytes + bytes, 2 * old_mapped);
  const bool huge = wanted >= kSmallestHugeBlock;
  const std::size_t mapped = RoundUp(wanted, huge ? kHugePage : PageBytes());
  char* const map = huge ? MapForHugePages(mapped) : MapWithSmallPages(mapped);
  if (map == nullptr) return nullptr;
  auto* const header = reinterpret_cast<Header*>(map);
  header->mapped = mapped;
  header->size = bytes;
  void* const grown = map + kHeaderBytes;
  if (block != nullptr) {
    std::memcpy(grown, block, std::min(HeaderOf(block)->size, bytes));
    FreeLargeBlock(block);
  }
  return grown;
}

void FreeLargeBlock(void* block) {
  if (block == nullptr) return;
  Header* const header = HeaderOf(block);
  munmap(header, header->mapped);
}

}  // namespace qm
