#include "preview/spreadsheet_cells.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "common/le_reader.h"
#include "support/compound_file_writer.h"

namespace qm {
namespace {

using test::WriteCompoundFile;
using Rows = std::vector<std::vector<std::string>>;

// A shared string as Excel stores it in the SST.
struct SstString {
  std::u16string text;
  bool wide = false;         // 16-bit characters
  std::uint16_t runs = 0;    // rich-text formatting runs, 4 bytes each after the characters
  std::uint32_t phonetic = 0;  // bytes of phonetic data after the runs
};

// BIFF8 records of a workbook stream, written as Excel writes them.
class Biff {
 public:
  void Record(std::uint16_t type, const std::vector<std::uint8_t>& body) {
    Put(type, 2);
    Put(body.size(), 2);
    bytes_.insert(bytes_.end(), body.begin(), body.end());
  }
  // BOF of BIFF8: version 0x0600, then the substream (5 the workbook's
  // globals, 0x10 a worksheet, 0x20 a chart).
  void Bof(std::uint16_t substream) {
    Record(0x0809, Fields({{0x0600, 2}, {substream, 2}, {0x0DBB, 2}, {0x07CC, 2}, {0, 4}, {6, 4}}));
  }
  void Eof() { Record(0x000A, {}); }
  // Records the preview does not read, making the stream as long as Excel's.
  void Filler(std::size_t bytes) { Record(0x0092, std::vector<std::uint8_t>(bytes, 0x33)); }
  void LabelSst(std::uint16_t row, std::uint16_t column, std::uint32_t index) {
    Record(0x00FD, Fields({{row, 2}, {column, 2}, {15, 2}, {index, 4}}));
  }
  void Rk(std::uint16_t row, std::uint16_t column, std::uint32_t rk) {
    Record(0x027E, Fields({{row, 2}, {column, 2}, {15, 2}, {rk, 4}}));
  }
  // A string cell of its own (older writers), not in the SST.
  void Label(std::uint16_t row, std::uint16_t column, std::string_view text) {
    auto body = Fields({{row, 2}, {column, 2}, {15, 2}, {text.size(), 2}, {0, 1}});
    body.insert(body.end(), text.begin(), text.end());
    Record(0x0204, body);
  }

  // The SST and as many CONTINUE records as its strings need, none longer
  // than `limit` bytes. A string's header is never split; when its
  // characters are, the CONTINUE record holding the rest starts with an
  // option byte, here always asking for 16-bit characters. Returns the
  // number of CONTINUE records.
  int Sst(const std::vector<SstString>& strings, std::size_t limit = 8224) {
    body_ = Fields({{strings.size(), 4}, {strings.size(), 4}});
    type_ = 0x00FC;
    continues_ = 0;
    for (const SstString& s : strings) {
      std::vector<std::uint8_t> header = Fields({{s.text.size(), 2}, {Options(s), 1}});
      if (s.runs) Append(header, Fields({{s.runs, 2}}));
      if (s.phonetic) Append(header, Fields({{s.phonetic, 4}}));
      if (body_.size() + header.size() + (s.wide ? 2 : 1) > limit) Flush();
      Append(body_, header);
      bool wide = s.wide;
      for (char16_t c : s.text) {
        if (body_.size() + (wide ? 2 : 1) > limit) {
          Flush();
          wide = true;
          body_.push_back(0x01);
        }
        body_.push_back(static_cast<std::uint8_t>(c));
        if (wide) body_.push_back(static_cast<std::uint8_t>(c >> 8));
      }
      for (std::uint32_t i = 0; i < 4u * s.runs + s.phonetic; ++i) {
        if (body_.size() + 1 > limit) Flush();
        body_.push_back(static_cast<std::uint8_t>(0xA0 + i));
      }
    }
    Flush();
    return continues_;
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  static std::vector<std::uint8_t> Fields(std::initializer_list<std::pair<std::uint64_t, std::size_t>> fields) {
    std::vector<std::uint8_t> out;
    for (auto [value, width] : fields) {
      out.resize(out.size() + width);
      PutLe(out.data() + out.size() - width, value, width);
    }
    return out;
  }
  static std::uint8_t Options(const SstString& s) {
    return static_cast<std::uint8_t>((s.wide ? 1 : 0) | (s.phonetic ? 4 : 0) | (s.runs ? 8 : 0));
  }
  static void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
  }
  void Flush() {
    Record(type_, body_);
    if (type_ == 0x003C) ++continues_;
    type_ = 0x003C;
    body_.clear();
  }
  void Put(std::uint64_t value, std::size_t width) {
    bytes_.resize(bytes_.size() + width);
    PutLe(bytes_.data() + bytes_.size() - width, value, width);
  }

  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> body_;
  std::uint16_t type_ = 0x00FC;
  int continues_ = 0;
};

std::u16string U16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// RK values: a 30-bit integer, or the upper 30 bits of a double, each
// possibly to be divided by 100.
std::uint32_t RkInteger(std::int32_t value, bool hundredths = false) {
  return (static_cast<std::uint32_t>(value) << 2) | 2u | (hundredths ? 1u : 0u);
}
std::uint32_t RkDouble(double value, bool hundredths = false) {
  return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value) >> 32) | (hundredths ? 1u : 0u);
}

