#include "common/text.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(CompareText, FoldsOnlyAsciiLettersComparesSignedBytesPrefixFirst) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"Docs", "docs", 0},
      {"abc", "abd", -1},
      {"ab", "abc", -1},            // a prefix sorts first
      {"Z", "a", 1},                // folded: 'z' after 'a'
      {"\xC3\xA9", "e", -1},        // bytes from 0x80 up are negative
      {"_", "a", -1},               // '_' (0x5F) before 'a' (0x61) ...
      {"_", "A", -1},               // ... and before 'A' folded to 'a'
      {"\xC3\x89", "\xC3\xA9", -1},  // \u00c9 and \u00e9 are not folded together
  };
  for (const auto& c : cases) {
    const int result = CompareText(c.a, c.b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace qm
