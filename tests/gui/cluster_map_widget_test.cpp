// The Map tab's widget, grabbed as the screen would show it. The pixel tests
// run at the ratio of the process's screen; one more test runs them again in
// a child process whose screens are scaled twice (QT_SCALE_FACTOR), where
// every logical pixel must be a solid 2 x 2 block.
#include "preview/ui/cluster_map_widget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPaintEvent>
#include <QProcess>
#include <QTest>
#include <memory>

namespace qm {
namespace {

// In the child process, the ratio its screens were given.
constexpr char kChildRatio[] = "QM_CLUSTER_MAP_TEST_RATIO";

// 100 columns and 10 rows of cells; 9999 sectors make 10 sectors a cell.
// Wide enough for the legend items to be a sixth of the width apart.
constexpr int kWidth = 1004;
constexpr int kHeight = 162;
constexpr std::uint64_t kSectors = 9999;
const QColor kGrid(220, 220, 220);

QColor ColorOf(MapRgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

MapFile FileAt(std::uint64_t first, std::uint64_t last, bool active = false, bool unrecoverable = false) {
  MapFile file;
  file.active = active;
  file.unrecoverable = unrecoverable;
  file.runs.push_back(*SectorRange::Make(first, last));
  return file;
}

// A widget that counts its paints.
class CountingMap : public ClusterMapWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    ClusterMapWidget::paintEvent(event);
  }
};

class ClusterMapWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map_.resize(kWidth, kHeight);
    map_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&map_));
    expected_ratio_ = qEnvironmentVariableIsSet(kChildRatio) ? qEnvironmentVariable(kChildRatio).toDouble() : 1.0;
    ASSERT_DOUBLE_EQ(map_.devicePixelRatioF(), expected_ratio_);
  }

  void Show(ClusterMapWidget::Inputs inputs) {
    map_.SetInputs(std::move(inputs));
    const QPixmap pixmap = map_.grab();
    ASSERT_DOUBLE_EQ(pixmap.devicePixelRatio(), expected_ratio_);
    image_ = pixmap.toImage();
    ASSERT_EQ(image_.size(), QSize(kWidth, kHeight) * expected_ratio_);
  }

  // The colour of logical pixel (x, y): every device pixel of it must have
  // that colour, or the picture was scaled up rather than drawn sharp.
  QColor At(int x, int y) const {
    const int ratio = static_cast<int>(expected_ratio_);
    const QRgb first = image_.pixel(x * ratio, y * ratio);
    for (int dy = 0; dy < ratio; ++dy)
      for (int dx = 0; dx < ratio; ++dx)
        if (image_.pixel(x * ratio + dx, y * ratio + dy) != first) {
          ADD_FAILURE() << "logical pixel " << x << "," << y << " is not one colour";
          return QColor();
        }
    return QColor(first);
  }

  // The cell's 8 lines, sampled in its middle, against a class's gradient.
  // The first line of a scanned cell lies under the grid line above it.
  void ExpectCell(std::uint64_t cell, MapClass map_class, int first_line = 0) {
    const MapGeometry geometry = MapGeometry::For(kWidth, kHeight, kSectors);
    const int x = geometry.CellX(cell), y = geometry.CellY(cell);
    for (int k = first_line; k < 8; ++k)
      EXPECT_EQ(At(x + 5, y + k), ColorOf(GradientLine(map_class, k))) << "cell " << cell << " line " << k;
  }
  void ExpectEmptyCell(std::uint64_t cell) {
    const MapGeometry geometry = MapGeometry::For(kWidth, kHeight, kSectors);
    EXPECT_EQ(At(geometry.CellX(cell) + 5, geometry.CellY(cell) + 4), Background()) << "cell " << cell;
  }
  // The first legend text is there, and on a scaled screen it was drawn at
  // the screen's resolution: a magnified picture would be all 2 x 2 blocks.
  void ExpectLegendTextDrawnSharp() const {
    const int ratio = static_cast<int>(expected_ratio_);
    const QRect text(ratio * 18, ratio * (kHeight - 13 - 12), ratio * 60, ratio * 15);
    bool inked = false, finer_than_blocks = false;
    for (int y = text.top(); y < text.bottom(); y += ratio)
      for (int x = text.left(); x < text.right(); x += ratio) {
        inked |= QColor(image_.pixel(x, y)) != Background();
        for (int d = 1; d < ratio * ratio; ++d)
          finer_than_blocks |= image_.pixel(x + d % ratio, y + d / ratio) != image_.pixel(x, y);
      }
    EXPECT_TRUE(inked) << "no legend text";
    if (ratio > 1) {
      EXPECT_TRUE(finer_than_blocks) << "the legend text was magnified";
    }
  }
  QColor Background() const { return map_.palette().color(QPalette::Window); }

  // Legend item `item`'s swatch: its middle line, line 4 of the gradient.
  QColor Swatch(int item) const { return At(4 + item * (kWidth / 6) + 5, kHeight - 13 - 8 + 4); }

  CountingMap map_;
  double expected_ratio_ = 1;
  QImage image_;
};

