/*
 * Checks files by rule instead of by hand. ApplySelectionCriteria runs each record of the store,
 * shown or not, through MeetsSelectionCriteria and sets its marks from the answer. Groups of boxes
 * that are in use must all be met; within the condition or status group, one matching box is
 * enough.
 */
#include "browser/selection_criteria.h"

#include "browser/selection.h"

namespace qm {
namespace {

constexpr std::uint32_t kConditionBoxes = kSelectExcellent | kSelectModerate | kSelectPoor | kSelectAllConditions;
constexpr std::uint32_t kStatusBoxes = kSelectActive | kSelectDeleted;

bool ConditionMeets(std::uint32_t flags, std::uint8_t condition) {
  if ((flags & kSelectAllConditions) != 0) return true;
  switch (condition) {
    case kConditionExcellent:
      return (flags & kSelectExcellent) != 0;
    case kConditionModerate:
      return (flags & kSelectModerate) != 0;
    case kConditionPoor:
      return (flags & kSelectPoor) != 0;
    // A condition outside the three named ones passes only through the all-conditions box above.
    default:
      return false;
  }
}

}  // namespace

bool MeetsSelectionCriteria(const SelectionCriteria& criteria, const FoundFile& record) {
  std::uint32_t flags = criteria.flags;
  // A size range without two numbers is no criterion.
  if (criteria.min_size_kb < 0 || criteria.max_size_kb < 0) flags &= ~kSelectSize;
  // With no criterion left nothing matches, so applying empty criteria unchecks every file.
  if ((flags & (kSelectDateRange | kSelectSize | kConditionBoxes | kStatusBoxes)) == 0) return false;
  if ((flags & kSelectDateRange) != 0) {
    const std::int64_t time = ChosenTime(record, criteria.date_field);
    if (time < criteria.from_date || time > criteria.to_date) return false;
  }
  if ((flags & kSelectSize) != 0) {
    const std::int64_t size = record.size;
    // Both bounds are inclusive: 1 to 2 KB accepts 1024 through 2048 bytes and refuses 2049.
    if (size < KilobytesToBytes(criteria.min_size_kb) || size > KilobytesToBytes(criteria.max_size_kb)) return false;
  }
  if ((flags & kConditionBoxes) != 0 && !ConditionMeets(flags, record.condition)) return false;
  if ((flags & kStatusBoxes) != 0) {
    const bool active = record.active != 0;
    if (!((active && (flags & kSelectActive) != 0) || (!active && (flags & kSelectDeleted) != 0))) return false;
  }
  return true;
}

void ApplySelectionCriteria(const SelectionCriteria& criteria, ResultStore& store) {
  for (std::uint32_t i = 0; i < store.Count(); ++i) {
    FoundFile& record = store.MutableRecord(i);
    // SetChecked leaves skip alone when it checks a file, so an old skip mark has to be cleared
    // here.
    StoreMark(record.skip, 0);
    SetChecked(record, MeetsSelectionCriteria(criteria, record));
  }
}

}  // namespace qm
