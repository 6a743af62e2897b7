/*
 * Checks how a volume is drawn as a grid of cells. The pane's size and the volume's sector count
 * fix the grid, a found file's start or extents become runs of sectors, and those runs become
 * spans of cells on the grid. FocusedFileOnMap yields the MapFile whose runs Bounds flattens for
 * comparison, and FileCells places such a file on a MapGeometry. Several cases push figures to the
 * top of 64 bits, where a result has to stop at the limit instead of wrapping round to a small
 * number.
 */
#include "preview/cluster_map.h"

#include <gtest/gtest.h>

#include <limits>

namespace qm {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A pane of 40 columns and 10 rows: (404 - 4) / 10 and (162 - 82) / 8.
constexpr int kWidth = 404;
constexpr int kHeight = 162;

// Both ends are inclusive, so a run of the single sector 20 comes out as {20, 20}. Pairs are used
// because gtest can compare and print them.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Bounds(const MapFile& file) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bounds;
  for (const SectorRange& run : file.runs) bounds.emplace_back(run.First(), run.Last());
  return bounds;
}

// Columns are (width - 4) / 10 and rows (height - 82) / 8, each at least 1, and a cell holds total
// / cells + 1 sectors. At 1924 x 1082 that is 192 x 125 = 24,000 cells, and 976,773,168 / 24,000 =
// 40,698, plus 1. The + 1 makes up for the division rounding down: 1,000 sectors at 2 a cell would
// need 500 cells, but at 3 a cell they need 334 of the 400.
TEST(MapGeometryTest, RowsColumnsAndSectorsPerCellFollowThePaneAndVolume) {
  struct Case {
    int width, height;
    std::uint64_t total;
    int rows, columns;
    std::uint64_t sectors_per_cell;
  };
  for (const Case& c : {
           Case{kWidth, kHeight, 1000, 10, 40, 3},
           Case{kWidth, kHeight, 399, 10, 40, 1},   // fewer sectors than cells
           Case{kWidth, kHeight, 400, 10, 40, 2},   // as many: the last sector needs the + 1
           Case{kWidth, kHeight, 0, 10, 40, 1},
           Case{413, 169, 2'000'000, 10, 40, 5001},  // leftover pixels make no partial cell
           Case{1924, 1082, 976'773'168, 125, 192, 40'699},
           Case{50, 50, 5, 1, 4, 2},                // too low for a row: one anyway
           Case{0, 0, 7, 1, 1, 8},
           Case{-20, -500, 7, 1, 1, 8},
           Case{3, 90, kMax, 1, 1, kMax},           // saturates instead of wrapping to 0
       }) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.total << " sectors");
    const MapGeometry geometry = MapGeometry::For(c.width, c.height, c.total);
    EXPECT_EQ(geometry.rows, c.rows);
    EXPECT_EQ(geometry.columns, c.columns);
    // Both factors are widened first, so the product is formed in 64 bits and not in int.
    EXPECT_EQ(geometry.cells, std::uint64_t(c.rows) * std::uint64_t(c.columns));
    EXPECT_EQ(geometry.sectors_per_cell, c.sectors_per_cell);
    // With no sectors, total - 1 would wrap to the largest number, so an empty volume has no last
    // sector to look up.
    if (c.total > 0) {
      EXPECT_LT(geometry.CellOf(c.total - 1), geometry.cells) << "the last sector is off the grid";
    }
  }
}

// x is 2 + 10 * column and y is 2 + 8 * row. Cell 39 ends the first row at x = 392, cell 40 starts
// the next one at (2, 10), and cell 399 is row 9, column 39, so y = 2 + 72 = 74.
TEST(MapGeometryTest, CellsRunAlongRowsFromTwoPixelsInside) {
  const MapGeometry geometry = MapGeometry::For(kWidth, kHeight, 1000);
  for (const auto& [cell, x, y] : {std::tuple{0u, 2, 2}, {1u, 12, 2}, {39u, 392, 2}, {40u, 2, 10}, {399u, 392, 74}}) {
    EXPECT_EQ(geometry.CellX(cell), x) << cell;
    EXPECT_EQ(geometry.CellY(cell), y) << cell;
  }
}

