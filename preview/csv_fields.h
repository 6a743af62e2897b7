#pragma once
// The cells of a CSV file for the preview grid. Fields are split at commas
// and line ends only (quotes are not understood), and empty fields are
// dropped: the grid shows what the file holds, not an exact table.
#include <cstdint>
#include <span>

#include "preview/preview_grid.h"

namespace qm {

// Fills `grid` (cleared first) with the fields of `data`: columns "A", "B", …
// at most 31 of them, at most 100 rows, each field cut at 48 characters; a
// NUL ends the data. The columns share `pane_width` between them, at most six
// in view.
void ReadCsvGrid(std::span<const std::uint8_t> data, int pane_width, PreviewGrid& grid);

}  // namespace qm
