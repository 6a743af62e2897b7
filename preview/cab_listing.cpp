#include <algorithm>
#include <string>

#include "common/le_reader.h"
#include "preview/archive_listing.h"

namespace qm {
namespace {

// CFHEADER: "MSCF", then at 16 the offset of the first CFFILE entry and at
// 28 the number of them. CFFILE: size at 0, date at 10, time at 12 and the
// NUL-terminated name at 16.
constexpr std::size_t kFirstFileOffset = 16;
constexpr std::size_t kFileCountOffset = 28;
constexpr std::size_t kNameOffset = 16;
// An entry is read only while more than this many bytes of data follow it.
constexpr std::size_t kEntryMinimum = 18;

}  // namespace

PreviewKind CabListing(std::span<const std::uint8_t> data, int pane_width, PreviewGrid& grid) {
  grid.Clear();
  LeReader reader(data);
  static constexpr std::uint8_t kMagic[] = {'M', 'S', 'C', 'F'};
  if (data.size() < 4 || !std::equal(std::begin(kMagic), std::end(kMagic), data.begin()))
    return PreviewKind::NotAvailable;
  std::size_t entry = reader.U32(kFirstFileOffset);
  std::uint32_t files_left = reader.U16(kFileCountOffset);
  for (; files_left > 0 && entry < data.size() && data.size() - entry > kEntryMinimum; --files_left) {
    const std::size_t name_begin = entry + kNameOffset;
    const auto name_end = std::find(data.begin() + static_cast<std::ptrdiff_t>(name_begin), data.end(), std::uint8_t{0});
    const std::string name(data.begin() + static_cast<std::ptrdiff_t>(name_begin), name_end);
    // Only names that start like a file name: anything else is a damaged or
    // misplaced entry.
    if (!name.empty() && name[0] >= '0' && name[0] <= 'z') {
      grid.rows.push_back({name, DosDateTimeText(reader.U16(entry + 10), reader.U16(entry + 12)),
                           std::to_string(static_cast<std::int32_t>(reader.U32(entry))), "Unavailable"});
    }
    entry = static_cast<std::size_t>(name_end - data.begin()) + 1;
  }
  SetArchiveColumns(pane_width, true, grid);
  return PreviewKind::CabListing;
}

}  // namespace qm
