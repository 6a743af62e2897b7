// The preview pane beside the result list, driven through the main window
// on a FAT12 floppy made by mkfs.fat and mtools: rows clicked in the list,
// the pane's tabs and its buttons, as a user works them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <map>
#include <string>

#include "browser/list_texts.h"
#include "browser/ui/result_list_model.h"
#include "common/ui/picture_decoder.h"
#include "preview/preview_texts.h"
#include "preview/ui/cluster_map_widget.h"
#include "preview/ui/picture_view.h"
#include "preview/ui/preview_pane.h"
#include "scan/carving/carve_samples.h"
#include "session/settings.h"
#include "shell/ui/main_window.h"
#include "support/fixtures.h"
#include "support/quiet_window.h"
#include "support/temp_dir.h"
#include "gui/preview_window.h"

namespace qm {
namespace {

using test::Floppy;
class PreviewPaneTest : public test::PreviewWindowTest {};


TEST_F(PreviewPaneTest, ARowClickedShowsItsPreviewOnTheTabItsKindChooses) {
  ASSERT_FALSE(Pane().isHidden());
  EXPECT_EQ(window_->PreviewButton().text(), "Preview Off");
  EXPECT_EQ(Pane().State().kind, PreviewKind::Nothing);
  EXPECT_EQ(Pane().ShownPage(), &Pane().Map());

  Click("NOTES.TXT");
  EXPECT_EQ(Pane().State().kind, PreviewKind::PlainText);
  EXPECT_EQ(Pane().Tabs().currentIndex(), static_cast<int>(PreviewTab::Text));
  EXPECT_EQ(Pane().ShownPage(), &Pane().TextPane());
  EXPECT_EQ(Pane().TextPane().toPlainText().size(), static_cast<qsizetype>(kTextPaneChars));
  ClickTab(PreviewTab::Hex);
  EXPECT_EQ(Pane().ShownPage(), &Pane().HexPane());
  EXPECT_TRUE(Pane().HexPane().toPlainText().startsWith("\t30\t30\t30\t30\t31\t0A"));
  // The same row again builds nothing.
  const int built = Pane().BuiltCount();
  Click("NOTES.TXT");
  EXPECT_EQ(Pane().BuiltCount(), built);

  Click("PHOTO.JPG");
  EXPECT_EQ(Pane().State().kind, PreviewKind::Picture);
  EXPECT_EQ(Pane().Tabs().currentIndex(), static_cast<int>(PreviewTab::Image));
  auto* picture = qobject_cast<PictureView*>(Pane().ShownPage());
  ASSERT_NE(picture, nullptr);
  const QImage& image = picture->Picture();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(160, 120));
  EXPECT_NEAR(image.pixelColor(80, 60).blue(), 0xc0, 12);

  // An archive keeps the tab it finds, and lists its members in the grid.
  Click("ARCHIVE.ZIP");
  EXPECT_EQ(Pane().State().kind, PreviewKind::ZipListing);
  EXPECT_EQ(Pane().ShownPage(), &Pane().Grid());
  QTableWidget& grid = Pane().Grid();
  ASSERT_EQ(grid.rowCount(), 2);
  EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "File Name");
  EXPECT_EQ(grid.item(0, 0)->text(), "first.txt");
  EXPECT_EQ(grid.item(1, 1)->text(), "8 Jul 2022 - 09:10");
  EXPECT_EQ(grid.item(0, 2)->text(), "300");

  Click("TABLE.CSV");
  EXPECT_EQ(Pane().State().kind, PreviewKind::CsvGrid);
  EXPECT_EQ(Pane().ShownPage(), &Pane().Grid());
  ASSERT_EQ(Pane().Grid().rowCount(), 3);
  EXPECT_EQ(Pane().Grid().item(2, 0)->text(), "beta");

  Click("BLOB.BIN");
  EXPECT_EQ(Pane().State().kind, PreviewKind::None);
  EXPECT_EQ(Pane().ShownPage(), &Pane().TextPane());
  ClickTab(PreviewTab::Hex);
  EXPECT_EQ(Pane().HexPane().toPlainText().size(), 3 * 3000);
}

// A picture format no reader on the system decodes, while the package of
// extra readers is installed: the drawing says so and offers nothing.
TEST_F(PreviewPaneTest, APictureWithoutAnyReaderSaysSoAndOffersNoPackage) {
  ASSERT_TRUE(ImageFormatsPackageInstalled());
  Click("RED.JP2");
  EXPECT_EQ(Pane().State().kind, PreviewKind::PictureDecoderMissing);
  auto* picture = qobject_cast<PictureView*>(Pane().ShownPage());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Explanation(), "No decoder for this picture format\nis installed on this system.");
  bool asked = false;
  QTimer::singleShot(0, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      asked = true;
      modal->close();
    }
  });
  QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
  QApplication::processEvents();
  EXPECT_FALSE(asked);
}

TEST_F(PreviewPaneTest, ManualTabsStayWhereTheUserPutThem) {
  QToolButton& mode = Pane().TabModeButton();
  EXPECT_EQ(mode.toolTip(), "Manually select preview type");
  QTest::mouseClick(&mode, Qt::LeftButton);
  EXPECT_EQ(mode.toolTip(), "Auto select preview type");
  ClickTab(PreviewTab::Hex);
  Click("PHOTO.JPG");
  Click("NOTES.TXT");
  EXPECT_EQ(Pane().ShownPage(), &Pane().HexPane());
  QTest::mouseClick(&mode, Qt::LeftButton);
  Click("PHOTO.JPG");
  EXPECT_EQ(Pane().Tabs().currentIndex(), static_cast<int>(PreviewTab::Image));
}

