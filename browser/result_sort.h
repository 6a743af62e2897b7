#pragma once
// The orders of the result list's columns. A click on a column header sorts
// the shown rows by that column; a second click on the same column reverses
// them. Rows are store indexes: sorting moves the indexes, never the records.
#include <cstdint>
#include <string_view>
#include <vector>

#include "browser/list_texts.h"
#include "scan/result_store.h"

namespace qm {

// Natural order of file names: letters A-Z compare as lower case, other
// bytes as signed values, and where both names hold a run of digits the
// runs compare by their numbers (at most 20 digits at a time, counted in 32
// bits), so "file9" sorts before "file10". A name that ends first sorts
// first. Runs with the same number but different leading zeros are equal.
int CompareNaturalNames(std::string_view a, std::string_view b);

// The column's order of two records: negative, zero or positive.
//   0  check marks: skip first, then save failed, then saved, then checked,
//      then unchecked (two files with the same first mark are equal)
//   1  natural name order, a file without a name first
//   2  type descriptions, 4 folder paths: CompareText
//   3  condition as a signed byte
//   5  not renamed before renamed, then not saved before saved, then
//      active before deleted
//   6  size; 7, 8, 9 modified, created, accessed time: signed 64-bit
//   10 StartSectorSortKey
//   11 overlap count
int CompareRecords(const ResultStore& store, const FoundFile& a, const FoundFile& b, int column,
                   const ListContext& context);

// The start field as a signed 64-bit number for a file without an extent;
// else the sector the Start Sector column shows.
std::int64_t StartSectorSortKey(const ResultStore& store, const FoundFile& record,
                                const ListContext& context);

enum class SortDirection { Ascending, Reversed };

// Sorts the rows (store indexes below the store's count) by the column.
// Rows that compare equal keep their order; Reversed is the ascending order
// turned around, as a second click on the column gives.
void SortRows(const ResultStore& store, std::vector<std::uint32_t>& rows, int column,
              SortDirection direction, const ListContext& context);

}  // namespace qm
