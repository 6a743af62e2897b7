/*
 * Checks how raw CSV bytes become the rows and column headers of a preview grid, and where the
 * limits on field length, columns and rows cut in. Read hands ReadCsvGrid a grid that already
 * holds a row, so the expectations also show that old contents are replaced, even by empty input.
 */
#include "preview/csv_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tool_files.h"

namespace qm {
namespace {

using Rows = std::vector<std::vector<std::string>>;

PreviewGrid Read(const std::string& text, int pane_width = 600) {
  PreviewGrid grid;
  grid.rows = {{"left over"}};
  ReadCsvGrid(test::Bytes(text), pane_width, grid);
  return grid;
}

// A field keeps its first 48 characters, quotes are ordinary characters that do not protect a
// comma, and a zero byte ends the input while keeping what was read before it.
TEST(CsvFields, FieldsRowsAndSeparatorRuns) {
  const std::string long_field(60, 'x');
  struct Case {
    std::string text;
    Rows rows;
  };
  const Case cases[] = {
      {"a,b,c\r\nd,e\r\n", {{"a", "b", "c"}, {"d", "e"}}},
      // A run of separators is one: two commas fill two cells, not three.
      {"a,,b\n", {{"a", "b"}}},
      {"a\r\n\r\n\r\nb,c", {{"a"}, {"b", "c"}}},
      {"a\rb\nc", {{"a"}, {"b"}, {"c"}}},
      // The row goes on when the run's last separator is a comma.
      {"a\r\n,b", {{"a", "b"}}},
      {"a,\r\nb", {{"a"}, {"b"}}},
      {"a,b" + std::string(1, '\0') + "c\nd", {{"a", "b"}}},
      {long_field + ",y\n" + long_field, {{long_field.substr(0, 48), "y"}, {long_field.substr(0, 48)}}},
      {std::string(48, 'z'), {{std::string(48, 'z')}}},
      {"\"q,1\",x y", {{"\"q", "1\"", "x y"}}},
      {"", {}},
      {std::string(1, '\0') + "a", {}},
  };
  for (const Case& c : cases) {
    const PreviewGrid grid = Read(c.text);
    EXPECT_EQ(grid.rows, c.rows) << c.text;
    // The longest row sets the number of columns; shorter rows are not padded.
    std::size_t widest = 0;
    for (const auto& row : c.rows) widest = std::max(widest, row.size());
    ASSERT_EQ(grid.columns.size(), widest) << c.text;
    for (std::size_t i = 0; i < widest; ++i) EXPECT_EQ(grid.columns[i].header, ColumnLetter(i));
  }
}

// The width is the pane divided by the column count, with 6 as the largest divisor, rounded down.
// Nine columns in 600 get 600 / 6 = 100 each, and 601 / 6 is also 100.
TEST(CsvFields, ColumnsShareThePaneSixAtMost) {
  struct Case {
    std::string text;
    int pane_width;
    int width;
  };
  const Case cases[] = {
      {"a,b,c", 600, 200},
      {"a\nb,c,d,e,f,g,h,i,j", 600, 100},
      {"a,b,c,d,e,f", 601, 100},
      {"a", 90, 90},
  };
  for (const Case& c : cases) {
    for (const GridColumn& column : Read(c.text, c.pane_width).columns) EXPECT_EQ(column.width, c.width) << c.text;
  }
}

// Reading stops at the 32nd column of a row; rows end at 100.
TEST(CsvFields, ColumnAndRowLimits) {
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "f" + std::to_string(i) + ",";
  const PreviewGrid cut = Read("a\n" + wide + "\nnext,row\n");
  // Fields f0 to f30 are kept, and because reading ends there, the row after the wide one never
  // appears.
  ASSERT_EQ(cut.rows.size(), 2u);
  ASSERT_EQ(cut.rows[1].size(), 31u);
  EXPECT_EQ(cut.rows[1].back(), "f30");
  ASSERT_EQ(cut.columns.size(), 31u);
  // This column has index 30, and '_' (95) lies 30 character codes past 'A' (65): headers do not
  // go on to two letters after Z.
  EXPECT_EQ(cut.columns.back().header, "_");

  std::string tall;
  for (int i = 0; i < 150; ++i) tall += std::to_string(i) + ",x\r\n";
  const PreviewGrid grid = Read(tall);
  ASSERT_EQ(grid.rows.size(), 100u);
  EXPECT_EQ(grid.rows.back(), (std::vector<std::string>{"99", "x"}));
}

}  // namespace
}  // namespace qm
