#pragma once
// The pieces of a found file's description that every view of the results
// words the same way: the result list, the CSV export and the printed
// listing. Each view picks its own date format and decides what an unknown
// value reads as; the calendar conversion, the condition and status words,
// the overlap comment and the first sector come from here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scan/result_store.h"

namespace qm {

// A FILETIME as calendar fields, taken as stored (no zone change).
struct CalendarTime {
  int year = 0;
  unsigned month = 0;  // 1-12
  unsigned day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Nothing for values from 2^63 on, which are no time at all.
std::optional<CalendarTime> ToCalendar(FileTime time);

// "Jan" ... "Dec" for months 1-12; "" otherwise.
std::string_view MonthAbbreviation(unsigned month);

// "5 Mar 2012 - 09:04:07": day, month, year and the time to the second, as
// the export and the printed listing give it. The month must be 1-12.
std::string DateTimeText(const CalendarTime& time);
// The same, appended to `out`.
void AppendDateTimeText(std::string& out, const CalendarTime& time);
// "05 Mar 2012 - 09:04": the day in two digits and the time to the minute,
// as the result list and the printed listing's dates other than the
// modification give it. The month must be 1-12.
std::string DateMinuteText(const CalendarTime& time);

// "Excellent", "Moderate", "Poor", "Overwritten" (poor and overlapped by
// other files) or "Unknown"; a file whose condition is still unknown while
// the scan runs reads "Checking" when `checking` is set.
std::string_view ConditionWord(const FoundFile& record, bool checking = false);

// "Renamed" or "Recovered" for a file saved by the recovery (saved and still
// checked), with " - Damaged" when some of its sectors could not be read;
// else "Active" or "Deleted".
std::string_view RecoveryStatusWord(const FoundFile& record);

// "No Overlaps", "%u Overlap(s)", or with the largest overlapping file's
// name "%u Overlap(s) - %s is the largest overlapping file".
std::string OverlapComment(const ResultStore& store, const FoundFile& record);

// The first sector of the record's first extent: the extent's start, times
// the sectors per cluster when the extent still counts clusters and that
// figure is known (above 0). Nothing when the record has no extent.
//
// The scan worker grows the extent table while it runs, so this must not be
// asked from another thread during a scan.
std::optional<std::uint64_t> FirstExtentSector(const ResultStore& store, const FoundFile& record,
                                               std::int64_t sectors_per_cluster);

// The first sector as the export and the printed listing give it: the first
// extent's sector, else the start field, cut to a signed 32-bit number.
std::int32_t ExportedStartSector(const ResultStore& store, const FoundFile& record,
                                 std::int64_t sectors_per_cluster);

}  // namespace qm
