// The running text of rich-text documents.
#include <gtest/gtest.h>

#include <string>

#include "preview/rtf_text.h"

namespace qm {
namespace {

std::string TextOf(const std::string& rtf, std::size_t max_chars = 1000) {
  return RtfText({reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size()}, max_chars);
}

TEST(RtfText, KeepsTheRunningTextAndDropsTablesAndControlWords) {
  const std::string document =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}}{\\colortbl;\\red255\\green0\\blue0;}"
      "{\\info{\\title Secret title}{\\author Someone}}{\\*\\generator Writer 1.0;}"
      "\\pard\\plain\\f0\\fs24 Dear {\\b Anna},\\par\n"
      "Totals:\\tab 12\\'e9\\line Braces \\{ and \\} and \\\\.\\par"
      "{\\pict\\pngblip 89504e470d0a}\\u8364?uro\\~end}";
  EXPECT_EQ(TextOf(document), "Dear Anna,\r\nTotals:\t12 \r\nBraces { and } and \\.\r\n uro end");
}

TEST(RtfText, StopsAtItsLimitAndAtTheEndOfBrokenData) {
  EXPECT_EQ(TextOf("{\\rtf1 abcdefghij}", 4), "abcd");
  EXPECT_EQ(TextOf("{\\rtf1 cut \\'4"), "cut 4");  // a broken escape leaves its characters
  // Closing braces before any group are passed over, and \bin5 skips exactly the five bytes 12345.
  // A count that runs past the data ends the text.
  EXPECT_EQ(TextOf("}}}{\\rtf1 x\\bin5 12345y"), "xy");
  EXPECT_EQ(TextOf("{\\rtf1 a\\bin99999 b"), "a");
}

}  // namespace
}  // namespace qm
