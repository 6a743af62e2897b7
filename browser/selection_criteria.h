#pragma once
// The recovery settings' file selection: criteria on a found file's dates,
// size, condition and status that replace the check marks, so that the next
// recovery saves exactly the files that meet them. Unlike the filter, they
// hide nothing.
#include <cstdint>

#include "browser/record_criteria.h"
#include "scan/result_store.h"

namespace qm {

// The ticked criteria.
inline constexpr std::uint32_t kSelectDateRange = 0x1;
inline constexpr std::uint32_t kSelectSize = 0x2;
inline constexpr std::uint32_t kSelectActive = 0x4;
inline constexpr std::uint32_t kSelectDeleted = 0x8;
inline constexpr std::uint32_t kSelectExcellent = 0x10;
inline constexpr std::uint32_t kSelectModerate = 0x20;
inline constexpr std::uint32_t kSelectPoor = 0x40;
inline constexpr std::uint32_t kSelectAllConditions = 0x80;

struct SelectionCriteria {
  std::uint32_t flags = 0;
  int date_field = kFilterModified;
  // FILETIMEs, both ends included; used with kSelectDateRange.
  std::int64_t from_date = 0;
  std::int64_t to_date = 0;
  // Kilobytes (1024 bytes), both ends included; used with kSelectSize, and
  // only when both are set (-1: the field held no number).
  std::int64_t min_size_kb = -1;
  std::int64_t max_size_kb = -1;
};

// Whether the record meets every ticked criterion: the chosen time within
// the dates, the size within the range, its condition among the ticked ones
// (any with All; a file of unknown condition meets only All) and its status
// among the ticked ones. A criterion with none of its boxes ticked is not
// applied; with no criterion ticked at all no file meets them.
bool MeetsSelectionCriteria(const SelectionCriteria& criteria, const FoundFile& record);

// Every record of the store is checked when it meets the criteria and
// unchecked otherwise; the marks an earlier recovery left (saved, failed,
// renamed, skip) are cleared on all of them.
void ApplySelectionCriteria(const SelectionCriteria& criteria, ResultStore& store);

}  // namespace qm
