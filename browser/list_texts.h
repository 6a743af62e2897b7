#pragma once
// What one row of the result list shows in its report layout: the twelve
// column texts, the row's background and the picture of its check box. The
// desktop program draws them; the rules live here so they can be tested
// without a window.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "scan/result_store.h"

namespace qm {

enum ListColumn : int {
  kCheckColumn = 0,
  kNameColumn,
  kTypeColumn,
  kConditionColumn,
  kFolderColumn,
  kStatusColumn,
  kSizeColumn,
  kModifiedColumn,
  kCreatedColumn,
  kAccessedColumn,
  kStartSectorColumn,
  kCommentColumn,
};
inline constexpr int kListColumnCount = 12;

// "", "File Name", "File Type", ... "Comment".
const std::array<std::string_view, kListColumnCount>& ListHeaders();

// What the list knows about the program's state when it words a row.
struct ListContext {
  // A scan runs: unknown conditions read "Checking", and the extent table
  // (which the scan worker grows) is not read.
  bool scan_running = false;
  // A scan or another disk operation (image decompression) runs: the
  // overlap comments are not final and read "N/A".
  bool operation_running = false;
  // Learned by the scan; scales extent starts still counted in clusters.
  // 0 or below: not known.
  std::int64_t sectors_per_cluster = 0;

  bool operator==(const ListContext&) const = default;
};

// The text of one cell; "" for the check column, which shows a picture.
std::string ListCellText(const ResultStore& store, const FoundFile& record, int column,
                         const ListContext& context);

// "Save Failed", "Renamed", "Recovered" (either with " - Damaged"), "Active"
// or "Deleted".
std::string_view ListStatusText(const FoundFile& record);
// "%0.0f Bytes", "%0.2f KB", "%0.2f MB" or "%0.2f GB" with steps of 1024.
std::string ListSizeText(std::int64_t size);
// "05 Mar 2012 - 09:04", or "Unknown" for 0 and for values that are no date.
std::string ListDateText(FileTime time);
// The sector shown in the Start Sector column: the low half of the start
// field (made positive when the high half is negative) for a file without
// an extent, else the first extent's sector, as a 32-bit number made
// positive. While a scan runs the extent table is not read and every file
// shows its start field.
std::int64_t ListStartSector(const ResultStore& store, const FoundFile& record,
                             const ListContext& context);

// The background of a row. Rows count from 0; odd and even rows of the
// plain kinds alternate in shade.
enum class RowColour {
  Renamed,
  SaveFailed,
  Highlighted,
  SavedOdd,
  SavedEven,
  ActiveOdd,
  ActiveEven,
  DeletedOdd,
  DeletedEven,
};
RowColour RowBackground(const FoundFile& record, std::uint32_t row, bool highlighted);

struct Rgb {
  std::uint8_t red, green, blue;
};
Rgb RowColourRgb(RowColour colour);

// The picture drawn in the check column.
enum class CheckPicture { Unticked, Ticked, SaveFailed, Skip, Saved };
CheckPicture CheckPictureOf(const FoundFile& record);

}  // namespace qm
