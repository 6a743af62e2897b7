#include <algorithm>
#include <cstdio>
#include <string>

#include "common/le_reader.h"
#include "preview/archive_listing.h"

namespace qm {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;  // "PK\3\4"
constexpr std::size_t kLocalHeaderSize = 30;

// A date and time in the first minutes of 1 January 1980 (or thereabouts):
// the MS-DOS zero date of an archiver that wrote no real dates.
bool NearDosZeroDate(std::uint16_t date, std::uint16_t time) {
  const int year_offset = date >> 9;
  const int month = (date >> 5) & 0x0F;
  const int day = date & 0x1F;
  const int hour = time >> 11;
  const int minute = (time >> 5) & 0x3F;
  return year_offset == 0 && month <= 2 && day <= 1 && hour <= 1 && minute <= 1;
}

// Name bytes as far as the data holds them, up to a NUL if there is one.
std::string NameText(std::span<const std::uint8_t> data, std::size_t offset, std::size_t length) {
  if (offset >= data.size()) return {};
  length = std::min(length, data.size() - offset);
  const auto name = data.subspan(offset, length);
  const auto nul = std::find(name.begin(), name.end(), std::uint8_t{0});
  return std::string(name.begin(), nul);
}

}  // namespace

std::string DosDateTimeText(std::uint16_t date, std::uint16_t time) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int month = (date >> 5) & 0x0F;
  // Months 0 and 13 to 15 do not exist; a damaged entry may still hold them.
  const char* month_name = month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
  char text[48];
  std::snprintf(text, sizeof text, "%i %s %i - %.2i:%.2i", date & 0x1F, month_name, 1980 + (date >> 9), time >> 11,
                (time >> 5) & 0x3F);
  return text;
}

void SetArchiveColumns(int pane_width, bool show_modified, PreviewGrid& grid) {
  const int width = std::max(pane_width - 30, 0) / 4;
  grid.columns = {{"File Name", width}, {"Modified", show_modified ? width : 0}, {"Original Size", width},
                  {"Compressed Size", width}};
}

// The local headers follow one another, each with its name, extra field and
// compressed data; the walk reads them from the start as far as the data goes.
PreviewKind ZipListing(std::span<const std::uint8_t> data, int pane_width, PreviewGrid& grid) {
  grid.Clear();
  LeReader reader(data);
  if (reader.U32(0) != kLocalHeaderSignature || !reader.ok()) return PreviewKind::NotAvailable;
  bool any_date = false;
  std::uint64_t offset = 0;
  while (offset + kLocalHeaderSize <= data.size()) {
    const std::size_t at = static_cast<std::size_t>(offset);
    const std::uint32_t compressed = reader.U32(at + 18);
    const std::uint16_t name_length = reader.U16(at + 26);
    const std::uint16_t extra_length = reader.U16(at + 28);
    if (reader.U32(at) == kLocalHeaderSignature) {
      const std::uint16_t time = reader.U16(at + 10);
      const std::uint16_t date = reader.U16(at + 12);
      any_date = any_date || !NearDosZeroDate(date, time);
      grid.rows.push_back({NameText(data, at + kLocalHeaderSize, name_length), DosDateTimeText(date, time),
                           std::to_string(static_cast<std::int32_t>(reader.U32(at + 22))),
                           std::to_string(static_cast<std::int32_t>(compressed))});
    }
    offset += kLocalHeaderSize + name_length + extra_length + std::uint64_t{compressed};
  }
  SetArchiveColumns(pane_width, any_date, grid);
  return PreviewKind::ZipListing;
}

}  // namespace qm
