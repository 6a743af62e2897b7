// Sound and video files played in the preview pane, through the main window
// on the scanned floppy: rows clicked, the pane's Play, Pause and Stop
// buttons pressed, the copies the player reads watched in the private folder.
#include <sys/stat.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "gui/preview_window.h"
#include "preview/ui/media_player.h"
#include "preview/ui/media_view.h"
#include "preview/ui/picture_view.h"

namespace qm {
namespace {

class MediaPreviewTest : public test::PreviewWindowTest {
 protected:
  MediaPlayer& Player() { return Pane().Player(); }
  bool WaitForState(MediaState state) {
    return QTest::qWaitFor([&] { return Player().State() == state; }, 10000);
  }
  std::filesystem::path PlayedFile() {
    const MediaTempFile* file = Player().File();
    return file ? file->Path() : std::filesystem::path();
  }
  // The files the private folder holds for the player.
  int MediaCopies() {
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(state_.path()))
      copies += entry.path().filename().string().starts_with("media-");
    return copies;
  }
};

TEST_F(MediaPreviewTest, AVideoPlaysOverTheImageTabPausesStopsAndClosesOnTheNextFile) {
  Click("CLIP.AVI");
  EXPECT_EQ(Pane().State().kind, PreviewKind::Media);
  EXPECT_EQ(Pane().Tabs().currentIndex(), static_cast<int>(PreviewTab::Image));
  EXPECT_EQ(Pane().ShownPage(), &Pane().Media());
  EXPECT_EQ(Player().State(), MediaState::Playing);
  EXPECT_EQ(Pane().PlayButton().text(), "Pause");
  ASSERT_TRUE(Pane().PlayButton().isVisible());

  // The copy is the program's own: in its private folder, for its user only.
  const std::filesystem::path copy = PlayedFile();
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(copy.parent_path(), state_.path());
  struct stat info {};
  ASSERT_EQ(stat(copy.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A decoded frame of the blue clip is on the page.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Pane().Media().Frame().isNull(); }, 10000));
  const QImage frame = Pane().Media().Frame();
  EXPECT_EQ(frame.size(), QSize(160, 120));
  EXPECT_NEAR(frame.pixelColor(80, 60).blue(), 0xc0, 16);
  EXPECT_NEAR(frame.pixelColor(80, 60).red(), 0x20, 16);
  EXPECT_FALSE(Player().AudioOnly());

  QTest::mouseClick(&Pane().PlayButton(), Qt::LeftButton);
  EXPECT_EQ(Player().State(), MediaState::Paused);
  EXPECT_EQ(Pane().PlayButton().text(), "Play");
  QTest::mouseClick(&Pane().PlayButton(), Qt::LeftButton);
  EXPECT_EQ(Player().State(), MediaState::Playing);
  QTest::mouseClick(&Pane().StopButton(), Qt::LeftButton);
  EXPECT_EQ(Player().State(), MediaState::Stopped);
  EXPECT_FALSE(Pane().StopButton().isEnabled());
  // Stop while stopped does nothing.
  QTest::mouseClick(&Pane().StopButton(), Qt::LeftButton);
  EXPECT_EQ(Player().State(), MediaState::Stopped);
  EXPECT_TRUE(std::filesystem::exists(copy));

  // Played to its end, the clip waits at its start for Play again.
  QTest::mouseClick(&Pane().PlayButton(), Qt::LeftButton);
  EXPECT_EQ(Player().State(), MediaState::Playing);
  EXPECT_TRUE(WaitForState(MediaState::Stopped));
  EXPECT_EQ(Pane().PlayButton().text(), "Play");

  // Another file: the player closes and its copy is gone before the next preview.
  QTest::mouseClick(&Pane().PlayButton(), Qt::LeftButton);
  Click("NOTES.TXT");
  EXPECT_EQ(Player().State(), MediaState::Closed);
  EXPECT_FALSE(Player().IsOpen());
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(MediaCopies(), 0);
  EXPECT_FALSE(Pane().PlayButton().isVisible());
  EXPECT_EQ(Pane().State().kind, PreviewKind::PlainText);
}

// A WAVE file and an MP3 file.
TEST_F(MediaPreviewTest, SoundPlaysWithADrawingInPlaceOfPictures) {
  for (const char* name : {"TONE.WAV", "TUNE.MP3"}) {
    SCOPED_TRACE(name);
    Click(name);
    EXPECT_EQ(Pane().ShownPage(), &Pane().Media());
    EXPECT_EQ(Player().State(), MediaState::Playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Player().AudioOnly(); }, 10000));
    EXPECT_TRUE(Pane().Media().AudioOnly());
    EXPECT_TRUE(Pane().Media().Frame().isNull());
    // The time readout follows the tone's second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pane().MediaTime().text().endsWith("/ 0:01"); }, 10000));
  }

  // Leaving the Image tab hides the buttons; coming back shows them again.
  ClickTab(PreviewTab::Hex);
  EXPECT_FALSE(Pane().PlayButton().isVisible());
  ClickTab(PreviewTab::Image);
  EXPECT_TRUE(Pane().PlayButton().isVisible());
  EXPECT_EQ(Pane().ShownPage(), &Pane().Media());
}

