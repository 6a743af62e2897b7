/*
 * Keeps the marks that decide what a recovery saves, and sums them up for the shown rows.
 * SetChecked changes a record's marks together; the other functions only read them. CountSelection
 * and ShownSelectionState limit `shown` to the store's count, while AllChecked and AnyChecked work
 * on a given list of indexes.
 */
#include "browser/selection.h"

#include <algorithm>

#include "common/text.h"

namespace qm {

void SetChecked(FoundFile& record, bool checked) {
  StoreMark(record.checked, checked ? 1 : 0);
  StoreMark(record.saved, 0);
  StoreMark(record.save_failed, 0);
  StoreMark(record.renamed, 0);
  // Skip survives checking, so a skipped file that is checked again still stays out of
  // CountSelection's files.
  if (!checked) StoreMark(record.skip, 0);
}

SelectionCount CountSelection(const ResultStore& store, std::uint32_t shown) {
  SelectionCount count;
  const std::uint32_t end = std::min(shown, store.Count());
  for (std::uint32_t i = 0; i < end; ++i) {
    const FoundFile& record = store.Record(i);
    const bool skip = LoadMark(record.skip) != 0;
    // Counted before the checked test, so an unchecked file marked to skip adds to both skipped
    // and unchecked.
    if (skip) ++count.skipped;
    if (LoadMark(record.checked) == 0) {
      ++count.unchecked;
      continue;
    }
    if (skip || LoadMark(record.saved) != 0 || LoadMark(record.save_failed) != 0) continue;
    ++count.files;
    const std::int64_t size = record.size;
    // A negative size counts as 0; cast directly, it would wrap to a huge unsigned number.
    count.bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
  }
  return count;
}

std::string SelectionStatusText(const SelectionCount& count) {
  return std::to_string(count.files) + (count.files == 1 ? " File " : " Files ") +
         FormatSize(static_cast<double>(count.bytes)) + " Selected";
}

SelectionState ShownSelectionState(const ResultStore& store, std::uint32_t shown) {
  const std::uint32_t end = std::min(shown, store.Count());
  std::uint32_t checked = 0;
  for (std::uint32_t i = 0; i < end; ++i) checked += LoadMark(store.Record(i).checked) != 0 ? 1 : 0;
  if (end > 0 && checked == end) return SelectionState::All;
  if (end > 0 && checked == 0) return SelectionState::None;
  return SelectionState::Partial;
}

bool AllChecked(const ResultStore& store, std::span<const std::uint32_t> indexes) {
  // all_of is true for an empty range, hence the separate test.
  return !indexes.empty() && std::all_of(indexes.begin(), indexes.end(), [&](std::uint32_t i) {
    return LoadMark(store.Record(i).checked) != 0;
  });
}

bool AnyChecked(const ResultStore& store, std::span<const std::uint32_t> indexes) {
  return std::any_of(indexes.begin(), indexes.end(),
                     [&](std::uint32_t i) { return LoadMark(store.Record(i).checked) != 0; });
}

}  // namespace qm
