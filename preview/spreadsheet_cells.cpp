#include "preview/spreadsheet_cells.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "common/le_reader.h"

namespace qm {
namespace {

// BIFF record types.
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kRk = 0x027E;
// BOF of BIFF2, 3, 4 and 5/8; its second field names the substream.
constexpr std::uint16_t kBofTypes[] = {0x0009, 0x0209, 0x0409, 0x0809};
constexpr std::uint16_t kWorksheetSubstream = 0x0010;

// The SST's two counts come before its strings; a shorter SST holds none.
constexpr std::size_t kSstCounts = 8;
constexpr std::size_t kSstMinLength = 9;

// Grid limits: the letters give 26 columns; the walk ends once more than
// 20 columns or 500 rows exist, and numbers are shown only near the top left.
constexpr std::size_t kMaxColumns = 26;
constexpr std::size_t kColumnLimit = 20;
constexpr std::size_t kRowLimit = 500;
constexpr std::size_t kMaxNumberRow = 100;
constexpr std::size_t kMaxNumberColumn = 20;
constexpr int kColumnWidth = 120;

constexpr std::size_t kStringGrowth = 16 * 1024;
constexpr std::uint32_t kFallbackSector = 512;

bool IsBof(std::uint16_t type) {
  return std::find(std::begin(kBofTypes), std::end(kBofTypes), type) != std::end(kBofTypes);
}

// The records start at offset 0, or in a compound file at the start of the
// workbook stream's first sector; a BOF record's type begins with the byte 9.
std::optional<std::size_t> FindFirstRecord(std::span<const std::uint8_t> data, std::uint32_t bytes_per_sector) {
  if (data.empty()) return std::nullopt;
  if (data[0] == 0x09) return 0;
  const std::size_t step = bytes_per_sector ? bytes_per_sector : kFallbackSector;
  for (std::size_t at = step; at < data.size(); at += step)
    if (data[at] == 0x09) return at;
  return std::nullopt;
}

// An RK value: a 30-bit integer (bit 1 set) or the upper 30 bits of a
// double, divided by 100 when bit 0 is set.
std::string RkText(std::uint32_t rk) {
  double value = 0;
  if (rk & 2) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    value = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
  }
  if (rk & 1) value /= 100;
  // The widest double printed whole has 309 digits.
  char text[400];
  std::snprintf(text, sizeof text, value == std::floor(value) ? "%0.0f" : "%0.2f", value);
  return text;
}

}  // namespace

// One pass over the records from the first one to the end of the data.
class SpreadsheetReader::Walk {
 public:
  Walk(SpreadsheetReader& owner, std::span<const std::uint8_t> data, PreviewGrid& grid)
      : owner_(owner), data_(data), grid_(grid) {}

  void Run(std::size_t first) {
    for (std::size_t at = first; at + 4 <= data_.size();) {
      LeReader header(data_);
      const std::uint16_t type = header.U16(at);
      const std::size_t length = header.U16(at + 2);
      const std::size_t body_at = at + 4;
      const auto body = data_.subspan(body_at, std::min(length, data_.size() - body_at));
      if (!Record(type, length, body)) break;
      at = body_at + length;
    }
    EndStrings();
  }

  std::size_t Cells() const { return cells_; }

 private:
  // What part of a shared string comes next.
  enum class StringPart { Header, Characters, Trailer };

  // False ends the walk.
  bool Record(std::uint16_t type, std::size_t length, std::span<const std::uint8_t> body) {
    if (type != kContinue) EndStrings();
    LeReader fields(body);
    if (IsBof(type)) {
      // A second BOF is the next sheet or an embedded chart: the first
      // worksheet is complete. The workbook's own BOF comes before it.
      if (in_sheet_) return false;
      in_sheet_ = fields.U16(2) == kWorksheetSubstream;
      return true;
    }
    switch (type) {
      case kEof:
        // What follows the sheet's end belongs to other sheets or streams.
        return !in_sheet_;
      case kSst:
        if (length >= kSstMinLength) {
          in_strings_ = true;
          part_ = StringPart::Header;
          header_have_ = 0;
          ReadStrings(body.subspan(std::min(kSstCounts, body.size())), false);
        }
        return true;
      case kContinue:
        if (in_strings_) ReadStrings(body, true);
        return true;
      case kLabelSst:
        if (in_sheet_ && fields.Has(0, 10)) return LabelCell(fields.U16(0), fields.U16(2), fields.U32(6));
        return true;
      case kRk:
        if (in_sheet_ && fields.Has(0, 10)) return NumberCell(fields.U16(0), fields.U16(2), fields.U32(6));
        return true;
      default:
        return true;
    }
  }

  bool LabelCell(std::size_t row, std::size_t column, std::uint32_t index) {
    if (index >= owner_.string_starts_.size() || row < last_row_) return true;
    last_row_ = row;
    const char* start = owner_.strings_.data() + owner_.string_starts_[index];
    return Place(row, column, std::string(start));
  }

  bool NumberCell(std::size_t row, std::size_t column, std::uint32_t rk) {
    if (row > kMaxNumberRow || column > kMaxNumberColumn) return true;
    return Place(row, column, RkText(rk));
  }

  // Adds columns and rows up to the cell's; false once the grid is full.
  // Rows stop at the first one past the limit, so a cell far down costs
  // no more than one near it.
  bool Place(std::size_t row, std::size_t column, std::string text) {
    while (grid_.columns.size() <= column && grid_.columns.size() < kMaxColumns)
      grid_.columns.push_back({ColumnLetter(grid_.columns.size()), kColumnWidth});
    if (grid_.rows.size() <= row) grid_.rows.resize(std::min(row, kRowLimit) + 1);
    if (column < grid_.columns.size() && row < grid_.rows.size()) {
      auto& cells = grid_.rows[row];
      if (cells.size() <= column) cells.resize(column + 1);
      cells[column] = std::move(text);
      ++cells_;
    }
    return grid_.columns.size() <= kColumnLimit && grid_.rows.size() <= kRowLimit;
  }