// The workbook as a compound file ("Workbook" stream and a summary), with
// the globals (padding, then `sst`) and the sheets `sheets` writes.
template <typename Sheets>
std::vector<std::uint8_t> Workbook(const std::vector<SstString>& sst, Sheets sheets, int* continues = nullptr) {
  Biff biff;
  biff.Bof(0x0005);
  biff.Filler(3000);
  const int written = sst.empty() ? 0 : biff.Sst(sst, 80);
  if (continues) *continues = written;
  biff.Eof();
  sheets(biff);
  std::vector<std::uint8_t> summary(48, 0);
  summary[0] = 0xFE;
  summary[1] = 0xFF;
  return WriteCompoundFile({{"Workbook", biff.bytes()}, {"\x05SummaryInformation", summary}});
}

const std::vector<SstString> kStrings = {
    {U16("Name")},
    {u"Gr\u00f6\u00dfe", true},
    {U16("Bold"), false, 2},
    {U16("Reading"), false, 0, 10},
    // Cut by the SST's end (records of at most 80 bytes): the rest follows
    // in 16-bit characters in a CONTINUE record.
    {U16("Continued across records")},
    {U16("After")},
};

// The main workbook: strings of each form, numbers of each RK form, cells
// the walk must pass over, and a second sheet that is not shown.
std::vector<std::uint8_t> MainWorkbook(int* continues = nullptr) {
  return Workbook(
      kStrings,
      [](Biff& b) {
        b.Bof(0x0010);
        b.LabelSst(0, 0, 0);
        b.LabelSst(0, 1, 1);
        b.LabelSst(0, 2, 2);
        b.Rk(1, 0, RkInteger(123));
        b.Rk(1, 1, RkInteger(12345, true));
        b.Rk(1, 2, RkDouble(2.5));
        b.Rk(1, 3, RkDouble(1234, true));
        b.Rk(2, 0, RkInteger(-7));
        b.Rk(2, 1, RkDouble(3));
        b.Rk(2, 2, RkDouble(150, true));
        b.Rk(2, 3, RkInteger(200, true));
        b.LabelSst(3, 0, 3);
        b.LabelSst(3, 4, 4);
        b.LabelSst(5, 1, 5);
        b.LabelSst(4, 0, 0);   // above the last string cell's row
        b.LabelSst(5, 2, 6);   // no such string
        b.Rk(101, 0, RkInteger(1));  // numbers only up to row 100
        b.Rk(5, 21, RkInteger(1));   // and column 20
        b.Eof();
        b.Bof(0x0010);
        b.LabelSst(6, 0, 0);
        b.Eof();
      },
      continues);
}

const Rows kMainRows = {
    {"Name", "Gr\xF6\xDF"
             "e",
     "Bold"},
    {"123", "123.45", "2.50", "12.34"},
    {"-7", "3", "1.50", "2"},
    {"Reading", "", "", "", "Continued across records"},
    {},
    {"", "After"},
};

std::vector<std::string> Headers(const PreviewGrid& grid) {
  std::vector<std::string> out;
  for (const GridColumn& c : grid.columns) {
    EXPECT_EQ(c.width, 120) << c.header;
    out.push_back(c.header);
  }
  return out;
}

