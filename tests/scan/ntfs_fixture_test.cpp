// Fast scans of a real NTFS volume made by mkntfs and written through
// ntfs-3g (tools/make_ntfs_fixtures.sh), compared with listings that The
// Sleuth Kit produced for the same image: every record, every column, every
// extent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/file_time.h"
#include "scan/ntfs_reader.h"
#include "scan/ntfs_runs.h"
#include "scan/result_store.h"
#include "support/fixtures.h"
#include "support/listing.h"
#include "support/log_lines.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

constexpr std::uint32_t kSectorSize = 512;
constexpr std::int64_t kTicksPerMinute = 60 * static_cast<std::int64_t>(kFileTimeTicksPerSecond);

// Columns of the listings, as tools/make_ntfs_fixtures.sh writes them.
enum Column {
  kPath,
  kName,
  kSize,
  kRecord,
  kActive,
  kCondition,
  kAttributes,
  kModified,
  kCreated,
  kAccessed,
  kRuns,
  kColumns
};

std::vector<std::string> SplitTabs(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!row.empty() && row.back() == '\t') fields.emplace_back();
  return fields;
}

std::string JoinTabs(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) row += (i ? "\t" : "") + fields[i];
  return row;
}

// "YYYY-MM-DD HH:MM:SS.fffffff" in UTC: NTFS keeps 100 ns ticks.
std::string UtcText(FileTime time) {
  const auto ticks = static_cast<std::int64_t>(time - kUnixEpochAsFileTime);
  const auto per_second = static_cast<std::int64_t>(kFileTimeTicksPerSecond);
  const std::time_t seconds = ticks / per_second;
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[48];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  std::snprintf(text + length, sizeof text - length, ".%07lld",
                static_cast<long long>(ticks % per_second));
  return text;
}

// The inverse of UtcText; nothing for text in another form.
std::optional<FileTime> ParseUtcText(const std::string& text) {
  std::tm parts{};
  long long fraction = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%7lld", &parts.tm_year, &parts.tm_mon,
                  &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &fraction) != 7)
    return std::nullopt;
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return FileTimeFromUnixSeconds(timegm(&parts)) + static_cast<FileTime>(fraction);
}

// The record's extents in the listing's form: "resident" for the one extent
// of resident data (the two sectors of the record itself), else the cluster
// runs as "start+length;...". Anything else, such as an extent counted in
// sectors where clusters belong or one owned by another record, is spelt
// out so that it cannot match a listing.
std::string ExtentText(const ResultStore& store, const FoundFile& record, std::uint32_t index) {
  const std::int32_t first = record.first_extent;
  const std::int32_t count = record.extent_count;
  if (first < 0 || count <= 0 || static_cast<std::size_t>(first) + count > store.Extents().Count())
    return "bad extents " + std::to_string(first) + "/" + std::to_string(count);
  const Extent& only = store.Extents()[static_cast<std::size_t>(first)];
  if (count == 1 && only.in_clusters == 0 && only.start == record.start * 2 && only.length == 2 &&
      only.owner == index)
    return "resident";
  std::string text;
  for (std::int32_t k = 0; k < count; ++k) {
    const Extent& extent = store.Extents()[static_cast<std::size_t>(first + k)];
    if (k > 0) text += ";";
    if (extent.in_clusters != kExtentInClusters) text += "sectors ";
    text += std::to_string(extent.start) + "+" + std::to_string(extent.length);
    if (extent.owner != index) text += " owned by " + std::to_string(extent.owner);
  }
  return text;
}

// One record in the columns of the listings.
std::string ListingRow(const ResultStore& store, std::uint32_t index) {
  const FoundFile& record = store.Record(index);
  char attributes[8];
  std::snprintf(attributes, sizeof attributes, "0x%02X", unsigned{record.attributes});
  return JoinTabs({store.PathText(record), store.Text(record.name), std::to_string(record.size),
                   std::to_string(record.start), std::to_string(int{record.active}),
                   std::to_string(int{record.condition}), attributes, UtcText(record.modified),
                   UtcText(record.created), UtcText(record.accessed),
                   ExtentText(store, record, index)});
}

