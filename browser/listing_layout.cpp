#include "browser/listing_layout.h"

#include <algorithm>
#include <cstdio>

#include "browser/record_texts.h"
#include "common/file_time.h"

namespace qm {
namespace {

// The shares add up to 90, which leaves room for a gap of one hundredth after each column: the
// last one starts at about 92 percent of the width and is clipped at 99.
constexpr std::array<int, kListingColumnCount> kColumnPercent = {10, 9, 5, 10, 7, 8,
                                                                 8,  8, 8, 9,  8};

// snprintf returns the length it wanted, which can exceed the buffer, or a negative number on
// error. Clamping yields at most 95 characters, or an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[96];
  const int length = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, static_cast<std::size_t>(std::clamp(length, 0, 95)));
}

std::string_view ConditionText(std::uint8_t condition) {
  switch (condition) {
    case kConditionPoor:
      return "Poor";
    case kConditionModerate:
      return "Moderate";
    case kConditionExcellent:
      return "Excellent";
    default:
      return "Unknown";
  }
}

}  // namespace

// With a width of 1000 and no offset the first column spans 0 to 90 and the second 110 to 190.
// Positions start at 0, without offset_x added. Margins wider than the page give a width of zero,
// not a negative one.
std::array<ListingColumn, kListingColumnCount> ListingColumns(const PrintPage& page) {
  const long long width = std::max(0LL, static_cast<long long>(page.width) - 2LL * page.offset_x);
  const long long gap = width / 100;
  std::array<ListingColumn, kListingColumnCount> columns{};
  long long left = 0;
  for (std::size_t i = 0; i < kListingColumnCount; ++i) {
    const long long share = width * kColumnPercent[i] / 100;
    columns[i].left = static_cast<int>(left);
    columns[i].clip_right = static_cast<int>(left + share - gap);
    left += share + gap;
  }
  return columns;
}

// A width of 4800 with an offset of 60 leaves 4560, which gives 19. The result is at least 1, even
// when the margins use up the page.
int ListingCharacterWidth(const PrintPage& page) {
  const long long across = static_cast<long long>(page.width) - 4LL * page.offset_x;
  return static_cast<int>(std::max(1LL, across / 240));
}

// A negative offset becomes 0 and a line height below 1 becomes 1, so the position moves down with
// each line.
PageFlow::PageFlow(const PrintPage& page, int line_height)
    : height_(page.height),
      offset_y_(std::max(0, page.offset_y)),
      line_height_(std::max(1, line_height)),
      position_(offset_y_) {}

// A page is left only once it holds a line, so a line too tall for the page is still placed
// instead of causing break after break.
PageFlow::Place PageFlow::Next() {
  Place place;
  if (lines_on_page_ > 0) {
    if (forced_break_) {
      ++page_;
      position_ = offset_y_;
      lines_on_page_ = 0;
      place.new_page = true;
    } else if (position_ + 2 * line_height_ + 2 * offset_y_ > height_) {
      ++page_;
      position_ = 2 * offset_y_;
      lines_on_page_ = 0;
      place.new_page = true;
    }
  }
  forced_break_ = false;
  position_ += line_height_;
  ++lines_on_page_;
  place.page = page_;
  place.top = static_cast<int>(std::min<long long>(position_, INT32_MAX));
  return place;
}

// The break is only noted and takes effect at the following Next, so one after the last line adds
// no empty page. Repeated calls merge into one break.
void PageFlow::BreakPage() {
  if (lines_on_page_ > 0) forced_break_ = true;
}

// The sum is made in 64 bits so that the largest file count cannot wrap. The head lines are
// counted even when there are no files.
int ListingPageCount(const PrintPage& page, int line_height, std::uint32_t files) {
  PageFlow flow(page, line_height);
  const std::uint64_t lines = std::uint64_t{files} + kListingHeadLines;
  for (std::uint64_t i = 0; i < lines; ++i) flow.Next();
  return flow.Pages();
}

std::string ListingTitle(std::string_view drive_text) {
  return "Quillmend - " + std::string(drive_text) + " Scan results.";
}

const std::array<std::string_view, kListingColumnCount>& ListingHeaders() {
  static constexpr std::array<std::string_view, kListingColumnCount> kHeaders = {
      "File Name", "File Type", "Condition", "Folder",       "Status", "Size",
      "Modified",  "Created",   "Accessed",  "Start Sector", "Comment"};
  return kHeaders;
}

// Limiting the filter's count to the store keeps a loop over the result within existing records.
std::uint32_t ListedFileCount(const ResultStore& store, bool filter_on) {
  return filter_on ? std::min(store.FilesShown(), store.Count()) : store.Count();
}

// The unit is chosen from the integer and the division done on the double: 1536 gives "1.50 KB",
// and 1048575 still counts as KB and rounds to "1024.00 KB". Negative sizes are printed as bytes.
std::string ListingSizeText(std::int64_t size) {
  const double bytes = static_cast<double>(size);
  if (size < 1024) return Format("%0.0f B", bytes);
  if (size < 1048576) return Format("%0.2f KB", bytes / 1024.0);
  if (size < 1073741824) return Format("%0.2f MB", bytes / 1048576.0);
  return Format("%0.2f GB", bytes / 1073741824.0);
}

// Only the month is checked here and a failure reads "Unknown", while ListingDateText also checks
// the day and answers "Invalid".
std::string ListingModifiedText(FileTime time) {
  const std::optional<CalendarTime> t = ToCalendar(time);
  if (!t || t->month < 1 || t->month > 12) return "Unknown";
  return DateTimeText(*t);
}

std::string ListingDateText(FileTime time) {
  const std::optional<CalendarTime> t = ToCalendar(time);
  if (!t || t->day < 1 || t->day > 32 || t->month < 1 || t->month > 12) return "Invalid";
  return DateMinuteText(*t);
}

// Differs from the list's cells on purpose-built points: the status comes straight from
// RecoveryStatusWord, without "Save Failed", and the sector from ExportedStartSector.
// OverlapComment is not called while an operation runs.
std::array<std::string, kListingColumnCount> ListingRow(const ResultStore& store,
                                                        const FoundFile& record,
                                                        const ListingOptions& options) {
  return {store.Text(record.name),
          store.Text(record.type_description),
          std::string(ConditionText(record.condition)),
          store.PathText(record),
          std::string(RecoveryStatusWord(record)),
          ListingSizeText(record.size),
          ListingModifiedText(record.modified),
          ListingDateText(record.created),
          ListingDateText(record.accessed),
          std::to_string(ExportedStartSector(store, record, options.sectors_per_cluster)),
          options.operation_running ? std::string("N/A") : OverlapComment(store, record)};
}

}  // namespace qm
