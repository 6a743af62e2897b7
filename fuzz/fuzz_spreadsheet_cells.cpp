// Arbitrary bytes as the data of an Excel workbook: the record walk, the
// shared strings across CONTINUE records and the grid limits must stay
// inside the data and end. One reader serves every input, as it serves
// every preview, so its string table is reused. The first byte picks the
// sector size.
#include <cstddef>
#include <cstdint>
#include <span>

#include "preview/spreadsheet_cells.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::uint32_t kSectors[] = {512, 4096, 0, 1, 2, 64};
  static qm::SpreadsheetReader reader;
  static qm::PreviewGrid grid;
  const qm::PreviewKind kind = reader.Read(std::span(data + 1, size - 1), kSectors[data[0] % 6], grid);
  // The walk stops once the grid passes its limits.
  if (grid.columns.size() > 26 || grid.rows.size() > 501) __builtin_trap();
  if ((kind == qm::PreviewKind::SpreadsheetGrid) == grid.Empty()) __builtin_trap();
  return 0;
}