struct Scan {
  std::optional<NtfsLayout> layout;  // after LoadMftLayout
  std::vector<std::string> rows;
};

// Runs the Fast scan over the fixture, whose `unreadable` bytes fail to
// read. The times are UTC unless a bias is given; the machine's own zone
// must not count.
Scan FastScan(NtfsReaderOptions options = {}, const std::vector<test::ByteRange>& unreadable = {},
              LogSink* log = nullptr) {
  Scan scan;
  const std::unique_ptr<SectorSource> source =
      test::OpenMemorySource(test::ReadGzFixture("ntfs.img.gz"), unreadable);
  if (source == nullptr) {
    ADD_FAILURE() << "the image could not be opened";
    return scan;
  }
  std::vector<std::uint8_t> boot(kSectorSize);
  if (source->ReadSectors(0, 1, boot, kSectorSize) != kSectorSize) {
    ADD_FAILURE() << "sector 0 could not be read";
    return scan;
  }
  const std::optional<NtfsLayout> layout = ReadNtfsBootSector(boot, kSectorSize);
  if (!layout) {
    ADD_FAILURE() << "no NTFS boot sector";
    return scan;
  }
  if (!options.bias_minutes) options.bias_minutes = 0;

  test::ForeignTimeZone zone;
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  store.BeginScan(ScanLimits{layout->total_sectors, kSectorSize, false});
  NtfsReader reader(*source, *layout, store, flags, log, std::move(options));
  if (!reader.LoadMftLayout()) {
    ADD_FAILURE() << "the MFT was not found";
    return scan;
  }
  scan.layout = reader.Layout();
  reader.MftScan();
  for (std::uint32_t i = 0; i < store.Count(); ++i) scan.rows.push_back(ListingRow(store, i));
  return scan;
}

std::string RunsText(const std::vector<DataRun>& runs) {
  std::string text;
  for (const DataRun& run : runs) {
    if (!text.empty()) text += ";";
    text += run.sparse ? "sparse" : std::to_string(run.start_cluster);
    text += "+" + std::to_string(run.length);
  }
  return text;
}

// The rows a Fast scan must produce, and the other files in use.
std::vector<std::string> FastRows() { return test::ReadListing("ntfs.expected.tsv"); }
std::vector<std::string> ActiveRows() { return test::ReadListing("ntfs.active.tsv"); }

TEST(NtfsFixtureScan, LayoutMatchesTheOracle) {
  std::map<std::string, std::string> expected;
  for (const std::string& row : test::ReadListing("ntfs.layout.tsv")) {
    const std::vector<std::string> fields = SplitTabs(row);
    ASSERT_EQ(fields.size(), 2u) << row;
    expected[fields[0]] = fields[1];
  }
  ASSERT_EQ(expected.size(), 6u);

  const Scan scan = FastScan();
  ASSERT_TRUE(scan.layout);
  const NtfsLayout& layout = *scan.layout;
  EXPECT_EQ(std::to_string(layout.sectors_per_cluster), expected["sectors_per_cluster"]);
  EXPECT_EQ(std::to_string(layout.total_sectors), expected["total_sectors"]);
  EXPECT_EQ(std::to_string(layout.mft_start_cluster), expected["mft_start_cluster"]);
  EXPECT_EQ(std::to_string(layout.mft_record_size), expected["mft_record_size"]);
  EXPECT_EQ(RunsText(layout.mft_runs), expected["mft_runs"]);
  EXPECT_EQ(RunsText(layout.bitmap_runs), expected["bitmap_runs"]);
}

// Deleted files (resident, non-resident, empty, sparse, fragmented with a
// run going back, with a named stream, with a DOS name, in deleted
// folders, 25 folders deep, orphaned into \Lost) and the recycle bins'
// files in use or not; '$' names outside a bin, files in use elsewhere,
// folders and streams are left out.
TEST(NtfsFixtureScan, RecordsExactlyWhatTheOracleLists) {
  const std::vector<std::string> expected = FastRows();
  ASSERT_GE(expected.size(), 20u) << "the expected listing is missing or cut short";
  test::ExpectSameRows(FastScan().rows, expected);
}

