#include "browser/list_texts.h"

#include <cstdio>
#include <optional>

#include "browser/record_texts.h"
#include "common/text.h"

namespace qm {

// The entries follow the order of ListColumn, so a new column needs a place here and a larger
// kListColumnCount. The array is static, which keeps the returned reference valid.
const std::array<std::string_view, kListColumnCount>& ListHeaders() {
  static constexpr std::array<std::string_view, kListColumnCount> kHeaders = {
      "",       "File Name", "File Type",     "Condition",     "Folder",       "Status",
      "Size",   "Modified",  "Creation Date", "Accessed Date", "Start Sector", "Comment"};
  return kHeaders;
}

// The failed save is tested first and hides whatever RecoveryStatusWord would say.
std::string_view ListStatusText(const FoundFile& record) {
  if (LoadMark(record.save_failed) != 0) return "Save Failed";
  return RecoveryStatusWord(record);
}

std::string ListSizeText(std::int64_t size) { return FormatSize(static_cast<double>(size)); }

std::string ListDateText(FileTime time) {
  if (time == 0) return "Unknown";
  const std::optional<CalendarTime> t = ToCalendar(time);
  if (!t || t->day < 1 || t->day > 32 || t->month < 1 || t->month > 12) return "Unknown";
  return DateMinuteText(*t);
}

std::int64_t ListStartSector(const ResultStore& store, const FoundFile& record,
                             const ListContext& context) {
  const std::uint64_t start = record.start;
  const std::optional<std::uint64_t> sector =
      context.scan_running ? std::nullopt
                           : FirstExtentSector(store, record, context.sectors_per_cluster);
  std::int64_t value;
  if (sector) {
    // Only the low 32 bits are kept, read as signed: sector 4294967290 becomes -6 and is shown as
    // 6. Negating in 64 bits also gives the lowest 32-bit value a positive counterpart.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(*sector));
    if (value < 0) value = -value;
  } else {
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(start));
    // The sign of the high half decides here, not that of `value`: a start field holding -5 has
    // both halves negative and is shown as 5.
    if (static_cast<std::int32_t>(static_cast<std::uint32_t>(start >> 32)) < 0) value = -value;
  }
  return value;
}

// The check column has no case of its own and gets its empty text from the default, as do column
// numbers out of range.
std::string ListCellText(const ResultStore& store, const FoundFile& record, int column,
                         const ListContext& context) {
  switch (column) {
    case kNameColumn:
      return store.Text(record.name);
    case kTypeColumn:
      return store.Text(record.type_description);
    case kConditionColumn:
      return std::string(ConditionWord(record, context.scan_running));
    case kFolderColumn:
      // Linux sources have no drive letter to put before the path.
      return store.PathText(record);
    case kStatusColumn:
      return std::string(ListStatusText(record));
    case kSizeColumn:
      return ListSizeText(record.size);
    case kModifiedColumn:
      return ListDateText(record.modified);
    case kCreatedColumn:
      return ListDateText(record.created);
    case kAccessedColumn:
      return ListDateText(record.accessed);
    case kStartSectorColumn:
      return std::to_string(ListStartSector(store, record, context));
    case kCommentColumn:
      if (context.scan_running || context.operation_running) return "N/A";
      return OverlapComment(store, record);
    default:
      return {};
  }
}

// The first match wins, so a highlighted row whose save failed keeps the failure colour. The saved
// shades also need the check mark: unticking a saved file returns its row to the active or deleted
// shade.
RowColour RowBackground(const FoundFile& record, std::uint32_t row, bool highlighted) {
  if (LoadMark(record.renamed) != 0) return RowColour::Renamed;
  if (LoadMark(record.save_failed) != 0) return RowColour::SaveFailed;
  if (highlighted) return RowColour::Highlighted;
  const bool odd = row % 2 != 0;
  if (LoadMark(record.saved) != 0 && LoadMark(record.checked) != 0)
    return odd ? RowColour::SavedOdd : RowColour::SavedEven;
  if (record.active != 0) return odd ? RowColour::ActiveOdd : RowColour::ActiveEven;
  return odd ? RowColour::DeletedOdd : RowColour::DeletedEven;
}

// Leaving out a default lets compilers warn about a RowColour without a case; the white after the
// switch covers values outside the enumeration.
Rgb RowColourRgb(RowColour colour) {
  switch (colour) {
    case RowColour::Renamed:
      return {139, 218, 61};
    case RowColour::SaveFailed:
      return {255, 159, 159};
    case RowColour::Highlighted:
      return {200, 200, 250};
    case RowColour::SavedOdd:
      return {240, 255, 240};
    case RowColour::SavedEven:
      return {230, 255, 230};
    case RowColour::ActiveOdd:
      return {255, 255, 203};
    case RowColour::ActiveEven:
      return {255, 255, 235};
    case RowColour::DeletedOdd:
      return {240, 240, 255};
    case RowColour::DeletedEven:
      return {230, 230, 255};
  }
  return {255, 255, 255};
}

// An unticked box hides the other marks. On a ticked one a failed save outranks skip, and skip
// outranks saved.
CheckPicture CheckPictureOf(const FoundFile& record) {
  if (LoadMark(record.checked) == 0) return CheckPicture::Unticked;
  if (LoadMark(record.save_failed) != 0) return CheckPicture::SaveFailed;
  if (LoadMark(record.skip) != 0) return CheckPicture::Skip;
  if (LoadMark(record.saved) != 0) return CheckPicture::Saved;
  return CheckPicture::Ticked;
}

}  // namespace qm