TEST(SpreadsheetReader, ShowsTheFirstSheetsCells) {
  int continues = 0;
  const auto file = MainWorkbook(&continues);
  ASSERT_GE(continues, 1);
  SpreadsheetReader reader;
  PreviewGrid grid;
  ASSERT_EQ(reader.Read(file, 512, grid), PreviewKind::SpreadsheetGrid);
  EXPECT_EQ(Headers(grid), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(grid.rows, kMainRows);
}

TEST(SpreadsheetReader, RecordsAtTheDataStart) {
  Biff biff;
  biff.Bof(0x0010);
  biff.Rk(0, 1, RkDouble(-0.25));
  biff.Eof();
  SpreadsheetReader reader;
  PreviewGrid grid;
  ASSERT_EQ(reader.Read(biff.bytes(), 4096, grid), PreviewKind::SpreadsheetGrid);
  EXPECT_EQ(grid.rows, (Rows{{"", "-0.25"}}));
}

// A large string table: more than the first 16 KiB of the buffer, strings
// cut at every place Excel cuts them (SST records of 8224 bytes). Reading a
// small workbook with the same reader afterwards shows none of them.
TEST(SpreadsheetReader, LargeStringTableThenASmallOneWithTheSameReader) {
  std::vector<SstString> strings;
  for (int i = 0; i < 450; ++i) {
    char text[24];  // room for any int, so the compiler sees nothing cut
    std::snprintf(text, sizeof text, "String %03d ", i);
    strings.push_back({U16(std::string(text) + std::string(90, static_cast<char>('a' + i % 26))), i % 3 == 1,
                       static_cast<std::uint16_t>(i % 5 == 2 ? 3 : 0), i % 7 == 3 ? 12u : 0u});
  }
  Biff biff;
  biff.Bof(0x0005);
  ASSERT_GE(biff.Sst(strings), 3);
  biff.Eof();
  biff.Bof(0x0010);
  for (std::uint16_t row = 0; row < 450; ++row) biff.LabelSst(row, row % 3, 449 - row);
  biff.Eof();
  const auto file = WriteCompoundFile({{"Workbook", biff.bytes()}});

  SpreadsheetReader reader;
  PreviewGrid grid;
  ASSERT_EQ(reader.Read(file, 512, grid), PreviewKind::SpreadsheetGrid);
  ASSERT_EQ(grid.rows.size(), 450u);
  EXPECT_EQ(grid.columns.size(), 3u);
  for (std::size_t row = 0; row < 450; ++row) {
    std::string expected(strings[449 - row].text.begin(), strings[449 - row].text.end());
    ASSERT_EQ(grid.rows[row].size(), row % 3 + 1);
    EXPECT_EQ(grid.rows[row][row % 3], expected) << row;
  }

  ASSERT_EQ(reader.Read(MainWorkbook(), 512, grid), PreviewKind::SpreadsheetGrid);
  EXPECT_EQ(grid.rows, kMainRows);
  // Index 6 is beyond the small table, though the large one had it.
  const auto stale = Workbook(kStrings, [](Biff& b) {
    b.Bof(0x0010);
    b.LabelSst(0, 0, 6);
    b.Eof();
  });
  EXPECT_EQ(reader.Read(stale, 512, grid), PreviewKind::SpreadsheetProtected);
  EXPECT_TRUE(grid.Empty());
  EXPECT_TRUE(grid.rows.empty());
}

// Columns and rows grow to each cell; more than 20 columns or 500 rows end
// the walk, the cell that passed the limit shown when a column is there for it.
TEST(SpreadsheetReader, GridLimits) {
  const struct Case {
    const char* what;
    std::uint16_t row, column;
    std::size_t columns, rows;
    bool cell_shown, next_shown;
  } cases[] = {
      {"column 19: still within", 3, 19, 20, 4, true, true},
      {"column 20 ends the walk", 3, 20, 21, 4, true, false},
      {"column 30: no letter column for it", 3, 30, 26, 4, false, false},
      {"row 499: still within", 499, 1, 2, 500, true, true},
      {"row 500 ends the walk", 500, 1, 2, 501, true, false},
      {"row 60000: rows stop at the limit", 60000, 1, 2, 501, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = Workbook(kStrings, [&](Biff& b) {
      b.Bof(0x0010);
      b.LabelSst(0, 0, 0);
      b.LabelSst(c.row, c.column, 5);
      b.LabelSst(c.row, 0, 2);
      b.Eof();
    });
    SpreadsheetReader reader;
    PreviewGrid grid;
    ASSERT_EQ(reader.Read(file, 512, grid), PreviewKind::SpreadsheetGrid);
    EXPECT_EQ(grid.columns.size(), c.columns);
    ASSERT_EQ(grid.rows.size(), c.rows);
    EXPECT_EQ(grid.columns.back().header, std::string(1, static_cast<char>('A' + c.columns - 1)));
    EXPECT_EQ(grid.rows[0], (std::vector<std::string>{"Name"}));
    const auto& last = grid.rows.back();
    EXPECT_EQ(last.size() > c.column && last[c.column] == "After", c.cell_shown);
    EXPECT_EQ(!last.empty() && last[0] == "Bold", c.next_shown);
  }
}

TEST(SpreadsheetReader, WalkEndsAtTheNextSubstream) {
  // An embedded chart's BOF inside the sheet, with no EOF before it.
  const auto file = Workbook(kStrings, [](Biff& b) {
    b.Bof(0x0010);
    b.LabelSst(0, 0, 0);
    b.Bof(0x0020);
    b.LabelSst(1, 0, 1);
    b.Eof();
  });
  SpreadsheetReader reader;
  PreviewGrid grid;
  ASSERT_EQ(reader.Read(file, 512, grid), PreviewKind::SpreadsheetGrid);
  EXPECT_EQ(grid.rows, (Rows{{"Name"}}));
}

TEST(SpreadsheetReader, NothingToShow) {
  std::vector<std::uint8_t> no_record(3000, 0);
  no_record[100] = 0x09;  // not at a sector's start
  const struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    PreviewKind kind;
  } cases[] = {
      {"strings only in LABEL records", Workbook({}, [](Biff& b) {
         b.Bof(0x0010);
         b.Label(0, 0, "Name");
         b.Label(1, 0, "Size");
         b.Eof();
       }), PreviewKind::SpreadsheetProtected},
      {"string cells outside a worksheet", Workbook(kStrings, [](Biff& b) {
         b.Bof(0x0020);
         b.LabelSst(0, 0, 0);
         b.Eof();
       }), PreviewKind::SpreadsheetProtected},
      {"no record start", no_record, PreviewKind::NotAvailable},
      {"empty data", {}, PreviewKind::NotAvailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpreadsheetReader reader;
    PreviewGrid grid;
    grid.columns.push_back({"A", 120});
    grid.rows.push_back({"left over"});
    EXPECT_EQ(reader.Read(c.data, 512, grid), c.kind);
    EXPECT_TRUE(grid.Empty());
    EXPECT_TRUE(grid.rows.empty());
  }
}

// A file cut anywhere shows a part of the whole file's grid: each cell the
// whole grid's, or the start of it when its string was cut.
TEST(SpreadsheetReader, CutFilesShowPartOfTheGrid) {
  const auto file = MainWorkbook();
  SpreadsheetReader reader;
  PreviewGrid grid;
  int grids = 0;
  for (std::size_t length = 0; length <= file.size(); length += 5) {
    SCOPED_TRACE(length);
    const PreviewKind kind = reader.Read(std::span(file).first(length), 512, grid);
    if (kind != PreviewKind::SpreadsheetGrid) {
      EXPECT_TRUE(kind == PreviewKind::NotAvailable || kind == PreviewKind::SpreadsheetProtected);
      EXPECT_TRUE(grid.Empty());
      continue;
    }
    ++grids;
    ASSERT_LE(grid.rows.size(), kMainRows.size());
    for (std::size_t row = 0; row < grid.rows.size(); ++row) {
      ASSERT_LE(grid.rows[row].size(), kMainRows[row].size());
      for (std::size_t column = 0; column < grid.rows[row].size(); ++column)
        EXPECT_EQ(kMainRows[row][column].compare(0, grid.rows[row][column].size(), grid.rows[row][column]), 0)
            << row << "," << column << ": " << grid.rows[row][column];
    }
  }
  EXPECT_GT(grids, 0);
  EXPECT_EQ(reader.Read(file, 512, grid), PreviewKind::SpreadsheetGrid);
  EXPECT_EQ(grid.rows, kMainRows);
}

}  // namespace
}  // namespace qm