  // Shared strings, one after another through the SST and its CONTINUE
  // records: 16-bit character count, option byte (bit 0: 16-bit
  // characters; bit 3: a 16-bit rich-text run count follows; bit 2: a
  // 32-bit size of phonetic data follows), the characters, then 4 bytes per
  // run and the phonetic data. When a record ends inside the characters,
  // the CONTINUE record carrying the rest starts with a new option byte,
  // since the rest may be stored in the other width.
  void ReadStrings(std::span<const std::uint8_t> bytes, bool continued) {
    std::size_t at = 0;
    if (continued && part_ == StringPart::Characters && !bytes.empty()) wide_ = (bytes[at++] & 1) != 0;
    while (at < bytes.size()) {
      switch (part_) {
        case StringPart::Header:
          at += ReadHeader(bytes.subspan(at));
          break;
        case StringPart::Characters:
          at += ReadCharacters(bytes.subspan(at));
          if (part_ == StringPart::Characters) return;  // the rest is in the next record
          break;
        case StringPart::Trailer: {
          const std::size_t skipped =
              static_cast<std::size_t>(std::min<std::uint64_t>(trailer_left_, bytes.size() - at));
          at += skipped;
          trailer_left_ -= skipped;
          if (trailer_left_ == 0) part_ = StringPart::Header;
          break;
        }
      }
    }
  }

  std::size_t ReadHeader(std::span<const std::uint8_t> bytes) {
    std::size_t used = 0;
    while (used < bytes.size()) {
      header_[header_have_++] = bytes[used++];
      if (header_have_ < HeaderLength()) continue;
      BeginString();
      break;
    }
    return used;
  }

  std::size_t HeaderLength() const {
    if (header_have_ < 3) return 3;
    const std::uint8_t options = header_[2];
    return 3 + ((options & 8) ? 2 : 0) + ((options & 4) ? 4 : 0);
  }

  void BeginString() {
    LeReader header(header_, header_have_);
    const std::uint8_t options = header.U8(2);
    const std::uint32_t runs = (options & 8) ? header.U16(3) : 0;
    const std::uint32_t phonetic = (options & 4) ? header.U32((options & 8) ? 5 : 3) : 0;
    header_have_ = 0;
    characters_left_ = header.U16(0);
    wide_ = (options & 1) != 0;
    trailer_left_ = 4ull * runs + phonetic;
    string_start_ = owner_.strings_used_;
    in_string_ = true;
    part_ = StringPart::Characters;
    if (characters_left_ == 0) EndString();
  }

  std::size_t ReadCharacters(std::span<const std::uint8_t> bytes) {
    const std::size_t width = wide_ ? 2 : 1;
    const std::size_t count = std::min<std::size_t>(characters_left_, bytes.size() / width);
    char* out = Room(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(bytes[i * width]);
    owner_.strings_used_ += count;
    characters_left_ -= static_cast<std::uint32_t>(count);
    if (characters_left_ == 0) {
      EndString();
      return count * width;
    }
    // Only half a character left in this record: it cannot be completed.
    return bytes.size();
  }

  void EndString() {
    *Room(1) = '\0';
    ++owner_.strings_used_;
    owner_.string_starts_.push_back(static_cast<std::uint32_t>(string_start_));
    in_string_ = false;
    part_ = trailer_left_ ? StringPart::Trailer : StringPart::Header;
  }

  // A record other than CONTINUE ends the table; a string cut short keeps
  // what was read, so the indexes of the strings after it stay right.
  void EndStrings() {
    if (in_string_) EndString();
    in_strings_ = false;
  }

  // Room for `count` more bytes in the string table, which grows in steps
  // of 16 KiB (at least doubling, so a large table is not copied often).
  char* Room(std::size_t count) {
    std::vector<char>& table = owner_.strings_;
    const std::size_t need = owner_.strings_used_ + count;
    if (need > table.size()) {
      const std::size_t steps = (need + kStringGrowth - 1) / kStringGrowth;
      table.resize(std::max(steps * kStringGrowth, table.size() * 2));
    }
    return table.data() + owner_.strings_used_;
  }

  SpreadsheetReader& owner_;
  std::span<const std::uint8_t> data_;
  PreviewGrid& grid_;
  bool in_sheet_ = false;
  std::size_t last_row_ = 0;
  std::size_t cells_ = 0;

  bool in_strings_ = false;
  bool in_string_ = false;
  StringPart part_ = StringPart::Header;
  std::uint8_t header_[9] = {};
  std::size_t header_have_ = 0;
  std::uint32_t characters_left_ = 0;
  bool wide_ = false;
  std::uint64_t trailer_left_ = 0;
  std::size_t string_start_ = 0;
};

PreviewKind SpreadsheetReader::Read(std::span<const std::uint8_t> data, std::uint32_t bytes_per_sector,
                                    PreviewGrid& grid) {
  grid.Clear();
  strings_used_ = 0;
  string_starts_.clear();
  const std::optional<std::size_t> first = FindFirstRecord(data, bytes_per_sector);
  if (!first) return PreviewKind::NotAvailable;
  Walk walk(*this, data, grid);
  walk.Run(*first);
  if (grid.columns.empty() || walk.Cells() == 0) {
    grid.Clear();
    return PreviewKind::SpreadsheetProtected;
  }
  return PreviewKind::SpreadsheetGrid;
}

}  // namespace qm
