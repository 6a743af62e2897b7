#include "browser/csv_export.h"

#include <chrono>
#include <cstdio>
#include <string_view>

#include "common/file_time.h"

namespace qm {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A field as-is, or in double quotes with inner quotes doubled when it holds
// a character that would otherwise split the field or the line.
void AppendField(std::string& line, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    line += text;
    return;
  }
  line += '"';
  for (const char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

// "5 Mar 2012 - 09:04:07" for a time as stored (no zone change), or
// "Unknown" before 1981 or when the value is no time at all.
std::string TimeText(FileTime time) {
  if (time > static_cast<FileTime>(INT64_MAX)) return "Unknown";
  const auto seconds_since_1601 = static_cast<std::int64_t>(time / kFileTimeTicksPerSecond);
  const std::int64_t unix_seconds =
      seconds_since_1601 - static_cast<std::int64_t>(kUnixEpochAsFileTime / kFileTimeTicksPerSecond);
  using std::chrono::days;
  const std::int64_t day_count =
      unix_seconds >= 0 ? unix_seconds / 86400 : -((-unix_seconds + 86399) / 86400);
  const std::int64_t second_of_day = unix_seconds - day_count * 86400;
  const std::chrono::year_month_day date{std::chrono::sys_days{days{day_count}}};
  const int year = static_cast<int>(date.year());
  const unsigned month = static_cast<unsigned>(date.month());
  if (year < 1981 || month < 1 || month > 12) return "Unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%u %s %i - %02i:%02i:%02i",
                static_cast<unsigned>(date.day()), kMonths[month - 1], year,
                static_cast<int>(second_of_day / 3600), static_cast<int>(second_of_day / 60 % 60),
                static_cast<int>(second_of_day % 60));
  return text;
}

std::string_view ConditionWord(const FoundFile& record) {
  switch (record.condition) {
    case kConditionExcellent:
      return "Excellent";
    case kConditionModerate:
      return "Moderate";
    case kConditionPoor:
      return record.overlap_count == 0 ? "Poor" : "Overwritten";
    default:
      return "Unknown";
  }
}

// The first sector: the record's own extent when it has one, else the low
// half of its start field.
std::int32_t StartSector(const ResultStore& store, const FoundFile& record,
                         const CsvOptions& options) {
  const std::int32_t first_extent = record.first_extent;
  const ExtentTable& extents = store.Extents();
  if (first_extent < 0 || static_cast<std::size_t>(first_extent) >= extents.Count()) {
    const std::uint64_t start = record.start;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(start));
  }
  const Extent extent = extents[static_cast<std::size_t>(first_extent)];
  std::uint32_t sector = extent.start;
  if (extent.in_clusters != 0 && options.sectors_per_cluster > 0)
    sector = static_cast<std::uint32_t>(std::uint64_t{extent.start} *
                                        static_cast<std::uint64_t>(options.sectors_per_cluster));
  return static_cast<std::int32_t>(sector);
}

std::string Comment(const ResultStore& store, const FoundFile& record) {
  const std::uint32_t overlaps = record.overlap_count;
  if (overlaps == 0) return "No Overlaps";
  const char* noun = overlaps == 1 ? "Overlap" : "Overlaps";
  char count[32];
  std::snprintf(count, sizeof count, "%u %s", overlaps, noun);
  if (record.overlap_name == kNoText) return count;
  return std::string(count) + " - " + store.Text(record.overlap_name) +
         " is the largest overlapping file";
}

}  // namespace

std::string CsvHeader() {
  return "File Name,File Type,Condition,Folder,Status,Size,Modified,Creation Date,"
         "Accessed Date,Starting Sector,Comment\r\n";
}

std::string CsvRow(const ResultStore& store, const FoundFile& record, const CsvOptions& options) {
  std::string line;
  AppendField(line, store.Text(record.name));
  line += ',';
  AppendField(line, store.Text(record.type_description));
  line += ',';
  line += ConditionWord(record);
  line += ',';
  // Sources on Linux have no drive letter: the folder path alone.
  AppendField(line, store.PathText(record));
  line += record.active != 0 ? ",Active," : ",Deleted,";
  line += std::to_string(static_cast<std::int64_t>(record.size));
  line += ',';
  line += TimeText(record.modified);
  line += ',';
  line += TimeText(record.created);
  line += ',';
  line += TimeText(record.accessed);
  line += ',';
  line += std::to_string(StartSector(store, record, options));
  line += ',';
  AppendField(line, Comment(store, record));
  line += "\r\n";
  return line;
}

void ExportCsv(const ResultStore& store, std::ostream& out, const CsvOptions& options) {
  out << CsvHeader();
  const std::uint32_t listed = options.filter_on ? store.FilesShown() : store.Count();
  for (std::uint32_t i = 0; i < listed; ++i) out << CsvRow(store, store.Record(i), options);
}

}  // namespace qm