TEST_F(MediaPreviewTest, AFileNoDecoderTakesShowsWhyAndLeavesNoCopy) {
  Click("JUNK.MP3");
  // The decoders are installed here, so the file itself is at fault.
  ASSERT_TRUE(MediaPlayer::DecodersInstalled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Pane().State().kind == PreviewKind::MediaUnplayable; }, 10000));
  EXPECT_EQ(Player().State(), MediaState::Closed);
  auto* picture = qobject_cast<PictureView*>(Pane().ShownPage());
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->Explanation().startsWith("This sound or video file cannot be played."));
  EXPECT_FALSE(Pane().PlayButton().isVisible());
  EXPECT_EQ(MediaCopies(), 0);
}

TEST_F(MediaPreviewTest, TheCopyGoesWithANewScanThePaneClosingAndTheProgramsEnd) {
  Click("CLIP.AVI");
  const std::filesystem::path scanned = PlayedFile();
  ASSERT_TRUE(std::filesystem::exists(scanned));
  boxes_.reply = [](const Question&) { return Reply::Yes; };
  QSignalSpy ended(window_.get(), &MainWindow::operationEnded);
  test::PressButton(window_->ScanButton());  // the player closes once the source has opened for the scan
  EXPECT_TRUE(QTest::qWaitFor([&] { return Player().State() == MediaState::Closed; }, 10000));
  EXPECT_FALSE(std::filesystem::exists(scanned));
  ASSERT_TRUE(ended.wait(20000));

  Click("TONE.WAV");
  const std::filesystem::path copy = PlayedFile();
  ASSERT_TRUE(std::filesystem::exists(copy));
  QTest::mouseClick(&window_->PreviewButton(), Qt::LeftButton);
  EXPECT_EQ(Player().State(), MediaState::Closed);
  EXPECT_FALSE(std::filesystem::exists(copy));

  QTest::mouseClick(&window_->PreviewButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Player().State() == MediaState::Playing; }, 10000));
  const std::filesystem::path second = PlayedFile();
  ASSERT_TRUE(std::filesystem::exists(second));
  window_->close();
  window_.reset();
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_EQ(MediaCopies(), 0);
}

// A second program started with the same private folder clears copies that
// a crashed program left, and leaves the one the first program plays.
TEST_F(MediaPreviewTest, ASecondProgramKeepsTheFirstOnesCopyAndClearsACrashedOnes) {
  Click("CLIP.AVI");
  const std::filesystem::path copy = PlayedFile();
  ASSERT_TRUE(std::filesystem::exists(copy));
  const std::filesystem::path left = state_.File("media-Crash01.avi");
  test::TempDir scratch;
  ASSERT_FALSE(scratch.WriteFile("x", {1, 2, 3}).empty());
  std::filesystem::copy_file(scratch.File("x"), left);

  Session second_session(state_.path(), config_.path());
  test::TestChoosers second_choosers;
  const std::unique_ptr<MainWindow> second = test::QuietWindow(second_session, second_choosers, image_);
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(Player().State(), MediaState::Playing);
}

TEST(VideoRectTest, FitsTheVideoInsideTheMarginKeepingItsShapeCentred) {
  struct Case {
    QSize video, page;
    QRect expected;
  };
  const Case cases[] = {
      {{160, 120}, {380, 560}, {2, 139, 376, 282}},  // narrow page: as wide as it allows, enlarged
      {{640, 360}, {380, 100}, {105, 2, 170, 96}},   // low page: as high as it allows
      {{0, 120}, {380, 560}, {}},                   // no size known yet
      {{160, 120}, {4, 4}, {}},                     // no room inside the margin
  };
  for (const Case& c : cases)
    EXPECT_EQ(VideoRect(c.video, c.page), c.expected) << c.video.width() << " in " << c.page.width();
}

// Run by without_decoders.sh, as on a system without the FFmpeg-based and
// the JPEG decoders: a video whose decoder is missing names the packages,
// and a click on that offers the command that installs them.
TEST_F(MediaPreviewTest, DISABLED_WithoutDecodersTheVideoNamesThePackagesThatAddThem) {
  ASSERT_FALSE(MediaPlayer::DecodersInstalled());
  Click("CLIP.AVI");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Pane().State().kind == PreviewKind::MediaCodecMissing; }, 10000));
  auto* picture = qobject_cast<PictureView*>(Pane().ShownPage());
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->Explanation().contains("gstreamer1.0-libav"));
  EXPECT_EQ(MediaCopies(), 0);

  QString question;
  boxes_.while_open = [&](QMessageBox& box) {
    question = box.windowTitle() + "|" + box.text();
    box.button(QMessageBox::Ok)->click();
  };
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
  EXPECT_TRUE(question.startsWith("Confirm|You have chosen to install the decoders")) << question.toStdString();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "sudo apt-get install gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad "
            "gstreamer1.0-plugins-ugly");
}

}  // namespace
}  // namespace qm
