// Safe names, duplicate tags and the content signatures that decide an
// extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/extension_check.h"
#include "recovery/target_names.h"

namespace qm {
namespace {

// Checks name cleaning, duplicate tagging, extension matching and signature lookup on literal
// inputs, without touching a disk or a file. The name tests call their function directly and
// compare the exact string. The content tests go through the helper For, which gives
// ExtensionsForContent the bytes and a callback that answers questions about the file's name. It
// keeps the order of the result, so the expected lists check order as well as membership.
TEST(TargetNames, DiskNamesBecomeOneSafeComponent) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"report.doc", "report.doc"}, {".", "_"},           {"..", "__"},
      {"", "_"},                    {"a/b", "a_b"},       {"../../x", ".._.._x"},
      {"tab\there", "tab_here"},    {"del\x7f", "del_"},  {"...", "___"},
      {"Café menü.txt", "Café menü.txt"}, {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeNameComponent(c.in), c.out) << c.in;
}

// A dot at the very start does not count as the start of an extension, so .profile is treated like
// README and the whole tag, leading space included, goes in front. The last number does not fit in
// 32 bits.
TEST(TargetNames, TheDuplicateTagGoesBeforeTheLastExtension) {
  EXPECT_EQ(TagName("report.doc", 1), "report [QMR-1].doc");
  EXPECT_EQ(TagName("archive.tar.gz", 2), "archive.tar [QMR-2].gz");
  EXPECT_EQ(TagName("README", 1), " [QMR-1]README");
  EXPECT_EQ(TagName(".profile", 3), " [QMR-3].profile");
  EXPECT_EQ(TagName("a.txt", 12345678901LL), "a [QMR-12345678901].txt");
}

TEST(TargetNames, ExtensionsCompareWithoutTheCaseOfAToZ) {
  EXPECT_TRUE(HasExtension("x.JPG", "jpg"));
  EXPECT_TRUE(HasExtension("x.tar.gz", "gz"));
  EXPECT_FALSE(HasExtension("x.jpeg", "jpg"));
  EXPECT_FALSE(HasExtension(".jpg", "jpg"));  // a dot at the start is no extension
  EXPECT_FALSE(HasExtension("jpg", "jpg"));
  EXPECT_FALSE(HasExtension("x.JPÉ", "jpé"));  // only A-Z fold
}

// Copies the returned views into strings so that they compare with Names. The callback looks at
// name while the lookup runs, so the same bytes can give different results for different names.
std::vector<std::string> For(std::vector<std::uint8_t> bytes, const std::string& name = "x.bin") {
  const auto has = [&](std::string_view ext) {
    return HasExtension(name, ext);
  };
  std::vector<std::string> out;
  for (const std::string_view ext : ExtensionsForContent(bytes, has)) out.emplace_back(ext);
  return out;
}

using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

// FF D8 FF E0 gives jpg but FF D8 FF DB gives nothing, so all four bytes count. Likewise moov at
// offset 4 gives mov after 1 2 3 4, but nothing after RIFF, whose row has already been picked.
TEST(ContentSignatures, TheFirstWordPicksTheRowAndItsConditions) {
  const struct {
    Bytes bytes;
    Names expected;
  } cases[] = {
      {{0xFF, 0xD8, 0xFF, 0xE0}, {"jpg"}},
      {{0xFF, 0xD8, 0xFF, 0xE1}, {"jpg"}},
      {{0xFF, 0xD8, 0xFF, 0xDB}, {}},
      {{'%', 'P', 'D', 'F', '-'}, {"pdf"}},
      {{0x89, 'P', 'N', 'G'}, {"png"}},
      {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, {"wav"}},
      {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'A', 'V', 'I', ' '}, {"avi"}},
      {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'R', 'M', 'I', 'D'}, {"rmi"}},
      // A known first word whose condition fails decides nothing: no later row is tried.
      {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'm', 'o', 'o', 'v'}, {}},
      {{'R', 'I', 'F', 'F', 'm', 'o', 'o', 'v'}, {}},
      {{0x00, 0x01, 0x00, 0x00, 'M', 'S', 'I', 'S'}, {"mny"}},
      {{0x00, 0x01, 0x00, 0x00, 'S', 't', 'a', 'c'}, {"mdb"}},
      {{0x00, 0x00, 0x01, 0x00}, {"ico"}},
      {{0x00, 0x00, 0x01, 0xB3}, {"mpg"}},
      {{0x00, 0x00, 0x01, 0xBA}, {"mpg"}},
      {{0x4C, 0x00, 0x00, 0x00, 0x01, 0x14, 0x02, 0x00}, {"lnk"}},
      {{0x4C, 0x00, 0x00, 0x00}, {}},
      {{'%', '!', 'P', 'S', '-', 'A', 'd', 'o'}, {"eps"}},
      {{'M', 'M', 0x00, 0x2A}, {"tif"}},
      {{'7', 'z', 0xBC, 0xAF}, {"7z"}},
      {{0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11}, {"asf"}},
      // The last three rows may all apply, in their order.
      {{1, 2, 3, 4, 'm', 'o', 'o', 'v'}, {"mov"}},
      {{'I', 'D', '3', 4, 'm', 'o', 'o', 'v'}, {"mov", "mp3"}},
      {{'C', 'W', 'S', 9}, {"swf"}},
      {{'F', 'L', 'V', 1}, {"swf"}},
      // Missing bytes read as 0.
      {{}, {}},
      {{0x00, 0x00, 0x02}, {"cur"}},
  };
  for (const auto& c : cases) {
    std::string hex;
    // Values are printed in decimal, so 0xFF shows as 255 in a failure message.
    for (const std::uint8_t byte : c.bytes) hex += std::to_string(byte) + ' ';
    EXPECT_EQ(For(c.bytes), c.expected) << hex;
  }
}

// The same zip bytes give zip for x.bin and nothing for x.docx, and x.XLSX shows that this test of
// the name ignores case too.
TEST(ContentSignatures, SomeNamesKeepTheirExtension) {
  const Bytes zip{'P', 'K', 3, 4};
  EXPECT_EQ(For(zip, "x.docx"), Names{});
  EXPECT_EQ(For(zip, "x.XLSX"), Names{});
  EXPECT_EQ(For(zip, "x.bin"), Names{"zip"});
  EXPECT_EQ(For({'M', 'M', 0, 0x2A}, "raw.nef"), Names{});
  EXPECT_EQ(For({'F', 'L', 'V', 1}, "clip.flv"), Names{});
}

}  // namespace
}  // namespace qm
