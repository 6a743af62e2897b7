#include "browser/csv_export.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "browser/record_texts.h"
#include "common/file_time.h"

namespace qm {
namespace {

// A field as-is, or in double quotes with inner quotes doubled when it holds
// a character that would otherwise split the field or the line.
void AppendField(std::string& line, std::string_view text) {
  // One pass over the text (find_first_of searches the set once per character).
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
  });
  if (plain) {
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
// "Unknown" before 1981 or when the value is no time at all. A file's three
// times, and the files written in the same second, are mostly one time: the
// last text made is kept and used again.
class TimeTexts {
  static constexpr std::string_view kUnknown = "Unknown";

 public:
  void Append(std::string& line, FileTime time) {
    // Times of one second read alike, except at the top of the range.
    if (time > static_cast<FileTime>(INT64_MAX)) {
      line += kUnknown;
      return;
    }
    const FileTime second = time / kFileTimeTicksPerSecond;
    if (!made_ || second != second_) {
      made_ = true;
      second_ = second;
      text_.clear();
      const std::optional<CalendarTime> t = ToCalendar(time);
      if (!t || t->year < 1981 || t->month < 1 || t->month > 12) {
        text_ = kUnknown;
      } else {
        AppendDateTimeText(text_, *t);
      }
    }
    line += text_;
  }

 private:
  bool made_ = false;
  FileTime second_ = 0;
  std::string text_;
};

template <typename Number>
void AppendDecimal(std::string& line, Number value) {
  char text[24];
  line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void AppendRow(std::string& line, const ResultStore& store, const FoundFile& record,
               const CsvOptions& options, TimeTexts& times) {
  AppendField(line, store.Text(record.name));
  line += ',';
  AppendField(line, store.Text(record.type_description));
  line += ',';
  line += ConditionWord(record);
  line += ',';
  // Sources on Linux have no drive letter: the folder path alone.
  AppendField(line, store.PathText(record));
  line += record.active != 0 ? ",Active," : ",Deleted,";
  AppendDecimal(line, static_cast<std::int64_t>(record.size));
  line += ',';
  times.Append(line, record.modified);
  line += ',';
  times.Append(line, record.created);
  line += ',';
  times.Append(line, record.accessed);
  line += ',';
  AppendDecimal(line, ExportedStartSector(store, record, options.sectors_per_cluster));
  line += ',';
  AppendField(line, OverlapComment(store, record));
  line += "\r\n";
}

}  // namespace

std::string CsvHeader() {
  return "File Name,File Type,Condition,Folder,Status,Size,Modified,Creation Date,"
         "Accessed Date,Starting Sector,Comment\r\n";
}

std::string CsvRow(const ResultStore& store, const FoundFile& record, const CsvOptions& options) {
  std::string line;
  TimeTexts times;
  AppendRow(line, store, record, options, times);
  return line;
}

namespace {

// Rows are gathered in one reused buffer and written in large pieces.
constexpr std::size_t kWriteChunk = 1 << 16;

class RowWriter {
 public:
  RowWriter(const ResultStore& store, std::ostream& out, const CsvOptions& options)
      : store_(store), out_(out), options_(options) {
    buffer_.reserve(kWriteChunk + 4096);
    buffer_ = CsvHeader();
  }
  ~RowWriter() { Write(); }
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  void Row(std::uint32_t index) {
    AppendRow(buffer_, store_, store_.Record(index), options_, times_);
    if (buffer_.size() >= kWriteChunk) Write();
  }

 private:
  void Write() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

  const ResultStore& store_;
  std::ostream& out_;
  const CsvOptions& options_;
  std::string buffer_;
  TimeTexts times_;
};

}  // namespace

void ExportCsv(const ResultStore& store, std::ostream& out, const CsvOptions& options) {
  RowWriter rows(store, out, options);
  const std::uint32_t listed = options.filter_on ? store.FilesShown() : store.Count();
  for (std::uint32_t i = 0; i < listed; ++i) rows.Row(i);
}

void ExportCsv(const ResultStore& store, std::ostream& out, const CsvOptions& options,
               std::span<const std::uint32_t> order) {
  RowWriter rows(store, out, options);
  const std::uint32_t count = store.Count();
  for (const std::uint32_t index : order)
    if (index < count) rows.Row(index);
}

}  // namespace qm
