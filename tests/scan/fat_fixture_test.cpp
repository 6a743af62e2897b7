// Fast scans of real FAT12, FAT16 and FAT32 images made by mkfs.fat and
// mtools (tools/make_fat_fixtures.sh), compared with listings that The Sleuth
// Kit produced for the same images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_time.h"
#include "scan/fat_layout.h"
#include "scan/fat_reader.h"
#include "scan/result_store.h"
#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

constexpr std::uint32_t kSectorSize = 512;

struct Image {
  const char* name;
  FileSystemKind kind;
};

void PrintTo(const Image& image, std::ostream* out) { *out << image.name; }

// "YYYY-MM-DD HH:MM:SS" of a FILETIME read as a wall-clock value; a part of
// a second, which FAT cannot hold, is shown so that it fails the comparison.
std::string WallClockText(FileTime time) {
  const auto ticks = static_cast<std::int64_t>(time - kUnixEpochAsFileTime);
  const std::time_t seconds = ticks / static_cast<std::int64_t>(kFileTimeTicksPerSecond);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  std::string result = text;
  if (const auto rest = ticks % static_cast<std::int64_t>(kFileTimeTicksPerSecond); rest != 0)
    result += "+" + std::to_string(rest) + "ticks";
  return result;
}

// One record in the columns of the expected listings.
std::string ListingRow(const ResultStore& store, const FoundFile& record) {
  char attributes[8];
  std::snprintf(attributes, sizeof attributes, "0x%02X", unsigned{record.attributes});
  std::ostringstream row;
  row << store.PathText(record) << '\t' << store.Text(record.name) << '\t' << record.size << '\t'
      << record.start << '\t' << int{record.active} << '\t' << int{record.condition} << '\t'
      << attributes << '\t' << WallClockText(record.modified) << '\t'
      << WallClockText(record.created) << '\t' << WallClockText(record.accessed);
  return row.str();
}

std::vector<std::uint8_t> ImageBytes(const std::string& name) {
  return test::ReadGzFixture(name + ".img.gz");
}

// Runs the Fast scan (walk, then grade) over an image and returns the
// records as listing rows.
std::vector<std::string> FastScanRows(std::vector<std::uint8_t> bytes, FileSystemKind kind,
                                      FatReaderOptions options = {}) {
  const std::unique_ptr<SectorSource> source = test::OpenMemorySource(std::move(bytes));
  if (source == nullptr) {
    ADD_FAILURE() << "the image could not be opened";
    return {};
  }
  std::vector<std::uint8_t> boot(kSectorSize);
  if (source->ReadSectors(0, 1, boot, kSectorSize) != kSectorSize) {
    ADD_FAILURE() << "sector 0 could not be read";
    return {};
  }
  const std::optional<FatLayout> layout = ReadFatLayout(boot, kSectorSize, kind);
  if (!layout) {
    ADD_FAILURE() << "no layout in the boot sector";
    return {};
  }

  // FAT times are wall-clock values: the zone of the machine running the
  // scan must not shift them.
  test::ForeignTimeZone zone;
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  store.BeginScan(ScanLimits{layout->total_sectors, kSectorSize, false});
  FatReader reader(*source, *layout, store, flags, nullptr, std::move(options));
  reader.FatWalk();
  reader.FatGrade();

  std::vector<std::string> rows;
  for (std::uint32_t i = 0; i < store.Count(); ++i)
    rows.push_back(ListingRow(store, store.Record(i)));
  return rows;
}

class FatFixtureScan : public ::testing::TestWithParam<Image> {};

TEST_P(FatFixtureScan, RecordsExactlyWhatTheOracleLists) {
  const Image& image = GetParam();
  const std::vector<std::string> expected =
      test::ReadListing(std::string(image.name) + ".expected.tsv");
  ASSERT_FALSE(expected.empty()) << "no expected listing for " << image.name;
  test::ExpectSameRows(FastScanRows(ImageBytes(image.name), image.kind), expected);
}

INSTANTIATE_TEST_SUITE_P(Images, FatFixtureScan,
                         ::testing::Values(Image{"fat12", FileSystemKind::Fat12},
                                           Image{"fat16", FileSystemKind::Fat16},
                                           Image{"fat32", FileSystemKind::Fat32}),
                         [](const ::testing::TestParamInfo<Image>& info) {
                           return std::string(info.param.name);
                         });

