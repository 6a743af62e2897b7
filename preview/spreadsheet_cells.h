#pragma once
// The cells of an Excel workbook's first worksheet for the preview grid,
// read from its BIFF records: the shared strings (SST and its CONTINUE
// records), string cells (LABELSST) and small number cells (RK).
#include <cstdint>
#include <span>
#include <vector>

#include "preview/preview_grid.h"
#include "preview/preview_kind.h"

namespace qm {

class SpreadsheetReader {
 public:
  // Fills `grid` with the first worksheet's cells: SpreadsheetGrid, or
  // NotAvailable (no record found) and SpreadsheetProtected (no cell shown),
  // both with the grid cleared. `bytes_per_sector` is where the records may
  // start when they are not at offset 0 (the workbook stream of a compound
  // file starts on a sector).
  PreviewKind Read(std::span<const std::uint8_t> data, std::uint32_t bytes_per_sector, PreviewGrid& grid);

 private:
  class Walk;

  // The shared strings, each NUL-terminated, and where each starts. Kept
  // from one call to the next so repeated previews reuse the memory.
  std::vector<char> strings_;
  std::size_t strings_used_ = 0;
  std::vector<std::uint32_t> string_starts_;
};

}  // namespace qm
