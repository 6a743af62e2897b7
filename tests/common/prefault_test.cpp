#include "common/prefault.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace qm {
namespace {

const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// A block already holding data (a grown record array, a reused chunk) keeps
// every byte, whichever range around it is prefaulted.
TEST(Prefault, KeepsWhatTheMemoryHolds) {
  std::vector<unsigned char> block(16 * kPage);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
  const std::vector<unsigned char> before = block;
  const struct {
    std::size_t offset, bytes;
  } cases[] = {{0, block.size()}, {1, block.size() - 1}, {kPage + 3, 5 * kPage - 7},
               {100, 10},         {kPage, 0},          {block.size() - 1, 1}};
  for (const auto& c : cases) {
    PrefaultForWriting(block.data() + c.offset, c.bytes);
    EXPECT_EQ(std::memcmp(block.data(), before.data(), block.size()), 0) << c.offset << "+" << c.bytes;
  }
}

// Fresh pages inside the range become present in one call; the partial
// pages at its ends are left alone.
TEST(Prefault, MakesTheWholePagesOfFreshMemoryPresent) {
  constexpr std::size_t kPages = 8;
  void* map = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* base = static_cast<unsigned char*>(map);
#ifdef MADV_POPULATE_WRITE
  if (madvise(base + (kPages - 1) * kPage, kPage, MADV_POPULATE_WRITE) != 0) {
    munmap(map, kPages * kPage);
    GTEST_SKIP() << "this kernel cannot prefault";
  }
#else
  munmap(map, kPages * kPage);
  GTEST_SKIP() << "built without MADV_POPULATE_WRITE";
#endif
  PrefaultForWriting(base + 10, 6 * kPage);  // whole pages 1-5 of 0-6
  std::vector<unsigned char> resident(kPages);
  ASSERT_EQ(mincore(map, kPages * kPage, resident.data()), 0);
  const bool expected[kPages] = {false, true, true, true, true, true, false, true};
  for (std::size_t i = 0; i < kPages; ++i) EXPECT_EQ(resident[i] & 1, expected[i] ? 1 : 0) << "page " << i;
  munmap(map, kPages * kPage);
}

}  // namespace
}  // namespace qm