TEST(MapGradientTest, FirstAndLastLineOfEachClass) {
  struct Case {
    MapClass map_class;
    MapRgb top, bottom;
  };
  for (const Case& c : {
           Case{MapClass::Scanned, {230, 249, 230}, {55, 207, 55}},
           Case{MapClass::Deleted, {230, 230, 249}, {55, 55, 207}},
           Case{MapClass::Unrecoverable, {249, 230, 230}, {207, 55, 55}},
           Case{MapClass::Active, {249, 249, 230}, {207, 207, 55}},
           Case{MapClass::Highlighted, {255, 226, 170}, {213, 184, 128}},
       }) {
    SCOPED_TRACE(static_cast<int>(c.map_class));
    EXPECT_EQ(GradientLine(c.map_class, 0), c.top);
    EXPECT_EQ(GradientLine(c.map_class, 7), c.bottom);
  }
  EXPECT_EQ(GradientLine(MapClass::Scanned, 3), (MapRgb{155, 231, 155}));
}

// The closing item has no swatch and shows the number passed in, singular for 1 and without a
// thousands separator. A focused file adds three items before it, none of them for
// MapClass::Active.
TEST(MapLegendTest, ItemsWithAndWithoutAFocusedFile) {
  const std::vector<MapLegendItem> plain = MapLegend(false, 1);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].swatch, MapClass::Scanned);
  EXPECT_EQ(plain[0].text, "Scanned Sector");
  EXPECT_EQ(plain[1].swatch, std::nullopt);
  EXPECT_EQ(plain[1].text, "1 Sector");

  const std::vector<MapLegendItem> focused = MapLegend(true, 40'699);
  ASSERT_EQ(focused.size(), 5u);
  const std::pair<std::optional<MapClass>, std::string> expected[] = {
      {MapClass::Scanned, "Scanned Sector"},
      {MapClass::Deleted, "Deleted File"},
      {MapClass::Unrecoverable, "Unrecoverable File"},
      {MapClass::Highlighted, "Highlighted File"},
      {std::nullopt, "40699 Sectors"},
  };
  for (std::size_t i = 0; i < focused.size(); ++i) {
    EXPECT_EQ(focused[i].swatch, expected[i].first) << i;
    EXPECT_EQ(focused[i].text, expected[i].second) << i;
  }
  EXPECT_EQ(MapLegend(false, 2)[1].text, "2 Sectors");
}

// Once the scan has begun the count is position / 3 + 1, because the cell holding the position
// itself is included: position 3 lies in cell 1, which makes 2 cells. 999 and 1000 both give 334,
// and a position beyond the grid is held to its 400 cells.
TEST(ScannedCellCountTest, CountsTheCellsUpToTheScanPosition) {
  const MapGeometry geometry = MapGeometry::For(kWidth, kHeight, 1000);  // 3 sectors a cell
  for (const auto& [position, cells] : {std::pair<std::uint64_t, std::uint64_t>{0, 0},  // not started
                                        {1, 1},                                          // inside the first cell
                                        {2, 1},
                                        {3, 2},
                                        {999, 334},
                                        {1000, 334},  // the whole volume
                                        {kMax, 400}}) {
    EXPECT_EQ(ScannedCellCount(position, geometry), cells) << position;
  }
}

class FocusedFileOnMapTest : public ::testing::Test {
 protected:
  static FoundFile Record(std::int32_t first_extent, std::int32_t extent_count) {
    FoundFile record{};
    record.first_extent = first_extent;
    record.extent_count = extent_count;
    return record;
  }

  ExtentTable extents;
};

