#pragma once
// The result list's selection model. "Checked" files are the ones a
// recovery saves. Checking a file forgets that an earlier recovery saved it,
// failed on it or renamed it; unchecking also forgets that the recovery was
// told to skip it. The counts below cover the shown files: the first
// `shown` records of the store (those passing the filter while one is on).
#include <cstdint>
#include <span>
#include <string>

#include "scan/result_store.h"

namespace qm {

// Sets or clears the checked mark with the marks that go with it.
void SetChecked(FoundFile& record, bool checked);

// What a recovery would save now.
struct SelectionCount {
  std::uint32_t files = 0;    // checked and not saved, skipped or failed
  std::uint64_t bytes = 0;    // their sizes
  std::uint32_t skipped = 0;  // marked to skip
  std::uint32_t unchecked = 0;
};
SelectionCount CountSelection(const ResultStore& store, std::uint32_t shown);

// The status line: "%i File(s) %0.0f Bytes Selected", "... %0.2f KB
// Selected" and so on, one file singular, any other count plural.
std::string SelectionStatusText(const SelectionCount& count);

enum class SelectionState : int { Partial = 0, All = 1, None = 2 };
// All when every shown file is checked, None when none is, else Partial (an
// empty list is Partial).
SelectionState ShownSelectionState(const ResultStore& store, std::uint32_t shown);

// Whether every / any of the given store records is checked (false for an
// empty list).
bool AllChecked(const ResultStore& store, std::span<const std::uint32_t> indexes);
bool AnyChecked(const ResultStore& store, std::span<const std::uint32_t> indexes);

}  // namespace qm
