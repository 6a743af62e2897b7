// The thumbnail layout over a real scan: a FAT12 floppy holding pictures
// made by ImageMagick (deleted, as a Fast scan finds them), scanned through a
// session, shown in the view and driven by mouse and keys.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>

#include "browser/list_texts.h"
#include "browser/ui/result_list_model.h"
#include "browser/ui/thumbnail_view.h"
#include "common/picture_extensions.h"
#include "session/scan_session.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

// A 160 x 120 JPEG of one blue, a 60 x 90 red PNG, a text file named as a
// PNG, a text file, and ten small green PNGs for the cache's bound.
const std::vector<std::uint8_t>& Floppy() {
  static const std::vector<std::uint8_t> image = test::MakeFat12Image(
      "convert -size 160x120 xc:'#2050c0' photo.jpg && mcopy -i \"$IMG\" photo.jpg ::PHOTO.JPG && "
      "convert -size 60x90 xc:red pic.png && mcopy -i \"$IMG\" pic.png ::PIC.PNG && "
      "seq 1 500 > bad.png && mcopy -i \"$IMG\" bad.png ::BAD.PNG && "
      "seq 1 3000 > notes.txt && mcopy -i \"$IMG\" notes.txt ::NOTES.TXT && "
      "for i in 0 1 2 3 4 5 6 7 8 9; do convert -size 20x20 xc:green g$i.png && "
      "mcopy -i \"$IMG\" g$i.png ::G$i.PNG || exit 1; done && "
      "mdel -i \"$IMG\" ::PHOTO.JPG ::PIC.PNG ::BAD.PNG ::NOTES.TXT '::G*.PNG'");
  return image;
}

class ThumbnailViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Floppy().empty()) GTEST_SKIP() << "mkfs.fat, mtools and ImageMagick are needed";
    image_ = files_.WriteFile("floppy.img", Floppy());
    ASSERT_EQ(session_.OpenForScan(image_, ScanSettings{}).outcome, OpenOutcome::Opened);
    JobContext context = session_.Context();
    ASSERT_EQ(session_.ScanJob("floppy").run(context), JobEnd::Completed);
    model_ = std::make_unique<ResultListModel>(session_.store);
    model_->Refresh();
    ASSERT_GE(model_->rowCount(), 14);
    view_ = std::make_unique<ThumbnailView>(*model_);
    view_->SetDataSource([this] { return session_.FileData(); });
  }

  void Show(int width, int height) {
    view_->resize(width, height);
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
  }

  // The row of the file whose name ends as `name` does past its first letter
  // (which FAT forgets when a file is deleted).
  int RowNamed(const QString& name) const {
    for (int row = 0; row < model_->rowCount(); ++row)
      if (model_->index(row, kNameColumn).data().toString().endsWith(name.mid(1), Qt::CaseInsensitive))
        return row;
    return -1;
  }

  bool WaitForPicture(int row) {
    return QTest::qWaitFor(
        [&] { return view_->PictureOf(row) != ThumbnailView::CellPicture::Loading; }, 10000);
  }

  const QImage& Thumbnail(int row) { return *view_->Cache().Find(model_->StoreIndex(row)); }

  QWidget* Viewport() { return view_->viewport(); }

  test::TempDir state_;
  test::TempDir files_;
  std::string image_;
  test::ScriptedFrontEnd front_end_;
  ScanSession session_{front_end_, state_.path()};
  std::unique_ptr<ResultListModel> model_;
  std::unique_ptr<ThumbnailView> view_;
};

