/*
 * Builds 32-byte FAT directory entries by hand and checks how they are judged and decoded.
 * ShortEntry gives an entry that passes the checks, and the tests spoil or vary copies of it;
 * Block lays entries out as one 512-byte sector for IsDirectoryBlock. The name and time tests go
 * straight to the decoding functions. LongNamePiece feeds LongNameAssembly, which gathers state
 * over several calls and so depends on the order of its pieces.
 */
#include "scan/fat_directory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/file_time.h"
#include "common/le_reader.h"

namespace qm {
namespace {

using Entry = std::array<std::uint8_t, 32>;
constexpr std::uint16_t kDate2024_03_05 = ((2024 - 1980) << 9) | (3 << 5) | 5;
// DOS times count seconds in twos, so the 3 in the low five bits means 6 seconds.
constexpr std::uint16_t kTime09_04_06 = (9 << 11) | (4 << 5) | 3;

// The name parameter takes exactly 11 characters plus the terminator, so a literal that is not
// padded to 8 + 3 does not compile. The default attribute 0x20 marks a plain file.
Entry ShortEntry(const char (&name)[12], std::uint8_t attributes = 0x20) {
  Entry e{};
  std::memcpy(e.data(), name, 11);
  e[11] = attributes;
  PutLe(&e[14], kTime09_04_06, 2);
  PutLe(&e[16], kDate2024_03_05, 2);
  PutLe(&e[18], kDate2024_03_05, 2);
  PutLe(&e[22], kTime09_04_06, 2);
  PutLe(&e[24], kDate2024_03_05, 2);
  PutLe(&e[26], 5, 2);
  PutLe(&e[28], 1234, 4);
  return e;
}

// The zero padding doubles as the end of the directory, since an entry whose first byte is 0 ends
// it. A sector holds 16 entries; the resize would cut off more.
std::vector<std::uint8_t> Block(std::initializer_list<Entry> entries) {
  std::vector<std::uint8_t> block;
  for (const Entry& e : entries) block.insert(block.end(), e.begin(), e.end());
  block.resize(512, 0);
  return block;
}

TEST(FatDirectoryChecks, AcceptOnlyBlocksWhoseEveryEntryIsPlausible) {
  // The size limit of 0 has no effect while the second field, deep mode, is false: the 1234-byte
  // file still passes.
  const DirectoryChecks checks{2026, false, 0};
  struct Case {
    const char* what;
    std::function<void(Entry&)> change;
    bool accepted;
  };
  const Case cases[] = {
      {"plain file", [](Entry&) {}, true},
      {"deleted file", [](Entry& e) { e[0] = 0xE5; }, true},
      {"lower-case short name", [](Entry& e) { e[1] = 'e'; }, false},
      {"code page 437 letter", [](Entry& e) { e[3] = 0x90; }, true},
      {"control character", [](Entry& e) { e[3] = 0x09; }, false},
      {"forbidden '*'", [](Entry& e) { e[2] = '*'; }, false},
      {"'.' after the second byte", [](Entry& e) { e[2] = '.'; }, false},
      {"space inside a file name", [](Entry& e) { e[3] = ' '; }, false},
      {"space inside a folder name",
       [](Entry& e) {
         e[3] = ' ';
         e[11] = 0x10;
       },
       true},
      {"attribute 0x40", [](Entry& e) { e[11] = 0x40; }, false},
      {"label and folder at once", [](Entry& e) { e[11] = 0x18; }, false},
      {"long-name piece", [](Entry& e) {
         e[11] = 0x0F;
         e[12] = 0;
         // ShortEntry stores cluster 5, and a long-name piece must have 0 there; the next case
         // leaves the 5 in place and is refused.
         PutLe(&e[26], 0, 2);
       }, true},
      {"long-name piece with a cluster", [](Entry& e) {
         e[11] = 0x0F;
         e[12] = 0;
       }, false},
      {"write date in 1980", [](Entry& e) { PutLe(&e[24], (0 << 9) | (5 << 5) | 1, 2); }, false},
      {"write date after this year", [](Entry& e) { PutLe(&e[24], (47 << 9) | (1 << 5) | 1, 2); }, false},
      {"month 13", [](Entry& e) { PutLe(&e[24], (40 << 9) | (13 << 5) | 1, 2); }, false},
      {"creation time above 0xBFFF", [](Entry& e) { PutLe(&e[14], 0xC000, 2); }, false},
      {"minute 60", [](Entry& e) { PutLe(&e[14], 60 << 5, 2); }, false},
      {"two-second count 30", [](Entry& e) { PutLe(&e[14], 30, 2); }, false},
      {"bad write time behind a creation date", [](Entry& e) { PutLe(&e[22], 30, 2); }, false},
      {"no creation date: write time unchecked",
       [](Entry& e) {
         // With no creation date the write time is not looked at, so the value 30 that fails in
         // the case before passes here.
         PutLe(&e[16], 0, 2);
         PutLe(&e[22], 30, 2);
       },
       true},
      {"all bytes 0xF6", [](Entry& e) { e.fill(0xF6); }, false},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh valid entry, so the verdict depends on its one change alone.
    Entry entry = ShortEntry("REPORT  TXT");
    c.change(entry);
    EXPECT_EQ(IsDirectoryBlock(Block({entry}), checks), c.accepted) << c.what;
  }
}

TEST(FatDirectoryChecks, NothingMayFollowTheEndOfTheDirectory) {
  const DirectoryChecks checks{2026, false, 0};
  Entry end{};
  EXPECT_TRUE(IsDirectoryBlock(Block({ShortEntry("A       TXT"), end}), checks));
  // The same two entries in the other order: a used entry behind the all-zero one makes the block
  // implausible.
  EXPECT_FALSE(IsDirectoryBlock(Block({end, ShortEntry("A       TXT")}), checks));
}

TEST(FatDirectoryChecks, DeepModeBoundsTheFileSize) {
  Entry big = ShortEntry("BIG     BIN");
  // The size lies between the two limits below: 512 * 1000 is 512,000 bytes, too few for it, and
  // 512 * 2000 is 1,024,000, enough.
  PutLe(&big[28], 1'000'000, 4);
  EXPECT_TRUE(IsDirectoryBlock(Block({big}), DirectoryChecks{2026, false, 512 * 1000}));
  EXPECT_FALSE(IsDirectoryBlock(Block({big}), DirectoryChecks{2026, true, 512 * 1000}));
  EXPECT_TRUE(IsDirectoryBlock(Block({big}), DirectoryChecks{2026, true, 512 * 2000}));
}

TEST(FatShortName, BuildsBaseAndExtension) {
  struct Case {
    Entry entry;
    std::string name;
  };
  Entry deleted = ShortEntry("REPORT  TXT");
  // The deletion mark comes through as the raw byte 0xE5 and is not converted as a code page 437
  // letter, so the name still shows that the file was deleted.
  deleted[0] = 0xE5;
  Entry lower = ShortEntry("KEEP    TXT");
  // Bit 0x08 shows the base in lower case and bit 0x10 the extension; 0x18 sets both, and the
  // entry below sets only the first.
  lower[12] = 0x18;
  Entry lower_base = ShortEntry("README  TXT");
  lower_base[12] = 0x08;
  Entry oem = ShortEntry("CAF\x82    TXT");
  const Case cases[] = {
      {ShortEntry("REPORT  TXT"), "REPORT.TXT"},
      {deleted, "\xE5" "EPORT.TXT"},
      {ShortEntry("MAKEFILE   "), "MAKEFILE"},
      {ShortEntry("A       B  "), "A.B  "},  // the extension as stored
      {lower, "keep.txt"},
      {lower_base, "readme.TXT"},
      {oem, "CAF\xC3\xA9.TXT"},  // code page 437 0x82 is U+00E9
  };
  for (const Case& c : cases) EXPECT_EQ(ShortName(c.entry), c.name);
}

TEST(FatTimes, WallClockWithoutZone) {
  // 2024-03-05 09:04:06 is 1709629446 seconds after 1970 as a UTC wall clock.
  EXPECT_EQ(DosDateTimeToFileTime(kDate2024_03_05, kTime09_04_06),
            FileTimeFromUnixSeconds(1709629446));
  // Midnight of the same day: 9 h 4 min 6 s, or 32,646 seconds, less than the value above.
  EXPECT_EQ(DosDateTimeToFileTime(kDate2024_03_05, 0), FileTimeFromUnixSeconds(1709596800));
  // A leap day, five days or 432,000 seconds before 5 March.
  const std::uint16_t feb29_2024 = (44 << 9) | (2 << 5) | 29;
  EXPECT_EQ(DosDateTimeToFileTime(feb29_2024, 0), FileTimeFromUnixSeconds(1709164800));
  for (const auto& [date, time] : std::initializer_list<std::pair<std::uint16_t, std::uint16_t>>{
           {0, 0},                                     // no date
           {(45 << 9) | (2 << 5) | 29, 0},             // 29 February 2025
           {kDate2024_03_05, 24 << 11},                // hour 24
           {kDate2024_03_05, 30},                      // 60 seconds
       }) {
    // A date or time that cannot exist gives 0 instead of rolling over into the next minute, day
    // or month.
    EXPECT_EQ(DosDateTimeToFileTime(date, time), 0u) << date << " " << time;
  }
}

Entry LongNamePiece(std::uint8_t sequence, std::uint8_t checksum, std::u16string_view units) {
  Entry e{};
  e[0] = sequence;
  e[11] = 0x0F;
  e[13] = checksum;
  // The 13 UTF-16 units lie in three runs, around the attribute, type and checksum bytes (11 to
  // 13) and the cluster field (26 and 27).
  static constexpr int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (std::size_t i = 0; i < 13; ++i) {
    // A short text gets one terminating 0 and then 0xFFFF filler: "other.txt" has 9 units, so unit
    // 9 is 0 and units 10 to 12 are 0xFFFF. A text of 13 units or more fills the piece with no
    // terminator.
    const char16_t unit = i < units.size() ? units[i] : (i == units.size() ? 0 : 0xFFFF);
    PutLe(&e[kOffsets[i]], unit, 2);
  }
  return e;
}

TEST(FatLongName, PiecesComeLastFirstAndDecodeAsUtf16) {
  LongNameAssembly name;
  // "Café menü long name.txt" is 23 units: two pieces.
  const std::u16string full = u"Caf\u00e9 men\u00fc long name.txt";
  // 0x42 is sequence number 2 with the 0x40 flag of the last piece, which is stored first on disk.
  // It holds the final 10 units, "g name.txt".
  name.AddPiece(LongNamePiece(0x42, 0x77, full.substr(13)));
  name.AddPiece(LongNamePiece(0x01, 0x77, full.substr(0, 13)));
  EXPECT_EQ(name.Utf8(), "Caf\xC3\xA9 men\xC3\xBC long name.txt");

  // A piece with another checksum starts a new name.
  name.AddPiece(LongNamePiece(0x41, 0x12, u"other.txt"));
  EXPECT_EQ(name.Utf8(), "other.txt");

  // A surrogate pair is one character; a lone surrogate becomes U+FFFD.
  name.Clear();
  name.AddPiece(LongNamePiece(0x41, 0x01, u"\U0001F600\xD800x"));
  EXPECT_EQ(name.Utf8(), "\xF0\x9F\x98\x80\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace qm
