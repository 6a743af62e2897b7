#include "preview/csv_fields.h"

#include <algorithm>
#include <string>

namespace qm {
namespace {

constexpr std::size_t kMaxColumns = 31;
constexpr std::size_t kMaxRows = 100;
constexpr std::size_t kMaxFieldLength = 48;
constexpr int kNewColumnWidth = 150;
constexpr int kColumnsInView = 6;

bool IsSeparator(std::uint8_t c) { return c == ',' || c == '\r' || c == '\n'; }
bool IsLineEnd(std::uint8_t c) { return c == '\r' || c == '\n'; }

// Reads fields one after another. A run of separators counts as one, so
// empty fields vanish; the run ends the row when its last byte is a line end.
class CsvReader {
 public:
  CsvReader(std::span<const std::uint8_t> data, PreviewGrid& grid) : data_(data), grid_(grid) {}

  void Read() {
    bool row_start = true;
    while (position_ < data_.size()) {
      std::string field = NextField();
      if (row_start) {
        if (grid_.rows.size() == kMaxRows) return;
        grid_.rows.emplace_back();
      }
      if (!Place(std::move(field))) return;
      row_start = SkipSeparators();
    }
  }

 private:
  std::string NextField() {
    const std::size_t begin = position_;
    while (position_ < data_.size() && !IsSeparator(data_[position_])) ++position_;
    const std::size_t length = std::min(position_ - begin, kMaxFieldLength);
    return std::string(reinterpret_cast<const char*>(data_.data() + begin), length);
  }

  // True when the run of separators ended the row.
  bool SkipSeparators() {
    std::uint8_t last = ',';
    while (position_ < data_.size() && IsSeparator(data_[position_])) last = data_[position_++];
    return IsLineEnd(last);
  }

  // Puts the field in the next cell of the current row; false once the row
  // would need more columns than the grid may have.
  bool Place(std::string field) {
    std::vector<std::string>& row = grid_.rows.back();
    if (row.size() == kMaxColumns) return false;
    if (row.size() == grid_.columns.size()) grid_.columns.push_back({ColumnLetter(row.size()), kNewColumnWidth});
    row.push_back(std::move(field));
    return true;
  }

  std::span<const std::uint8_t> data_;
  PreviewGrid& grid_;
  std::size_t position_ = 0;
};

}  // namespace

void ReadCsvGrid(std::span<const std::uint8_t> data, int pane_width, PreviewGrid& grid) {
  grid.Clear();
  const auto nul = std::find(data.begin(), data.end(), std::uint8_t{0});
  CsvReader(data.first(static_cast<std::size_t>(nul - data.begin())), grid).Read();
  if (grid.columns.empty()) return;
  const int in_view = std::min(static_cast<int>(grid.columns.size()), kColumnsInView);
  for (GridColumn& column : grid.columns) column.width = std::max(pane_width, 0) / in_view;
}

}  // namespace qm