TEST_F(ThumbnailViewTest, PicturesDecodeFromTheFilesOwnBytesAndOthersAreNeverRead) {
  Show(460, 600);
  const int photo = RowNamed("PHOTO.JPG"), pic = RowNamed("PIC.PNG"), bad = RowNamed("BAD.PNG"),
            notes = RowNamed("NOTES.TXT");
  ASSERT_GE(std::min({photo, pic, bad, notes}), 0);
  EXPECT_EQ(view_->PictureOf(notes), ThumbnailView::CellPicture::TypeIcon);
  for (const int row : {photo, pic, bad}) ASSERT_TRUE(WaitForPicture(row)) << row;

  // Scaled to fit the cell, keeping the aspect ratio, in the file's colours.
  struct Case {
    int row;
    double aspect;
    QColor colour;
  };
  const QSize bounds(ThumbnailView::kCellSize, ThumbnailView::kCellSize);
  for (const Case& c : {Case{photo, 160.0 / 120.0, QColor(0x20, 0x50, 0xc0)}, Case{pic, 60.0 / 90.0, Qt::red}}) {
    ASSERT_EQ(view_->PictureOf(c.row), ThumbnailView::CellPicture::Thumbnail);
    const QImage& image = Thumbnail(c.row);
    EXPECT_LE(image.width(), bounds.width() * Viewport()->devicePixelRatioF());
    EXPECT_LE(image.height(), bounds.height() * Viewport()->devicePixelRatioF());
    EXPECT_NEAR(double(image.width()) / image.height(), c.aspect, 0.05);
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_NEAR(centre.red(), c.colour.red(), 12);
    EXPECT_NEAR(centre.green(), c.colour.green(), 12);
    EXPECT_NEAR(centre.blue(), c.colour.blue(), 12);
  }
  // Text named as a picture is read once and then shown by its icon.
  EXPECT_EQ(view_->PictureOf(bad), ThumbnailView::CellPicture::Undecodable);
  EXPECT_EQ(view_->PictureOf(notes), ThumbnailView::CellPicture::TypeIcon);
  // Every picture file in view was read: 13 pictures. A read stopped because
  // its cell left the view is done again when the cell comes back, so a slow
  // run may count one twice.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view_->Loader().Outstanding() == 0; }, 10000));
  EXPECT_GE(view_->Loader().FilesRead(), 13u);

  // A new scan's results forget the thumbnails.
  model_->Reset();
  EXPECT_EQ(view_->Cache().Count(), 0u);
}

// Every name the Images group and the preview take for a picture gets a
// thumbnail tried, whatever its case; a name that is no picture never does.
TEST(ThumbnailViewNames, EveryImagesGroupExtensionIsTriedAsAPicture) {
  for (const std::string_view extension : kPictureExtensions) {
    const QString name = QStringLiteral("photo") + QString::fromLatin1(extension.data(), extension.size());
    EXPECT_TRUE(ThumbnailView::PictureExtension(name)) << name.toStdString();
    EXPECT_TRUE(ThumbnailView::PictureExtension(name.toUpper())) << name.toStdString();
  }
  for (const char* other : {"NOTES.TXT", "REPORT.PDF", "JPG", "archive.jpg.zip"})
    EXPECT_FALSE(ThumbnailView::PictureExtension(QString::fromLatin1(other))) << other;
}

TEST_F(ThumbnailViewTest, CellsPerRowFollowTheWidthWithEqualSpacing) {
  Show(300, 300);
  for (const int width : {99, 100, 250, 460, 1001}) {
    SCOPED_TRACE(width);
    view_->resize(width + (view_->width() - Viewport()->width()), 300);
    QCoreApplication::processEvents();
    const int viewport_width = Viewport()->width();
    const int per_row = view_->CellsPerRow();
    EXPECT_EQ(per_row, std::max(1, viewport_width / ThumbnailView::kCellSize));
    const QRect first = view_->CellRect(0), last = view_->CellRect(per_row - 1);
    EXPECT_EQ(first.width(), ThumbnailView::kCellSize);
    // A viewport narrower than a cell still shows one to a line.
    if (viewport_width >= ThumbnailView::kCellSize) {
      EXPECT_LE(last.right(), viewport_width - 1);
    }
    // The next row starts at the left again.
    EXPECT_EQ(view_->CellRect(per_row).left(), first.left());
    EXPECT_GT(view_->CellRect(per_row).top(), first.bottom());
    if (per_row > 1) {
      const int gap = view_->CellRect(1).left() - first.right() - 1;
      EXPECT_EQ(first.left(), gap);
      EXPECT_LE(viewport_width - 1 - last.right() - gap, per_row);  // what integer division leaves
    }
  }
}

