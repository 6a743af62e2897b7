/*
 * Checks how the bytes of ZIP and CAB archives become the rows and columns of a preview grid. The
 * archives are made on the spot by python3 and gcab in a temporary directory, so both tools must
 * be installed, and the names, sizes and dates expected are those given to the tools. Each format
 * is first listed whole; that listing is then the measure for copies cut short, whose rows may
 * only be a beginning of it. Altered bytes and foreign data show that a listing stays within its
 * input and clears what the grid held before.
 */
#include "preview/archive_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/tool_files.h"

namespace qm {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Three members with the given zipfile date_time tuples, the second one
// deflated; `sizes.txt` gets each member's compressed size.
std::vector<std::uint8_t> PythonZip(const test::TempDir& dir, const std::vector<std::string>& date_times) {
  // Each entry becomes a Python tuple followed by a comma; Python accepts the one left after the
  // last.
  std::string list;
  for (const std::string& date_time : date_times) list += "(" + date_time + "),";
  // The script goes to the shell within double quotes, so it may use only single quotes itself. A
  // line of text is 13 bytes, repeated 100, 500 and 900 times, which gives members of 1300, 6500
  // and 11700 bytes.
  const std::string script =
      "import zipfile\n"
      "with zipfile.ZipFile('out.zip', 'w') as z:\n"
      "    for i, d in enumerate([" + list + "]):\n"
      "        info = zipfile.ZipInfo('dir/member%d.txt' % i, d)\n"
      "        info.compress_type = zipfile.ZIP_DEFLATED if i == 1 else zipfile.ZIP_STORED\n"
      "        z.writestr(info, 'line of text\\n' * (100 + 400 * i))\n"
      "    z.comment = b'archive comment'\n"
      "with zipfile.ZipFile('out.zip') as z:\n"
      "    open('sizes.txt', 'w').write(' '.join(str(i.compress_size) for i in z.infolist()))\n";
  return test::ToolFileIn(dir, "python3 -c \"" + script + "\"", "out.zip");
}

// Splits at each single space. The last word has no space after it and is added behind the loop,
// so empty input gives one empty word.
std::vector<std::string> Words(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> words;
  std::string word;
  for (const std::uint8_t c : bytes) {
    if (c == ' ') {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(c);
    }
  }
  words.push_back(word);
  return words;
}

TEST(DosDateTimeText, DayMonthYearHourMinute) {
  // The date holds the years since 1980 in its top 7 bits, then 4 bits of month and 5 of day:
  // 0x5264 is 41, 3 and 4. The time has 5 bits of hour and 6 of minute: 0x28C4 is 5 and 6. Its
  // seconds are not shown.
  EXPECT_EQ(DosDateTimeText(0x5264, 0x28C4), "4 Mar 2021 - 05:06");
  EXPECT_EQ(DosDateTimeText(0x0021, 0x0000), "1 Jan 1980 - 00:00");
  EXPECT_EQ(DosDateTimeText(0x279F, 0xBF60), "31 Dec 1999 - 23:59");
  // Fields out of range are shown as they are; a month that does not exist has no name.
  EXPECT_EQ(DosDateTimeText(0x0000, 0x0000), "0 ??? 1980 - 00:00");
  // All bits set give the largest fields: year 1980 + 127, month 15, day 31, hour 31 and minute
  // 63.
  EXPECT_EQ(DosDateTimeText(0xFFFF, 0xFFFF), "31 ??? 2107 - 31:63");
}

TEST(ZipListing, PythonArchiveListsEveryMember) {
  const test::TempDir dir;
  const std::vector<std::uint8_t> zip = PythonZip(dir, {"2021,3,4,5,6,8", "1999,12,31,23,59,58", "1980,1,1,0,0,0"});
  ASSERT_FALSE(zip.empty());
  const std::vector<std::string> compressed = Words(test::ReadBytes(dir.File("sizes.txt").string()));
  ASSERT_EQ(compressed.size(), 3u);
  PreviewGrid grid;
  ASSERT_EQ(ZipListing(zip, 430, grid), PreviewKind::ZipListing);
  const Rows expected = {{"dir/member0.txt", "4 Mar 2021 - 05:06", "1300", compressed[0]},
                         {"dir/member1.txt", "31 Dec 1999 - 23:59", "6500", compressed[1]},
                         {"dir/member2.txt", "1 Jan 1980 - 00:00", "11700", compressed[2]}};
  EXPECT_EQ(grid.rows, expected);
  // Makes sure that the second member was really deflated; if it were stored, mixing up the two
  // size columns would go unnoticed.
  EXPECT_LT(std::stoi(compressed[1]), 6500);
  ASSERT_EQ(grid.columns.size(), 4u);
  const char* headers[] = {"File Name", "Modified", "Original Size", "Compressed Size"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(grid.columns[i].header, headers[i]);
    // A width of 430 gives four columns of 100, and 830 below gives 200, which fits (width - 30) /
    // 4.
    EXPECT_EQ(grid.columns[i].width, 100);
  }
}

// "Modified" is hidden only when every member is dated at the very start of 1980.
TEST(ZipListing, ModifiedColumnHiddenWithoutRealDates) {
  struct Case {
    std::vector<std::string> date_times;
    bool shown;
  };
  // The position of a date matters as well as its value. In the second row the first member is
  // dated 1 February 1980 at 01:01 and the column is still expected to be hidden, while 2 January
  // at midnight in the same place shows it.
  const Case cases[] = {
      {{"1980,1,1,0,0,0", "1980,1,1,0,0,0", "1980,1,1,0,0,0"}, false},
      {{"1980,2,1,1,1,58", "1980,1,1,0,0,0", "1980,1,1,0,0,0"}, false},
      {{"1980,1,1,0,0,0", "1980,1,1,0,2,0", "1980,1,1,0,0,0"}, true},
      {{"1980,1,1,0,0,0", "1980,1,1,0,0,0", "1980,3,1,0,0,0"}, true},
      {{"1980,1,2,0,0,0", "1980,1,1,0,0,0", "1980,1,1,0,0,0"}, true},
      {{"1981,1,1,0,0,0", "1980,1,1,0,0,0", "1980,1,1,0,0,0"}, true},
  };
  for (const Case& c : cases) {
    const test::TempDir dir;
    const std::vector<std::uint8_t> zip = PythonZip(dir, c.date_times);
    ASSERT_FALSE(zip.empty());
    PreviewGrid grid;
    ASSERT_EQ(ZipListing(zip, 830, grid), PreviewKind::ZipListing);
    EXPECT_EQ(grid.rows.size(), 3u);
    ASSERT_EQ(grid.columns.size(), 4u);
    // Hiding sets the width to 0 and keeps the column, so the cells of a row stay under their
    // headers. The other columns do not grow into the space.
    EXPECT_EQ(grid.columns[1].width, c.shown ? 200 : 0) << c.date_times[0] << " " << c.date_times[1];
    EXPECT_EQ(grid.columns[0].width, 200);
    EXPECT_EQ(grid.columns[2].width, 200);
    EXPECT_EQ(grid.columns[3].width, 200);
  }
}

// A cut archive lists the members whose headers it still holds; the last one
// may have a shortened name.
TEST(ZipListing, CutArchiveListsTheMembersItHolds) {
  const test::TempDir dir;
  const std::vector<std::uint8_t> zip = PythonZip(dir, {"2021,3,4,5,6,8", "2021,3,4,5,6,8", "2021,3,4,5,6,8"});
  ASSERT_FALSE(zip.empty());
  PreviewGrid full;
  ASSERT_EQ(ZipListing(zip, 430, full), PreviewKind::ZipListing);
  // Steps through lengths 0 to 8 one by one and then by about an eighth more each time, so the
  // short cuts are covered closely without listing the archive thousands of times.
  for (std::size_t length = 0; length < zip.size(); length += 1 + length / 8) {
    const std::vector<std::uint8_t> cut(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(length));
    PreviewGrid grid;
    const PreviewKind kind = ZipListing(cut, 430, grid);
    // Four bytes are the whole signature. From there on the data counts as a ZIP, even while no
    // member can be listed yet.
    if (length < 4) {
      EXPECT_EQ(kind, PreviewKind::NotAvailable);
      EXPECT_TRUE(grid.Empty());
      continue;
    }
    EXPECT_EQ(kind, PreviewKind::ZipListing);
    ASSERT_LE(grid.rows.size(), full.rows.size()) << length;
    for (std::size_t i = 0; i < grid.rows.size(); ++i) {
      EXPECT_TRUE(full.rows[i][0].starts_with(grid.rows[i][0])) << length;
      // Date and compressed size lie in the fixed part of the header, so a member that is listed
      // at all has them in full. Only the name behind them can be cut.
      EXPECT_EQ(grid.rows[i][1], full.rows[i][1]);
      EXPECT_EQ(grid.rows[i][3], full.rows[i][3]);
    }
    // Each header needs its 30 fixed bytes: at 0, after the first member (15-byte name,
    // 1300 stored bytes) and after the second one.
    const std::size_t header_ends[] = {30, 1345 + 30, 1345 + 45 + std::stoul(full.rows[1][3]) + 30};
    // A cut at 29 bytes gives no row, one at 30 a row with an empty name, and the second row needs
    // 1375 bytes.
    EXPECT_EQ(grid.rows.size(), static_cast<std::size_t>(std::count_if(std::begin(header_ends), std::end(header_ends),
                                                                       [&](std::size_t end) { return end <= length; })));
  }
}

TEST(ZipListing, OtherDataIsNotAvailable) {
  // In turn: the signature of a ZIP end record, a member signature lacking its last byte, and a
  // whole one that starts a byte too late.
  for (const std::string& text : {std::string("PK\x05\x06 empty archive" + std::string(20, '\0')), std::string("PK\x03"),
                                  std::string(" PK\x03\x04")}) {
    PreviewGrid grid;
    // Filled beforehand, to show that a refusal also empties a grid used earlier.
    grid.columns = {{"A", 10}};
    grid.rows = {{"x"}};
    EXPECT_EQ(ZipListing(test::Bytes(text), 430, grid), PreviewKind::NotAvailable);
    EXPECT_TRUE(grid.Empty());
    EXPECT_TRUE(grid.rows.empty());
  }
}

// TZ=UTC for both touch and gcab keeps the stored times the same in any time zone. The file whose
// name gets skipped sits between the other two, so the listing has to carry on after it.
std::vector<std::uint8_t> GcabFile(const test::TempDir& dir) {
  return test::ToolFileIn(dir,
                          "printf hello > a.txt && head -c 3000 /dev/zero > big.bin && printf x > '~skipped.txt' && "
                          "TZ=UTC touch -d '2021-03-04 05:06:08' a.txt && "
                          "TZ=UTC touch -d '1999-12-31 23:59:00' big.bin '~skipped.txt' && "
                          "TZ=UTC gcab -c -z f.cab a.txt '~skipped.txt' big.bin",
                          "f.cab");
}

TEST(CabListing, GcabCabinetListsNamesDatesAndSizes) {
  const test::TempDir dir;
  const std::vector<std::uint8_t> cab = GcabFile(dir);
  ASSERT_FALSE(cab.empty());
  PreviewGrid grid;
  ASSERT_EQ(CabListing(cab, 430, grid), PreviewKind::CabListing);
  // A name not starting with a character from '0' to 'z' is left out.
  const Rows expected = {{"a.txt", "4 Mar 2021 - 05:06", "5", "Unavailable"},
                         {"big.bin", "31 Dec 1999 - 23:59", "3000", "Unavailable"}};
  EXPECT_EQ(grid.rows, expected);
  ASSERT_EQ(grid.columns.size(), 4u);
  for (const GridColumn& column : grid.columns) EXPECT_EQ(column.width, 100);
  EXPECT_EQ(grid.columns[1].header, "Modified");
}

TEST(CabListing, CutOrDamagedCabinetsStayInTheirData) {
  const test::TempDir dir;
  const std::vector<std::uint8_t> cab = GcabFile(dir);
  ASSERT_FALSE(cab.empty());
  PreviewGrid full;
  ASSERT_EQ(CabListing(cab, 430, full), PreviewKind::CabListing);
  // Tries every length, so a cut falls within each field of each entry once.
  for (std::size_t length = 0; length < cab.size(); ++length) {
    const std::vector<std::uint8_t> cut(cab.begin(), cab.begin() + static_cast<std::ptrdiff_t>(length));
    PreviewGrid grid;
    const PreviewKind kind = CabListing(cut, 430, grid);
    EXPECT_EQ(kind, length < 4 ? PreviewKind::NotAvailable : PreviewKind::CabListing);
    ASSERT_LE(grid.rows.size(), full.rows.size());
    for (std::size_t i = 0; i < grid.rows.size(); ++i) EXPECT_TRUE(full.rows[i][0].starts_with(grid.rows[i][0]));
  }
  // More files than entries, and a first entry past the end.
  std::vector<std::uint8_t> many = cab;
  // Bytes 28 and 29 are the file count of the header, now 65535. The listing must stop where the
  // data ends; what follows the real entries may be read as further rows, hence the check for at
  // least as many.
  many[28] = 0xFF;
  many[29] = 0xFF;
  PreviewGrid grid;
  EXPECT_EQ(CabListing(many, 430, grid), PreviewKind::CabListing);
  EXPECT_GE(grid.rows.size(), full.rows.size());
  std::vector<std::uint8_t> far = cab;
  // Byte 19 is the top byte of the offset of the first entry, which now points about 2 GB into the
  // file. The grid still holds the rows of the call before, so it must have been cleared.
  far[19] = 0x7F;
  EXPECT_EQ(CabListing(far, 430, grid), PreviewKind::CabListing);
  EXPECT_TRUE(grid.rows.empty());

  // One letter off the "MSCF" signature, and long enough that only the signature can be the reason
  // for the refusal.
  EXPECT_EQ(CabListing(test::Bytes("MSCX" + std::string(60, 'a')), 430, grid), PreviewKind::NotAvailable);
  EXPECT_TRUE(grid.Empty());
}

}  // namespace
}  // namespace qm
