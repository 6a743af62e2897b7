#include "browser/result_sort.h"

#include <algorithm>

#include "browser/record_texts.h"
#include "common/text.h"

namespace qm {
namespace {

constexpr std::size_t kMaxNumberDigits = 20;

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr signed char Folded(char c) {
  return static_cast<signed char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// Reads up to kMaxNumberDigits digits from `at`; the value wraps at 32 bits.
std::size_t ReadNumber(std::string_view text, std::size_t at, std::uint32_t& value) {
  std::size_t digits = 0;
  value = 0;
  while (at + digits < text.size() && digits < kMaxNumberDigits && IsDigit(text[at + digits])) {
    value = value * 10u + static_cast<std::uint32_t>(text[at + digits] - '0');
    ++digits;
  }
  return digits;
}

int Sign(std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Column 0: the first mark a file has, in the order skip, save failed,
// saved, checked; unmarked files last.
std::int64_t CheckKey(const FoundFile& record) {
  if (LoadMark(record.skip) != 0) return 0;
  if (LoadMark(record.save_failed) != 0) return 1;
  if (LoadMark(record.saved) != 0) return 2;
  if (LoadMark(record.checked) != 0) return 3;
  return 4;
}

// Column 5: renamed files last, then saved ones, then deleted ones.
std::int64_t StatusKey(const FoundFile& record) {
  return (LoadMark(record.renamed) != 0 ? 4 : 0) + (LoadMark(record.saved) != 0 ? 2 : 0) +
         (record.active != 0 ? 0 : 1);
}

bool IsNumberColumn(int column) {
  return column != kNameColumn && column != kTypeColumn && column != kFolderColumn;
}

std::int64_t NumberKey(const ResultStore& store, const FoundFile& record, int column,
                       const ListContext& context) {
  switch (column) {
    case kCheckColumn:
      return CheckKey(record);
    case kConditionColumn:
      return static_cast<std::int8_t>(record.condition);
    case kStatusColumn:
      return StatusKey(record);
    case kSizeColumn:
      return record.size;
    case kModifiedColumn:
      return static_cast<std::int64_t>(record.modified);
    case kCreatedColumn:
      return static_cast<std::int64_t>(record.created);
    case kAccessedColumn:
      return static_cast<std::int64_t>(record.accessed);
    case kStartSectorColumn:
      return StartSectorSortKey(store, record, context);
    case kCommentColumn:
      return record.overlap_count;
    default:
      return 0;
  }
}

std::string_view TextOf(const ResultStore& store, TextRef ref) { return store.Text(ref); }

std::string_view ColumnText(const ResultStore& store, const FoundFile& record, int column) {
  return column == kTypeColumn ? TextOf(store, record.type_description) : store.PathText(record);
}

// Text keys. A text is cut into pieces of seven bytes, each made into one
// 64-bit number that orders like the text: letters A-Z folded, bytes turned
// from signed to unsigned order, zeros after the end, and in the lowest byte
// how many of the seven are the text's own (so a text that ends sorts before
// one that goes on with a byte that maps to zero). Rows are sorted by their
// first piece, then every run of rows whose pieces are equal and go on is
// sorted by the next piece, and so on: each text is read once per piece
// instead of once per comparison.
constexpr std::size_t kPieceBytes = 7;

constexpr std::uint8_t MapByte(char c) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(Folded(c)) ^ 0x80u);
}

// A digit run in a name's key: a byte that orders against other characters
// as any digit does, then the number's four bytes, high first.
constexpr std::uint8_t kNumberMark = MapByte('0');

// The name as a byte string whose plain order is the natural name order.
void AppendNaturalKey(std::string_view name, std::vector<std::uint8_t>& out) {
  for (std::size_t i = 0; i < name.size();) {
    if (!IsDigit(name[i])) {
      out.push_back(MapByte(name[i]));
      ++i;
      continue;
    }
    std::uint32_t value = 0;
    i += ReadNumber(name, i, value);
    out.push_back(kNumberMark);
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

struct NumberEntry {
  std::int64_t key;
  std::uint32_t order;  // position before the sort: equal keys keep it
  std::uint32_t row;
};

struct TextEntry {
  std::uint64_t piece;
  std::uint32_t order;
  std::uint32_t row;
  const char* text;  // mapped bytes when the key was built, else the text itself
  std::uint32_t length;
  bool missing;  // a file without a name: before all others
};

std::uint64_t Piece(const TextEntry& entry, std::size_t depth, bool mapped) {
  std::uint64_t piece = 0;
  std::size_t own = 0;
  const std::size_t at = depth * kPieceBytes;
  for (std::size_t k = 0; k < kPieceBytes; ++k) {
    piece <<= 8;
    if (at + k < entry.length) {
      const char c = entry.text[at + k];
      piece |= mapped ? static_cast<std::uint8_t>(c) : MapByte(c);
      ++own;
    }
  }
  return piece << 8 | own;
}

bool PieceOrder(const TextEntry& a, const TextEntry& b) {
  if (a.missing != b.missing) return a.missing;
  return a.piece != b.piece ? a.piece < b.piece : a.order < b.order;
}

// Sorts the entries by their texts from piece `depth` on; the pieces before
// are equal. Equal texts keep their order.
void SortByPieces(std::vector<TextEntry>::iterator begin, std::vector<TextEntry>::iterator end,
                  std::size_t depth, bool mapped) {
  for (;;) {
    for (auto it = begin; it != end; ++it) it->piece = Piece(*it, depth, mapped);
    // Shared folder names make whole runs agree on a piece: no sort then.
    const bool same = std::all_of(begin, end, [&](const TextEntry& e) {
      return e.piece == begin->piece && e.missing == begin->missing;
    });
    if (!same) break;
    if ((begin->piece & 0xFF) < kPieceBytes || begin->missing) return;  // all ended: equal
    ++depth;
  }
  std::sort(begin, end, PieceOrder);
  for (auto run = begin; run != end;) {
    auto next = run + 1;
    while (next != end && next->piece == run->piece && next->missing == run->missing) ++next;
    if (next - run > 1 && !run->missing && (run->piece & 0xFF) == kPieceBytes)
      SortByPieces(run, next, depth + 1, mapped);
    run = next;
  }
}

void SortByNumber(const ResultStore& store, std::vector<std::uint32_t>& rows, int column,
                  const ListContext& context) {
  std::vector<NumberEntry> entries(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    entries[i] = {NumberKey(store, store.Record(rows[i]), column, context),
                  static_cast<std::uint32_t>(i), rows[i]};
  std::sort(entries.begin(), entries.end(), [](const NumberEntry& a, const NumberEntry& b) {
    return a.key != b.key ? a.key < b.key : a.order < b.order;
  });
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = entries[i].row;
}

void SortByText(const ResultStore& store, std::vector<std::uint32_t>& rows, int column) {
  const bool natural = column == kNameColumn;
  std::vector<TextEntry> entries(rows.size());
  std::vector<std::uint8_t> keys;
  std::vector<std::size_t> key_starts;
  if (natural) {
    keys.reserve(rows.size() * 16);
    key_starts.reserve(rows.size() + 1);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FoundFile& record = store.Record(rows[i]);
    TextEntry& entry = entries[i];
    entry.order = static_cast<std::uint32_t>(i);
    entry.row = rows[i];
    if (natural) {
      const TextRef name = record.name;
      entry.missing = name == kNoText;
      key_starts.push_back(keys.size());
      AppendNaturalKey(TextOf(store, name), keys);
    } else {
      const std::string_view text = ColumnText(store, record, column);
      entry.missing = false;
      entry.text = text.data();
      entry.length = static_cast<std::uint32_t>(text.size());
    }
  }
  if (natural) {
    // The key buffer has stopped growing: point the entries into it.
    key_starts.push_back(keys.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entries[i].text = reinterpret_cast<const char*>(keys.data()) + key_starts[i];
      entries[i].length = static_cast<std::uint32_t>(key_starts[i + 1] - key_starts[i]);
    }
  }
  if (!entries.empty()) SortByPieces(entries.begin(), entries.end(), 0, natural);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = entries[i].row;
}

}  // namespace

int CompareNaturalNames(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    const bool a_ended = i >= a.size(), b_ended = j >= b.size();
    if (a_ended || b_ended) return a_ended == b_ended ? 0 : (a_ended ? -1 : 1);
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::uint32_t x = 0, y = 0;
      i += ReadNumber(a, i, x);
      j += ReadNumber(b, j, y);
      if (x != y) return x < y ? -1 : 1;
      continue;
    }
    const signed char x = Folded(a[i]), y = Folded(b[j]);
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
}

std::int64_t StartSectorSortKey(const ResultStore& store, const FoundFile& record,
                                const ListContext& context) {
  const bool has_extent =
      !context.scan_running && FirstExtentSector(store, record, context.sectors_per_cluster);
  if (!has_extent) return static_cast<std::int64_t>(record.start);
  return ListStartSector(store, record, context);
}

int CompareRecords(const ResultStore& store, const FoundFile& a, const FoundFile& b, int column,
                   const ListContext& context) {
  switch (column) {
    case kNameColumn: {
      const TextRef x = a.name, y = b.name;
      if ((x == kNoText) != (y == kNoText)) return x == kNoText ? -1 : 1;
      return CompareNaturalNames(TextOf(store, x), TextOf(store, y));
    }
    case kTypeColumn:
    case kFolderColumn:
      return CompareText(ColumnText(store, a, column), ColumnText(store, b, column));
    default:
      return Sign(NumberKey(store, a, column, context), NumberKey(store, b, column, context));
  }
}

void SortRows(const ResultStore& store, std::vector<std::uint32_t>& rows, int column,
              SortDirection direction, const ListContext& context) {
  if (column < 0 || column >= kListColumnCount) return;
  if (IsNumberColumn(column))
    SortByNumber(store, rows, column, context);
  else
    SortByText(store, rows, column);
  if (direction == SortDirection::Reversed) std::reverse(rows.begin(), rows.end());
}

}  // namespace qm