TEST_F(ThumbnailViewTest, MouseAndKeysCheckFocusAndAskForTheMenu) {
  Show(460, 600);
  const int pic = RowNamed("PIC.PNG");
  ASSERT_GE(pic, 0);
  QSignalSpy toggled(view_.get(), &ThumbnailView::checkToggled);
  QSignalSpy focused(view_.get(), &ThumbnailView::focusedFileChanged);
  QSignalSpy model_checks(model_.get(), &ResultListModel::checksChanged);
  const QRect cell = view_->CellRect(pic);
  const qint64 pic_file = model_->StoreIndex(pic);

  // Another file highlighted first: the check click leaves only this one.
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, view_->CellRect(pic == 0 ? 1 : 0).center());
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(8, 8));
  EXPECT_TRUE(model_->RowChecked(pic));
  ASSERT_EQ(toggled.count(), 1);
  EXPECT_EQ(toggled.last().at(0).toLongLong(), pic_file);
  EXPECT_TRUE(toggled.last().at(1).toBool());
  EXPECT_EQ(model_checks.count(), 1);
  EXPECT_EQ(view_->SelectionModel()->selectedRows().size(), 1);
  EXPECT_TRUE(view_->SelectionModel()->isRowSelected(pic, {}));
  // The edge of the check area: 24 toggles back, 25 only focuses.
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(24, 24));
  EXPECT_FALSE(model_->RowChecked(pic));
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(25, 10));
  EXPECT_FALSE(model_->RowChecked(pic));
  EXPECT_EQ(toggled.count(), 2);

  // A click on the picture focuses without touching the check.
  const int other = pic + 1 < model_->rowCount() ? pic + 1 : pic - 1;
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, view_->CellRect(other).center());
  EXPECT_EQ(view_->FocusedRow(), other);
  EXPECT_EQ(focused.last().at(0).toLongLong(), qint64{model_->StoreIndex(other)});
  EXPECT_FALSE(model_->RowChecked(other));
  // Between the cells is no file.
  EXPECT_EQ(view_->RowAt(QPoint(view_->CellRect(0).left() - 1, view_->CellRect(0).center().y())), -1);

  // Arrows move the focus by a cell and by a row; Space checks the focused file.
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, view_->CellRect(0).center());
  QTest::keyClick(view_.get(), Qt::Key_Right);
  EXPECT_EQ(view_->FocusedRow(), 1);
  QTest::keyClick(view_.get(), Qt::Key_Down);
  EXPECT_EQ(view_->FocusedRow(), 1 + view_->CellsPerRow());
  QTest::keyClick(view_.get(), Qt::Key_Left);
  QTest::keyClick(view_.get(), Qt::Key_Up);
  EXPECT_EQ(view_->FocusedRow(), 0);
  QTest::keyClick(view_.get(), Qt::Key_Up);  // nothing above the first line
  EXPECT_EQ(view_->FocusedRow(), 0);
  QTest::keyClick(view_.get(), Qt::Key_Space);
  EXPECT_TRUE(model_->RowChecked(0));
  EXPECT_EQ(toggled.last().at(0).toLongLong(), qint64{model_->StoreIndex(0)});
  QTest::keyClick(view_.get(), Qt::Key_End);
  EXPECT_EQ(view_->FocusedRow(), model_->rowCount() - 1);

  // A right click focuses the file under it and asks for the menu there.
  QSignalSpy menu(view_.get(), &ThumbnailView::fileMenuRequested);
  QTest::mouseClick(Viewport(), Qt::RightButton, {}, view_->CellRect(2).center());
  ASSERT_EQ(menu.count(), 1);
  EXPECT_EQ(menu.last().at(0).toPoint(), Viewport()->mapToGlobal(view_->CellRect(2).center()));
  EXPECT_EQ(menu.last().at(1).toLongLong(), qint64{model_->StoreIndex(2)});
  EXPECT_EQ(view_->FocusedRow(), 2);
}

TEST_F(ThumbnailViewTest, TheCacheKeepsItsBoundWhileKeysScrollThroughTheFiles) {
  view_->Cache().SetLimits(4, ThumbnailCache::kDefaultMaxBytes);
  // Two cells to a line, one line and a bit in view.
  Show(250, 130);
  ASSERT_EQ(view_->CellsPerRow(), 2);
  QTest::mouseClick(Viewport(), Qt::LeftButton, {}, view_->CellRect(0).center());
  int decoded = 0;
  for (int row = 0; row < model_->rowCount(); row += 2) {
    SCOPED_TRACE(row);
    EXPECT_EQ(view_->FocusedRow(), row);
    ASSERT_TRUE(view_->CellRect(row).intersects(Viewport()->rect()));
    ASSERT_TRUE(WaitForPicture(row));
    if (view_->PictureOf(row) == ThumbnailView::CellPicture::Thumbnail) ++decoded;
    EXPECT_LE(view_->Cache().Count(), 4u);
    QTest::keyClick(view_.get(), Qt::Key_Down);
  }
  EXPECT_GT(decoded, 4);
  EXPECT_GT(view_->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace qm
