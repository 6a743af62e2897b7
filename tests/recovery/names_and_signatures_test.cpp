// Safe names, duplicate tags and the content signatures that decide an
// extension.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "recovery/extension_check.h"
#include "recovery/target_names.h"

namespace qm {
namespace {

TEST(TargetNames, DiskNamesBecomeOneSafeComponent) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"report.doc", "report.doc"}, {"", "_"},                  {"a/b", "a_b"},
      {"../../x", ".._.._x"},       {"tab\there", "tab_here"},  {"del\x7f", "del_"},
      {"...", "___"},               {"Café menü.txt", "Café menü.txt"}, {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SafeNameComponent(c.in, NameUse::File), c.out) << c.in;
    EXPECT_EQ(SafeNameComponent(c.in, NameUse::Folder), c.out) << c.in;
  }
  // "." and ".." get names of their own, unlike any other and apart for
  // files and folders, so that both can be kept side by side.
  EXPECT_EQ(SafeNameComponent(".", NameUse::File), "[dot]");
  EXPECT_EQ(SafeNameComponent("..", NameUse::File), "[dot-dot]");
  EXPECT_EQ(SafeNameComponent(".", NameUse::Folder), "[dot folder]");
  EXPECT_EQ(SafeNameComponent("..", NameUse::Folder), "[dot-dot folder]");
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

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Names longer than the target takes lose characters from the end of the
// part before their extension, whole UTF-8 characters only, and leave room
// for a tag; a tag added later still fits.
TEST(TargetNames, LongNamesAreCutToFitKeepingTheExtension) {
  const struct {
    std::string in, out;
  } cases[] = {
      {Repeat("漢", 85) + ".txt", Repeat("漢", 85) + ".txt"},  // 259 bytes: fits in 260
      {Repeat("漢", 250) + ".txt", Repeat("漢", 81) + ".txt"},  // 754 bytes: 243 + 4 > 248
      {Repeat("é", 200) + ".txt", Repeat("é", 122) + ".txt"},
      {Repeat("x", 300), Repeat("x", 248)},  // no extension: cut at the end
      {"a." + Repeat("x", 300), "a." + Repeat("x", 246)},  // an extension that would take the room
      {Repeat("漢", 100) + "." + Repeat("é", 100), Repeat("漢", 82)},
  };
  for (const auto& c : cases) {
    const std::string fitted = FittedName(c.in, 260);
    EXPECT_EQ(fitted, c.out) << c.in;
    EXPECT_LE(TagName(fitted, 99999, 260).size(), 260u);
  }
  // A tag too long for the room left cuts the name further; the extension stays.
  const std::string tagged = TagName(Repeat("é", 200) + ".txt", 123456789012LL, 255);
  EXPECT_EQ(tagged, Repeat("é", 116) + " [QMR-123456789012].txt");
  EXPECT_EQ(TagName(Repeat("x", 300), 1, 255), " [QMR-1]" + Repeat("x", 247));
}

// The n-th file of a name in a folder tries [QMR-n] first; a number that is
// taken is passed over, and each folder counts on its own.
TEST(TargetNames, DuplicateNumbersGoOnWhereTheLastEnded) {
  DuplicateTags tags;
  std::set<std::string> present = {"a [QMR-2].txt"};
  std::vector<std::string> probes;
  const auto taken = [&](const std::string& name) {
    probes.push_back(name);
    return present.count(name) != 0;
  };
  std::vector<std::string> given;
  for (int i = 0; i < 4; ++i) {
    given.push_back(tags.NextFree("/t/", "a.txt", 255, taken));
    present.insert(given.back());
  }
  EXPECT_EQ(given, (std::vector<std::string>{"a [QMR-1].txt", "a [QMR-3].txt", "a [QMR-4].txt", "a [QMR-5].txt"}));
  EXPECT_EQ(probes.size(), 5u);
  const auto empty = [](const std::string&) { return false; };
  EXPECT_EQ(tags.NextFree("/t/other/", "a.txt", 255, empty), "a [QMR-1].txt");
  EXPECT_EQ(tags.NextFree("/t/", "b.txt", 255, empty), "b [QMR-1].txt");
  // A number given out elsewhere meanwhile is still passed over.
  present.insert("a [QMR-6].txt");
  EXPECT_EQ(tags.NextFree("/t/", "a.txt", 255, taken), "a [QMR-7].txt");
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