TEST_F(PreviewPaneTest, PreviewOffClosesThePaneAndOnShowsTheFileFocusedMeanwhile) {
  Click("NOTES.TXT");
  QTest::mouseClick(&window_->PreviewButton(), Qt::LeftButton);
  EXPECT_TRUE(Pane().isHidden());
  EXPECT_EQ(window_->PreviewButton().text(), "Preview On");
  EXPECT_NE(session_.options.word0 & kOptionPreviewClosed, 0u);
  const int built = Pane().BuiltCount();
  Click("PHOTO.JPG");
  QTest::qWait(100);
  EXPECT_EQ(Pane().BuiltCount(), built);  // nothing is read while the pane is closed
  QTest::mouseClick(&window_->PreviewButton(), Qt::LeftButton);
  EXPECT_EQ(session_.options.word0 & kOptionPreviewClosed, 0u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Pane().State().kind == PreviewKind::Picture; }, 10000));
}

TEST_F(PreviewPaneTest, TheMapShowsTheFocusedFilesSectorsAndANewScanResetsThePreview) {
  Click("NOTES.TXT");
  ClickTab(PreviewTab::Map);
  EXPECT_EQ(Pane().ShownPage(), &Pane().Map());
  const ClusterMapWidget::Inputs& inputs = Pane().Map().CurrentInputs();
  EXPECT_EQ(inputs.total_sectors, 2880u);
  EXPECT_EQ(inputs.scan_position, 2880u);  // a finished scan covered the volume
  ASSERT_TRUE(inputs.file.has_value());
  EXPECT_TRUE(inputs.file->active);
  std::uint64_t sectors = 0;
  for (const SectorRange& run : inputs.file->runs) sectors += run.Last() - run.First() + 1;
  EXPECT_GE(sectors, 60000u / 512);
  EXPECT_LE(sectors, 60000u / 512 + 1);
  // The map's first sector of the file is where the image holds its first bytes.
  ASSERT_FALSE(inputs.file->runs.empty());
  const std::size_t offset = inputs.file->runs.front().First() * 512;
  ASSERT_LT(offset + 6, Floppy().size());
  EXPECT_EQ(std::string(Floppy().begin() + static_cast<std::ptrdiff_t>(offset),
                        Floppy().begin() + static_cast<std::ptrdiff_t>(offset + 6)),
            "00001\n");

  boxes_.reply = [](const Question&) { return Reply::Yes; };
  QSignalSpy ended(window_.get(), &MainWindow::operationEnded);
  test::PressButton(window_->ScanButton());
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_EQ(Pane().State().kind, PreviewKind::Nothing);
  EXPECT_EQ(Pane().ShownPage(), &Pane().Map());
}

// Keys run down the list faster than previews are built: requests that come
// while one is built are dropped, and the housekeeping catches up with the
// file focused last.
TEST_F(PreviewPaneTest, KeysRunningDownTheListEndOnTheLastFilesPreview) {
  QTableView& list = window_->List();
  list.setFocus();
  Click("NOTES.TXT");
  ResultListModel& model = window_->Model();
  for (int round = 0; round < 3; ++round) {
    for (int row = 0; row < model.rowCount(); ++row) QTest::keyClick(&list, row == 0 ? Qt::Key_Home : Qt::Key_Down);
    const qint64 last = model.StoreIndex(model.rowCount() - 1);
    ASSERT_EQ(window_->FocusedFile(), last);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Pane().State().busy && Pane().State().focused_file == last && Pane().BuiltCount() > 0; }, 10000));
    // The preview shown is the last file's.
    const std::map<std::string, PreviewKind> kinds = {
        {"NOTES.TXT", PreviewKind::PlainText}, {"PHOTO.JPG", PreviewKind::Picture},
        {"ARCHIVE.ZIP", PreviewKind::ZipListing}, {"TABLE.CSV", PreviewKind::CsvGrid}, {"BLOB.BIN", PreviewKind::None}};
    const std::string name = model.index(model.rowCount() - 1, kNameColumn).data().toString().toStdString();
    EXPECT_NE(Pane().State().kind, PreviewKind::Nothing) << name;
    if (kinds.count(name) != 0) {
      EXPECT_EQ(Pane().State().kind, kinds.at(name)) << name;
    }
    // Sorted the other way round for the next run down the list.
    window_->List().sortByColumn(kNameColumn, round % 2 == 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    QApplication::processEvents();
  }
}

// While previews are suspended (a scan runs or has not settled where the
// files lie) every file says so; the housekeeping shows it once they are back.
TEST_F(PreviewPaneTest, ASuspendedPreviewSaysSoAndIsBuiltOnceItCanBe) {
  const auto requests = Pane().make_request;
  bool suspended = true;
  Pane().make_request = [&](qint64 file) { return suspended ? std::nullopt : requests(file); };
  Click("NOTES.TXT");
  EXPECT_EQ(Pane().State().kind, PreviewKind::Suspended);
  EXPECT_TRUE(Pane().TextPane().toPlainText().contains("Previews are temporarily suspended."));
  EXPECT_EQ(Pane().ShownPage(), static_cast<QWidget*>(Pane().findChild<PictureView*>()));
  suspended = false;
  EXPECT_TRUE(QTest::qWaitFor([&] { return Pane().State().kind == PreviewKind::PlainText; }, 5000));
}

}  // namespace
}  // namespace qm