// A stretch of bad sectors inside the MFT costs the records in it and no
// others: the scan goes on to the end of the MFT and logs the stretch once.
TEST(NtfsFixtureScan, UnreadableMftSectorsCostOnlyTheirRecords) {
  const std::vector<std::string> expected = FastRows();
  ASSERT_GE(expected.size(), 20u);
  // The MFT starts at sector 32, two sectors a record: sectors 181 to 186
  // are the second half of record 74, records 75 and 76 and the first half
  // of record 77. The four records are lost; the log names their sectors.
  constexpr std::uint64_t kFirstBadSector = 32 + 2 * 74 + 1;
  constexpr std::uint64_t kLastBadSector = 32 + 2 * 77;
  const std::vector<test::ByteRange> unreadable{
      {kFirstBadSector * kSectorSize, (kLastBadSector - kFirstBadSector + 1) * kSectorSize}};
  std::vector<std::string> kept;
  std::size_t lost = 0, after = 0;
  for (const std::string& row : expected) {
    const int record = std::stoi(SplitTabs(row)[kRecord]);
    if (record >= 74 && record <= 77) {
      ++lost;
    } else {
      kept.push_back(row);
      after += record > 77 ? 1 : 0;
    }
  }
  ASSERT_GT(lost, 0u);
  ASSERT_GT(after, 10u) << "records after the bad stretch must be there to be missed";

  test::LogLines log;
  test::ExpectSameRows(FastScan({}, unreadable, &log).rows, kept);
  EXPECT_EQ(log.CountContaining("could not be read"), 1u);
  EXPECT_EQ(log.CountContaining("MFT records 74 to 77 could not be read (sectors 180 to 187) - skipped\r\n"), 1u);
}

// The bias moves every $STANDARD_INFORMATION time: local = UTC - bias.
TEST(NtfsFixtureScan, BiasShiftsEveryTime) {
  for (const std::int64_t bias : {-330, 480}) {
    SCOPED_TRACE("bias " + std::to_string(bias) + " minutes");
    std::vector<std::string> expected;
    for (const std::string& row : FastRows()) {
      std::vector<std::string> fields = SplitTabs(row);
      ASSERT_EQ(fields.size(), std::size_t{kColumns}) << row;
      for (const Column column : {kModified, kCreated, kAccessed}) {
        const std::optional<FileTime> time = ParseUtcText(fields[column]);
        ASSERT_TRUE(time) << fields[column];
        fields[column] = UtcText(*time - static_cast<FileTime>(bias * kTicksPerMinute));
      }
      expected.push_back(JoinTabs(fields));
    }
    NtfsReaderOptions options;
    options.bias_minutes = bias;
    test::ExpectSameRows(FastScan(std::move(options)).rows, expected);
  }
}

// With a folder restriction the scan records the files under every folder
// whose path begins with the text, in any case, whether deleted or in use,
// and nothing elsewhere (not the root, not the recycle bins, not \Lost).
TEST(NtfsFixtureRestriction, KeepsDeletedAndActiveFilesUnderTheFolder) {
  std::vector<std::string> all = FastRows();
  const std::vector<std::string> active = ActiveRows();
  ASSERT_FALSE(active.empty());
  all.insert(all.end(), active.begin(), active.end());
  const auto has = [](const std::vector<std::string>& rows, char state) {
    return std::any_of(rows.begin(), rows.end(), [state](const std::string& row) {
      const std::vector<std::string> fields = SplitTabs(row);
      return fields.size() > kActive && fields[kActive] == std::string(1, state);
    });
  };
  ASSERT_TRUE(has(test::RowsUnder(all, "Docs\\"), '0') && has(test::RowsUnder(all, "Docs\\"), '1'))
      << "Docs holds deleted files and files in use";

  for (const std::string restriction :
       {"Docs", "docs2", "DOCS\\$RECYCLE.BIN", "Old Projects\\Drafts", "$Recycle.Bin"}) {
    SCOPED_TRACE(restriction);
    const std::vector<std::string> expected = test::RowsUnder(all, restriction);
    ASSERT_FALSE(expected.empty());
    NtfsReaderOptions options;
    options.folder_restriction = restriction;
    test::ExpectSameRows(FastScan(std::move(options)).rows, expected);
  }
}

}  // namespace
}  // namespace qm