// A record with -1 for both extent fields is placed by its start, which is already in sectors and
// is not multiplied by the 8 sectors of a cluster. The size in bytes is rounded up: 1536 / 512 is
// 3 sectors, 100-102, and one byte more takes a fourth.
TEST_F(FocusedFileOnMapTest, FileWithoutExtentIsOneRunFromItsStart) {
  FoundFile record = Record(-1, -1);
  record.start = 100;
  for (const auto& [size, last] : {std::pair<std::int64_t, std::uint64_t>{1536, 102}, {1537, 103}, {1, 100}}) {
    record.size = size;
    const std::optional<MapFile> file = FocusedFileOnMap(record, extents, 8, 512);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(Bounds(*file), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{100, last}})) << size;
  }
  // A size of zero or below still gives a MapFile, only one without runs.
  for (const std::int64_t size : {std::int64_t{0}, std::int64_t{-512}}) {
    record.size = size;
    EXPECT_TRUE(FocusedFileOnMap(record, extents, 8, 512)->runs.empty()) << size;
  }
  // A start near the end of the numbers stops at the last sector.
  record.start = kMax - 1;
  // Eight sectors from kMax - 1 would end 6 past kMax, so only two of them remain.
  record.size = 4096;
  EXPECT_EQ(Bounds(*FocusedFileOnMap(record, extents, 1, 512)),
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{kMax - 1, kMax}}));
}

// Record(1, 4) takes table indexes 1 to 4, leaving out the entries of file 9 on either side. At 8
// sectors a cluster, start 10 becomes 80 and length 2 becomes 16, while kExtentStartInClusters
// scales the start alone. The extra argument of 100 shifts cluster starts only: 80 becomes 180,
// but the extent given in sectors stays at 1000.
TEST_F(FocusedFileOnMapTest, ExtentsAreScaledToSectorsAsTheirUnitsSay) {
  extents.AddExtent(7, 7, kExtentInSectors, 9);          // another file's
  extents.AddExtent(10, 2, kExtentInClusters, 1);        // clusters 10-11: sectors 80-95
  extents.AddExtent(50, 5, kExtentStartInClusters, 1);   // cluster 50, 5 sectors: 400-404
  extents.AddExtent(1000, 3, kExtentInSectors, 1);       // sectors 1000-1002
  extents.AddExtent(0, 0, kExtentInSectors, 1);          // empty: no run
  extents.AddExtent(5000, 1, kExtentInSectors, 9);       // the next file's
  const std::optional<MapFile> file = FocusedFileOnMap(Record(1, 4), extents, 8, 512);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(Bounds(*file),
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{80, 95}, {400, 404}, {1000, 1002}}));
  // On FAT, cluster n lies n clusters past where cluster 0 would begin.
  EXPECT_EQ(Bounds(*FocusedFileOnMap(Record(1, 4), extents, 8, 512, 100)),
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{180, 195}, {500, 504}, {1000, 1002}}));

  // Figures that overflow when scaled end at the last sector rather than wrap.
  extents.AddExtent(kMax / 4, kMax / 2, kExtentInClusters, 2);
  // Index 6 is the extent just added. Its start, kMax / 4 clusters times 8, already exceeds 64
  // bits, so both ends saturate and one sector is left.
  EXPECT_EQ(Bounds(*FocusedFileOnMap(Record(6, 1), extents, 8, 512)),
            (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{kMax, kMax}}));
}

