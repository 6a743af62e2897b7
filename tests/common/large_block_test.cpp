#include "common/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qm {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

void Fill(void* block, std::size_t bytes, unsigned seed) {
  auto* at = static_cast<unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(i * 31 + seed);
}

bool Holds(const void* block, std::size_t bytes, unsigned seed) {
  const auto* at = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i)
    if (at[i] != static_cast<unsigned char>(i * 31 + seed)) return false;
  return true;
}

// A block grows as realloc grows one: in its mapping while that has room,
// elsewhere once it has not, and either way with every byte it held. Large
// blocks have room up to the next 2 MiB, small ones up to the next page.
TEST(LargeBlock, GrowsInPlaceThenMovesKeepingItsContents) {
  const struct {
    std::size_t first, in_place, moved;
  } cases[] = {{300'000, kMiB, 9 * kMiB}, {1000, 3000, kMiB}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    void* block = ResizeLargeBlock(nullptr, c.first);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
    Fill(block, c.first, 1);

    void* same = ResizeLargeBlock(block, c.in_place);
    ASSERT_EQ(same, block);
    EXPECT_TRUE(Holds(same, c.first, 1));
    Fill(same, c.in_place, 2);

    void* moved = ResizeLargeBlock(same, c.moved);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, same);
    EXPECT_TRUE(Holds(moved, c.in_place, 2));
    // The room beyond what it held is usable to its last byte.
    static_cast<unsigned char*>(moved)[c.moved - 1] = 7;

    // Shrinking keeps the block and the bytes within its new size.
    void* smaller = ResizeLargeBlock(moved, 500);
    ASSERT_EQ(smaller, moved);
    EXPECT_TRUE(Holds(smaller, 500, 2));
    FreeLargeBlock(smaller);
  }
  FreeLargeBlock(nullptr);
}

// A size no mapping can have is refused, and the block stays as it was.
TEST(LargeBlock, AnImpossibleSizeLeavesTheBlock) {
  void* block = ResizeLargeBlock(nullptr, 4096);
  ASSERT_NE(block, nullptr);
  Fill(block, 4096, 3);
  EXPECT_EQ(ResizeLargeBlock(block, SIZE_MAX - 10), nullptr);
  EXPECT_EQ(ResizeLargeBlock(nullptr, SIZE_MAX / 2), nullptr);
  EXPECT_TRUE(Holds(block, 4096, 3));
  FreeLargeBlock(block);
}

}  // namespace
}  // namespace qm
