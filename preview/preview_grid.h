#pragma once
// The grid the preview shows for spreadsheets, CSV files and archive member
// lists: columns with their header texts and widths, and rows of cell texts.
#include <string>
#include <vector>

namespace qm {

struct GridColumn {
  std::string header;
  // Pixels of the preview pane; 0 hides the column.
  int width = 0;
};

struct PreviewGrid {
  std::vector<GridColumn> columns;
  // Each row holds at most one text per column; a shorter row leaves the
  // cells after it empty.
  std::vector<std::vector<std::string>> rows;

  bool Empty() const { return columns.empty(); }
  void Clear() {
    columns.clear();
    rows.clear();
  }
};

// "A", "B", … for column 0, 1, …: the header of a spreadsheet or CSV column.
inline std::string ColumnLetter(std::size_t column) { return std::string(1, static_cast<char>('A' + column)); }

}  // namespace qm
