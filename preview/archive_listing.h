#pragma once
// Member lists of ZIP and CAB archives for the preview grid, read from the
// archive's first bytes: the local headers of a ZIP file and the file
// entries of a cabinet, as far as the data reaches.
#include <cstdint>
#include <span>
#include <string>

#include "preview/preview_grid.h"
#include "preview/preview_kind.h"

namespace qm {

// Columns "File Name", "Modified", "Original Size", "Compressed Size", each
// (pane_width − 30) ÷ 4 wide. ZipListing when the data starts with a local
// file header, else NotAvailable with the grid cleared. "Modified" is hidden
// (width 0) when every entry carries a date at the very start of 1980, as
// archivers that store no dates write.
PreviewKind ZipListing(std::span<const std::uint8_t> data, int pane_width, PreviewGrid& grid);

// The same columns for a cabinet ("MSCF"); the compressed size of a member
// is not known from its entry and reads "Unavailable". NotAvailable with the
// grid cleared for other data.
PreviewKind CabListing(std::span<const std::uint8_t> data, int pane_width, PreviewGrid& grid);

// An MS-DOS date and time as "4 Mar 2021 - 05:06".
std::string DosDateTimeText(std::uint16_t date, std::uint16_t time);

// Shared by both listings: the four columns, with the "Modified" one shown
// or hidden.
void SetArchiveColumns(int pane_width, bool show_modified, PreviewGrid& grid);

}  // namespace qm
