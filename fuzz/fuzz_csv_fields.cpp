// Arbitrary bytes as a CSV file: the field reader must stay inside the data,
// end, and keep to its column and row limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "preview/csv_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qm::PreviewGrid grid;
  qm::ReadCsvGrid(std::span(data, size), 640, grid);
  if (grid.columns.size() > 31 || grid.rows.size() > 100) std::abort();
  for (const auto& row : grid.rows)
    if (row.size() > grid.columns.size()) std::abort();
  return 0;
}