// The FAT16 image has the folders DOCS, DOCS2, DOCS\RECYCLER, OTHER and
// Recycled, and deleted files in the root.
TEST(FatFixtureRestriction, KeepsOnlyFoldersWhosePathBeginsWithTheText) {
  const std::vector<std::uint8_t> image = ImageBytes("fat16");
  ASSERT_FALSE(image.empty());
  const std::vector<std::string> all = test::ReadListing("fat16.expected.tsv");
  ASSERT_FALSE(test::RowsUnder(all, "DOCS\\").empty());
  ASSERT_FALSE(test::RowsUnder(all, "DOCS2\\").empty());
  ASSERT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& row) {
    return row.starts_with("\\\t");
  })) << "the root holds deleted files";

  for (const std::string restriction : {"DOCS", "docs", "DOCS2", "Docs\\RECYCLER", "RECYCLED"}) {
    SCOPED_TRACE(restriction);
    FatReaderOptions options;
    options.folder_restriction = restriction;
    test::ExpectSameRows(FastScanRows(image, FileSystemKind::Fat16, options),
                         test::RowsUnder(all, restriction));
  }
}


// Paths as a FAT12 image made at test time shows them: a chain of ten
// folders of 30-character names from the root (311 characters down to the
// last) and another inside RECYCLED (321 characters).
TEST(FatDeepPaths, PathsTooLongToShowKeepTheNearestFoldersBehindAMark) {
  std::vector<std::string> plain, binned;
  for (int level = 1; level <= 10; ++level) {
    char name[40];
    std::snprintf(name, sizeof name, "A level %02d deep down the trees", level);
    plain.push_back(name);
    name[0] = 'B';
    binned.push_back(name);
  }
  ASSERT_EQ(plain[0].size(), 30u);
  // The folders [from, to) of a chain, each followed by `separator`.
  const auto join = [](const std::vector<std::string>& names, std::size_t from, std::size_t to,
                       char separator) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) text += names[i] + separator;
    return text;
  };
  std::string fill = "printf x > f && mmd -i \"$IMG\" ::/RECYCLED";
  for (std::size_t level = 1; level <= 10; ++level) {
    for (const std::string& folder :
         {"::/" + join(plain, 0, level, '/'), "::/RECYCLED/" + join(binned, 0, level, '/')})
      fill += " && mmd -i \"$IMG\" '" + folder.substr(0, folder.size() - 1) + "'";
  }
  const auto put = [&](const std::string& file, bool deleted) {
    fill += " && mcopy -i \"$IMG\" f '::/" + file + "'";
    if (deleted) fill += " && mdel -i \"$IMG\" '::/" + file + "'";
  };
  put(join(plain, 0, 6, '/') + "mid.txt", true);
  // A deleted entry's slot is taken by the next file: the one in use first.
  put(join(plain, 0, 10, '/') + "kept.txt", false);  // in use outside a bin: not recorded
  put(join(plain, 0, 10, '/') + "gone.txt", true);
  put("RECYCLED/" + join(binned, 0, 10, '/') + "binned.txt", false);
  const std::vector<std::uint8_t> image = test::MakeFat12Image(fill);
  if (image.empty()) GTEST_SKIP() << "mkfs.fat and mtools are needed";

  // Level 6 fits whole; at level 10 the eight nearest folders fit behind
  // the mark (5 + 8 x 31 = 253 characters).
  const std::string mid = "\\" + join(plain, 0, 6, '\\');
  const std::string cut = "\\...\\" + join(plain, 2, 10, '\\');
  const std::string cut_bin = "\\...\\" + join(binned, 2, 10, '\\');
  ASSERT_EQ(cut.size(), 253u);

  const struct {
    const char* restriction;
    std::vector<std::string> rows;  // path, name, active
  } cases[] = {
      {"", {mid + "\t?id.txt\t0", cut + "\t?one.txt\t0", cut_bin + "\tbinned.txt\t0"}},
      // A cut path keeps the place of the folder it was found in.
      {"RECYCLED", {cut_bin + "\tbinned.txt\t0"}},
      {"A level 01", {mid + "\t?id.txt\t0", cut + "\t?one.txt\t0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.restriction);
    FatReaderOptions options;
    options.folder_restriction = c.restriction;
    std::vector<std::string> rows;
    for (const std::string& row : FastScanRows(image, FileSystemKind::Fat12, options)) {
      std::vector<std::string> fields;
      std::istringstream in(row);
      for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
      rows.push_back(fields[0] + "\t" + fields[1] + "\t" + fields[4]);
    }
    test::ExpectSameRows(rows, c.rows);
  }
}

}  // namespace
}  // namespace qm
