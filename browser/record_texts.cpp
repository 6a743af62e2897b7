#include "browser/record_texts.h"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "common/file_time.h"

namespace qm {

std::optional<CalendarTime> ToCalendar(FileTime time) {
  // Keeps the signed arithmetic below non-negative, so the divisions and remainders need no
  // correction for times before 1601.
  if (time > static_cast<FileTime>(INT64_MAX)) return std::nullopt;
  const auto seconds = static_cast<std::int64_t>(time / kFileTimeTicksPerSecond);
  using namespace std::chrono;
  constexpr sys_days kEpoch1601 = year{1601} / January / 1;
  const year_month_day date{kEpoch1601 + days{seconds / 86400}};
  // 90061 seconds, for example, are 1 day and 3661 seconds: 2 January 1601, 01:01:01.
  const std::int64_t second_of_day = seconds % 86400;
  CalendarTime result;
  result.year = static_cast<int>(date.year());
  result.month = static_cast<unsigned>(date.month());
  result.day = static_cast<unsigned>(date.day());
  result.hour = static_cast<int>(second_of_day / 3600);
  result.minute = static_cast<int>(second_of_day / 60 % 60);
  result.second = static_cast<int>(second_of_day % 60);
  return result;
}

std::string_view MonthAbbreviation(unsigned month) {
  static constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? kMonths[month - 1] : std::string_view();
}

namespace {

// The number in decimal, with leading zeros up to `digits` digits. Written
// directly: the export makes three dates for every file.
void AppendNumber(std::string& out, int value, int digits) {
  char text[16];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  const auto length = static_cast<int>(end - text);
  if (length < digits) out.append(static_cast<std::size_t>(digits - length), '0');
  out.append(text, end);
}

// "<day> Mar <year> - hh:mm", the day with at least `day_digits` digits.
void AppendDayAndMinute(std::string& out, const CalendarTime& time, int day_digits) {
  AppendNumber(out, static_cast<int>(time.day), day_digits);
  out += ' ';
  out += MonthAbbreviation(time.month);
  out += ' ';
  AppendNumber(out, time.year, 4);
  out += " - ";
  AppendNumber(out, time.hour, 2);
  out += ':';
  AppendNumber(out, time.minute, 2);
}

}  // namespace

void AppendDateTimeText(std::string& out, const CalendarTime& time) {
  AppendDayAndMinute(out, time, 1);
  out += ':';
  AppendNumber(out, time.second, 2);
}

std::string DateTimeText(const CalendarTime& time) {
  std::string text;
  AppendDateTimeText(text, time);
  return text;
}

std::string DateMinuteText(const CalendarTime& time) {
  std::string text;
  AppendDayAndMinute(text, time, 2);
  return text;
}

std::string_view ConditionWord(const FoundFile& record, bool checking) {
  switch (record.condition) {
    case kConditionExcellent:
      return "Excellent";
    case kConditionModerate:
      return "Moderate";
    case kConditionPoor:
      // An overlap count changes the word only for a poor file; an excellent or moderate one keeps
      // its word.
      return record.overlap_count == 0 ? "Poor" : "Overwritten";
    case kConditionUnknown:
      return checking ? "Checking" : "Unknown";
    default:
      return "Unknown";
  }
}

std::string_view RecoveryStatusWord(const FoundFile& record) {
  // Both marks are needed: a file saved but no longer checked falls through to Active or Deleted.
  if (LoadMark(record.saved) != 0 && LoadMark(record.checked) != 0) {
    // Saved with sectors that read as zeros: never shown as a plain success.
    if (LoadMark(record.unreadable) != 0)
      return LoadMark(record.renamed) != 0 ? "Renamed - Damaged" : "Recovered - Damaged";
    return LoadMark(record.renamed) != 0 ? "Renamed" : "Recovered";
  }
  return record.active != 0 ? "Active" : "Deleted";
}

std::string OverlapComment(const ResultStore& store, const FoundFile& record) {
  const std::uint32_t overlaps = record.overlap_count;
  if (overlaps == 0) return "No Overlaps";
  char count[32];
  std::snprintf(count, sizeof count, overlaps == 1 ? "%u Overlap" : "%u Overlaps", overlaps);
  if (record.overlap_name == kNoText) return count;
  return std::string(count) + " - " + store.Text(record.overlap_name) +
         " is the largest overlapping file";
}

std::optional<std::uint64_t> FirstExtentSector(const ResultStore& store, const FoundFile& record,
                                               std::int64_t sectors_per_cluster) {
  const std::int32_t first_extent = record.first_extent;
  const ExtentTable& extents = store.Extents();
  // The sign is tested first, because a negative index cast to size_t would become a huge number.
  if (first_extent < 0 || static_cast<std::size_t>(first_extent) >= extents.Count())
    return std::nullopt;
  const Extent extent = extents[static_cast<std::size_t>(first_extent)];
  std::uint64_t sector = extent.start;
  // Start 100 with 8 sectors per cluster gives 800; while the factor is 0, the result stays 100,
  // still in clusters.
  if (extent.in_clusters != 0 && sectors_per_cluster > 0)
    sector *= static_cast<std::uint64_t>(sectors_per_cluster);
  return sector;
}

std::int32_t ExportedStartSector(const ResultStore& store, const FoundFile& record,
                                 std::int64_t sectors_per_cluster) {
  const std::uint64_t start = record.start;
  // The start field is used only when there is no extent; an extent at sector 0 still gives 0.
  const std::uint64_t sector = FirstExtentSector(store, record, sectors_per_cluster).value_or(start);
  // Keeps the low 32 bits, so sector 3000000000 comes out as -1294967296.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sector));
}

}  // namespace qm