TEST_F(ClusterMapWidgetTest, ScannedCellsGridAndLegend) {
  // Sector 125 is in cell 12: cells 0-12 are scanned, over a row's first part.
  ASSERT_NO_FATAL_FAILURE(Show({kSectors, 125, false, std::nullopt}));
  for (std::uint64_t cell : {0, 5, 12}) ExpectCell(cell, MapClass::Scanned, 1);
  ExpectEmptyCell(13);
  ExpectEmptyCell(40);
  // Grid lines bound every cell, scanned or not.
  EXPECT_EQ(At(52, 5), kGrid);    // left of cell 5
  EXPECT_EQ(At(57, 10), kGrid);   // below cell 5
  EXPECT_EQ(At(1002, 40), kGrid);  // the right edge
  EXPECT_EQ(At(200, 82), kGrid);  // the bottom edge
  EXPECT_EQ(At(200, 83), Background());
  // No file: the scanned swatch, then the empty one of the sector count.
  EXPECT_EQ(Swatch(0), ColorOf(GradientLine(MapClass::Scanned, 4)));
  EXPECT_EQ(Swatch(1), Background());
  ExpectLegendTextDrawnSharp();
}

TEST_F(ClusterMapWidgetTest, ScanNotStartedPaintsNoScannedCell) {
  ASSERT_NO_FATAL_FAILURE(Show({kSectors, 0, false, std::nullopt}));
  for (std::uint64_t cell : {0, 1, 999}) ExpectEmptyCell(cell);
  EXPECT_EQ(At(2, 5), kGrid);
}

TEST_F(ClusterMapWidgetTest, RunningScanHighlightsTheCellItIsReading) {
  ASSERT_NO_FATAL_FAILURE(Show({kSectors, 125, true, std::nullopt}));
  ExpectCell(11, MapClass::Scanned, 1);
  ExpectCell(12, MapClass::Highlighted, 1);
  ExpectEmptyCell(13);
  // Just started: only the first cell, highlighted.
  ASSERT_NO_FATAL_FAILURE(Show({kSectors, 0, true, std::nullopt}));
  ExpectCell(0, MapClass::Highlighted, 1);
  ExpectEmptyCell(1);
  // A position past the volume's end stays on the last cell there is.
  ASSERT_NO_FATAL_FAILURE(Show({kSectors, 1'000'000, true, std::nullopt}));
  ExpectCell(998, MapClass::Scanned, 1);
  ExpectCell(999, MapClass::Highlighted, 1);
}

TEST_F(ClusterMapWidgetTest, FocusedFileCellsInTheColourOfItsClass) {
  struct Case {
    bool active, unrecoverable;
    MapClass expected;
  };
  for (const Case& c : {Case{false, false, MapClass::Deleted}, Case{true, false, MapClass::Active},
                        Case{false, true, MapClass::Unrecoverable}}) {
    SCOPED_TRACE(static_cast<int>(c.expected));
    // Sectors 1995-2034: cells 199 (the end of row 1) to 203, over a row's end;
    // the scanned area under the first cells shows the file's colour on top.
    ASSERT_NO_FATAL_FAILURE(Show({kSectors, 2000, false, FileAt(1995, 2034, c.active, c.unrecoverable)}));
    for (std::uint64_t cell : {199, 200, 203}) ExpectCell(cell, c.expected);
    ExpectEmptyCell(204);
    ExpectCell(198, MapClass::Scanned, 1);
    // 9 pixels wide: the grid line left of each of its cells stays.
    EXPECT_EQ(At(992, 12), kGrid);  // cell 199, row 1
    EXPECT_EQ(At(993, 12), ColorOf(GradientLine(c.expected, 2)));
    EXPECT_EQ(At(12, 20), kGrid);  // between cells 200 and 201, row 2
    // A focused file brings the class swatches into the legend.
    EXPECT_EQ(Swatch(1), ColorOf(GradientLine(MapClass::Deleted, 4)));
    EXPECT_EQ(Swatch(2), ColorOf(GradientLine(MapClass::Unrecoverable, 4)));
    EXPECT_EQ(Swatch(3), ColorOf(GradientLine(MapClass::Highlighted, 4)));
    EXPECT_EQ(Swatch(4), Background());
  }
}

TEST_F(ClusterMapWidgetTest, RepaintsOnlyWhenThePictureChanges) {
  ASSERT_NO_FATAL_FAILURE(Show({kSectors, 121, true, std::nullopt}));
  QCoreApplication::processEvents();
  const auto paints_after = [&](ClusterMapWidget::Inputs inputs) {
    const int before = map_.paints;
    map_.SetInputs(std::move(inputs));
    QTest::qWait(50);
    return map_.paints - before;
  };
  EXPECT_EQ(paints_after({kSectors, 129, true, std::nullopt}), 0) << "the scan stayed in cell 12";
  EXPECT_GT(paints_after({kSectors, 130, true, std::nullopt}), 0);
  EXPECT_GT(paints_after({kSectors, 130, false, std::nullopt}), 0);
  EXPECT_GT(paints_after({kSectors, 130, false, FileAt(5, 6)}), 0);
  EXPECT_EQ(paints_after({kSectors, 130, false, FileAt(5, 6)}), 0);
  EXPECT_GT(paints_after({kSectors * 2, 130, false, FileAt(5, 6)}), 0) << "cells of 20 sectors now";
}

// The pixel tests again on screens scaled twice, in a child process: the
// scale is fixed when the application starts.
TEST(ClusterMapWidgetScaleTest, PaintsSharpAtTwiceTheScale) {
  if (qEnvironmentVariableIsSet(kChildRatio)) GTEST_SKIP() << "already the child";
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_SCALE_FACTOR", "2");
  environment.insert(kChildRatio, "2");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ClusterMapWidgetTest.*"});
  ASSERT_TRUE(child.waitForFinished(120'000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 5 tests")) << output.toStdString();
}

}  // namespace
}  // namespace qm