// Indexes without an entry are passed over. Record(1, 5) asks for 1 to 5 in a table of two, so
// only index 1 gives a run.
TEST_F(FocusedFileOnMapTest, ExtentIndexesOutsideTheTableAreSkipped) {
  extents.AddExtent(10, 1, kExtentInSectors, 0);
  extents.AddExtent(20, 1, kExtentInSectors, 0);
  using Bounds_ = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(Bounds(*FocusedFileOnMap(Record(1, 5), extents, 1, 512)), (Bounds_{{20, 20}}));
  EXPECT_EQ(Bounds(*FocusedFileOnMap(Record(0, std::numeric_limits<std::int32_t>::max()), extents, 1, 512)),
            (Bounds_{{10, 10}, {20, 20}}));
  EXPECT_TRUE(FocusedFileOnMap(Record(2, 1), extents, 1, 512)->runs.empty());
  // The largest 32-bit index plus 2 does not fit in 32 bits, so an end computed in that type would
  // overflow.
  EXPECT_TRUE(FocusedFileOnMap(Record(std::numeric_limits<std::int32_t>::max(), 2), extents, 1, 512)->runs.empty());
  EXPECT_TRUE(FocusedFileOnMap(Record(0, -3), extents, 1, 512)->runs.empty());
}

// Sectors per cluster and bytes per sector are both needed for scaling; a zero in either gives
// nullopt, not a MapFile without runs.
TEST_F(FocusedFileOnMapTest, NothingWithoutTheVolumeGeometry) {
  const FoundFile record = Record(-1, -1);
  EXPECT_FALSE(FocusedFileOnMap(record, extents, 0, 512).has_value());
  EXPECT_FALSE(FocusedFileOnMap(record, extents, 8, 0).has_value());
}

// Active is decided first and overrides the rest. Otherwise a file is Unrecoverable only when its
// condition is poor and it has overlaps; either one alone leaves it Deleted.
TEST_F(FocusedFileOnMapTest, ClassFollowsActivityConditionAndOverlaps) {
  struct Case {
    std::uint8_t active, condition;
    std::uint32_t overlaps;
    MapClass expected;
  };
  for (const Case& c : {
           Case{1, kConditionPoor, 3, MapClass::Active},
           Case{1, kConditionExcellent, 0, MapClass::Active},
           Case{0, kConditionPoor, 3, MapClass::Unrecoverable},
           Case{0, kConditionPoor, 0, MapClass::Deleted},
           Case{0, kConditionModerate, 3, MapClass::Deleted},
           Case{0, kConditionExcellent, 0, MapClass::Deleted},
       }) {
    FoundFile record = Record(-1, -1);
    record.active = c.active;
    record.condition = c.condition;
    record.overlap_count = c.overlaps;
    const std::optional<MapFile> file = FocusedFileOnMap(record, extents, 1, 512);
    ASSERT_TRUE(file.has_value());
    // Converted to int because a std::uint8_t would be streamed as a character.
    EXPECT_EQ(file->Class(), c.expected) << int{c.active} << " " << int{c.condition} << " " << c.overlaps;
  }
}

// Each end is divided by 3 to find its cell: 100 / 3 is 33 and 1190 / 3 is 396. Spans come out in
// ascending order although sector 5 is added before sector 0, and touching or overlapping spans
// are joined. Sector 1200 would be cell 400, one past the last, so that run leaves no span.
TEST(FileCellsTest, RunsBecomeMergedCellSpansInsideTheGrid) {
  const MapGeometry geometry = MapGeometry::For(kWidth, kHeight, 1000);  // 3 sectors a cell, 400 cells
  MapFile file;
  const auto add = [&](std::uint64_t first, std::uint64_t last) { file.runs.push_back(*SectorRange::Make(first, last)); };
  add(5, 7);        // cells 1-2: the run's tail in a cell of its own still counts
  add(0, 0);        // cell 0, touching the run above: one span
  add(30, 32);      // cells 10-10
  add(31, 40);      // overlapping it: 10-13
  add(100, 100);    // cell 33
  add(1190, 5000);  // from cell 396, cut at the last one
  add(1200, 9000);  // past the grid
  EXPECT_EQ(FileCells(file, geometry),
            (std::vector<CellSpan>{{0, 2}, {10, 13}, {33, 33}, {396, 399}}));
  EXPECT_TRUE(FileCells(MapFile{}, geometry).empty());
}

}  // namespace
}  // namespace qm
