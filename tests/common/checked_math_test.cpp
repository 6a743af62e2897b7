#include "common/checked_math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qm {
namespace {

// Signed products (a size bound in kilobytes as bytes) saturate at the end
// of the side they run past, and keep every product that fits.
TEST(CheckedMath, SignedProductsSaturateOnTheirOwnSide) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const struct {
    std::int64_t a, b, product;
  } cases[] = {
      {3, 1024, 3072},
      {-3, 1024, -3072},
      {kMax / 1024, 1024, kMax / 1024 * 1024},
      {kMax / 1024 + 1, 1024, kMax},
      {-(kMax / 1024) - 1, 1024, kMin},  // exactly the lowest value: it fits
      {-(kMax / 1024) - 2, 1024, kMin},
      {kMin, -1, kMax},
      {-kMax, -kMax, kMax},
  };
  for (const auto& c : cases) EXPECT_EQ(SaturatingMul(c.a, c.b), c.product) << c.a << " * " << c.b;
}

}  // namespace
}  // namespace qm
