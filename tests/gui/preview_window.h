#pragma once
// The main window on a FAT12 floppy made by mkfs.fat, mtools and the tools
// that write each kind of file, scanned, for the tests of the preview pane:
// rows are clicked in the list and tabs in the pane, as a user works them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "browser/list_texts.h"
#include "browser/ui/result_list_model.h"
#include "preview/ui/preview_pane.h"
#include "shell/ui/main_window.h"
#include "support/box_answerer.h"
#include "support/fixtures.h"
#include "support/quiet_window.h"
#include "support/temp_dir.h"

namespace qm::test {

inline const std::vector<std::uint8_t>& Floppy() {
  static const std::vector<std::uint8_t> image = MakeFat12Image(
      "seq -w 1 10000 | head -c 60000 > notes.txt && mcopy -i \"$IMG\" notes.txt ::NOTES.TXT && "
      "convert -size 160x120 xc:'#2050c0' photo.jpg && mcopy -i \"$IMG\" photo.jpg ::PHOTO.JPG && "
      "python3 -c \"import zipfile; z = zipfile.ZipFile('a.zip', 'w'); "
      "z.writestr(zipfile.ZipInfo('first.txt', (2021, 3, 4, 5, 6, 8)), 'x' * 300); "
      "z.writestr(zipfile.ZipInfo('second.bin', (2022, 7, 8, 9, 10, 12)), 'y' * 50); z.close()\" && "
      "mcopy -i \"$IMG\" a.zip ::ARCHIVE.ZIP && "
      "printf 'name,size\\r\\nalpha,1\\r\\nbeta,2\\r\\n' > t.csv && mcopy -i \"$IMG\" t.csv ::TABLE.CSV && "
      "head -c 3000 /dev/urandom > b.bin && mcopy -i \"$IMG\" b.bin ::BLOB.BIN && "
      // JPEG 2000, which no Qt 6 reader decodes.
      "convert -size 40x30 xc:red r.jp2 && mcopy -i \"$IMG\" r.jp2 ::RED.JP2 && "
      // A second of blue video (Motion JPEG), a second of a tone as WAVE and
      // as MP3, and bytes no decoder takes for sound. (Nothing is deleted:
      // the Fast scan finds nothing and hands over to the deeper scans,
      // which list every file.)
      "ffmpeg -loglevel error -f lavfi -i color=c=0x2050c0:s=160x120:r=10 -t 1 -c:v mjpeg -q:v 3 clip.avi && "
      "mcopy -i \"$IMG\" clip.avi ::CLIP.AVI && "
      "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=1 -ac 1 -ar 8000 tone.wav && "
      "mcopy -i \"$IMG\" tone.wav ::TONE.WAV && "
      "ffmpeg -loglevel error -i tone.wav tune.mp3 && mcopy -i \"$IMG\" tune.mp3 ::TUNE.MP3 && "
      "head -c 6000 /dev/zero | tr '\\0' Q > junk.mp3 && mcopy -i \"$IMG\" junk.mp3 ::JUNK.MP3");
  return image;
}

class PreviewWindowTest : public ::testing::Test {
 protected:
  PreviewWindowTest() : session_(state_.path(), config_.path()), window_(QuietWindow(session_, choosers_, image_)) {}

  void SetUp() override {
    if (Floppy().empty()) GTEST_SKIP() << "mkfs.fat, mtools, ImageMagick, python3 and ffmpeg are needed";
    image_ = files_.WriteFile("floppy.img", Floppy());
    PressButton(window_->OpenImageButton());
    QSignalSpy ended(window_.get(), &MainWindow::operationEnded);
    PressButton(window_->ScanButton());
    ASSERT_TRUE(ended.wait(20000));
    QApplication::processEvents();
  }

  PreviewPane& Pane() { return window_->Preview(); }

  // Clicks the file's row in the list and waits for its preview.
  void Click(const std::string& name) {
    ResultListModel& model = window_->Model();
    int row = -1;
    for (int r = 0; r < model.rowCount(); ++r)
      if (model.index(r, kNameColumn).data().toString().toStdString() == name) row = r;
    ASSERT_GE(row, 0) << name;
    QTableView& list = window_->List();
    const QModelIndex cell = model.index(row, kNameColumn);
    list.scrollTo(cell);
    const qint64 file = model.StoreIndex(row);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(cell).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Pane().State().busy && Pane().State().focused_file == file; }, 10000))
        << name;
  }
  void ClickTab(PreviewTab tab) {
    QTabBar& tabs = Pane().Tabs();
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(static_cast<int>(tab)).center());
  }

  TempDir state_;
  TempDir config_;
  TempDir files_;
  std::string image_;
  Session session_;
  TestChoosers choosers_;
  BoxAnswerer boxes_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace qm::test
