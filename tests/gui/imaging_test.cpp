// The Imaging command through the main window, on loop devices over images
// made by mkfs.fat, mtools and sfdisk (root only): a drive imaged, the image
// opened and scanned, then taken off the list; a partition imaged compressed
// from the Auto Settings list; an image written onto a drive with its
// confirmation, and a mounted drive left off the write targets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <sstream>

#include "common/ui/sector_range_fields.h"
#include "gui/main_window_fixture.h"
#include "imaging/ui/drive_image_dialog.h"
#include "imaging/ui/image_file_dialog.h"
#include "imaging/ui/image_range_dialog.h"
#include "session/tip_texts.h"
#include "shell/ui/drive_wizard_dialog.h"
#include "support/cli_run.h"
#include "support/shell.h"
#include "support/tool_files.h"

namespace qm {
namespace {

// The user check comes first, so an ordinary user's run never starts the shell to look for
// losetup.
bool CanUseLoopDevices() { return geteuid() == 0 && test::ShellLine("command -v losetup").has_value(); }

// The range is half open: `end_sector` is the first sector left out. Part(disk, 2112, 4160) takes
// bytes 1081344 up to 2129920, which is 2048 sectors or 1 MiB. Nothing is clamped, so `bytes` must
// reach at least to end_sector * 512.
std::vector<std::uint8_t> Part(const std::vector<std::uint8_t>& bytes, std::uint64_t first_sector,
                               std::uint64_t end_sector) {
  // Iterator offsets are signed, hence the casts from the unsigned sector arithmetic.
  return {bytes.begin() + static_cast<std::ptrdiff_t>(first_sector * 512),
          bytes.begin() + static_cast<std::ptrdiff_t>(end_sector * 512)};
}

// Each test attaches its loop devices before it first calls Window(), and that call builds the
// main window. Handlers for the modal windows are set before the click that leads to them, because
// the click does not return while a modal window is open.
class ImagingTest : public test::MainWindowFixture {
 protected:
  // A skip raised in SetUp keeps the test body from running at all, so the bodies can take root
  // and losetup for granted.
  void SetUp() override {
    if (!CanUseLoopDevices()) GTEST_SKIP() << "needs root and losetup";
  }

  // A FAT12 floppy with KEEP.TXT and the deleted GONE.TXT.
  std::string Floppy(const std::string& name) {
    // The steps are chained with &&, so one missing tool or failed step gives an empty path, which
    // the callers assert on. The sbin directories are added because mkfs.fat often lives there,
    // outside an ordinary PATH. The size is in 1024-byte blocks: 1440 of them make 1474560 bytes.
    if (!test::RunIn(files_, "PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat -C -F 12 " + name +
                                 " 1440 >/dev/null && printf 'kept' > keep.txt && printf 'gone soon' > gone.txt"
                                 " && mcopy -i " + name + " keep.txt ::KEEP.TXT && mcopy -i " + name +
                                 " gone.txt ::GONE.TXT && mdel -i " + name + " ::GONE.TXT"))
      return {};
    return files_.File(name).string();
  }

  // Presses Imaging, and in the Drive Image window the button `press` picks.
  void RunImaging(std::function<QAbstractButton&(DriveImageDialog&)> press) {
    bool seen = false;
    // This only starts a timer that looks for the window. The timer fires inside the event loop of
    // the modal window that the click below opens, so setting it after the click would be too
    // late.
    WhenModalOpens<DriveImageDialog>([&](DriveImageDialog& dialog) { QTest::mouseClick(&press(dialog), Qt::LeftButton); },
                                     &seen);
    QTest::mouseClick(&Window().ImagingButton(), Qt::LeftButton);
    EXPECT_TRUE(seen);
  }

  // Both conditions matter: the count shows that the expected operations have ended, and the busy
  // flag that no further one is running. `ends` is 2 where imaging is followed by a scan. The spy
  // must exist before the first operation starts, or its signal is missed.
  bool WaitIdle(int ends, QSignalSpy& ended) {
    return QTest::qWaitFor([&] { return ended.count() >= ends && !Window().State().busy.load(); }, 30000);
  }

  // Whether a line of the event log ends with `text` (after its time).
  bool Logged(const std::string& text) {
    // getline removes the line feed and the cut at '\r' a carriage return; without one, find gives
    // npos and the line stays whole. The " - " in front of `text` makes the whole message match,
    // not just its tail.
    std::istringstream log(session_.scan.log.Text());
    for (std::string line; std::getline(log, line);)
      if (line.substr(0, line.find('\r')).ends_with(" - " + text)) return true;
    return false;
  }
};

TEST_F(ImagingTest, ADriveIsImagedOpenedScannedAndTakenOffTheList) {
  const std::string floppy = Floppy("floppy.img");
  ASSERT_FALSE(floppy.empty()) << "mkfs.fat and mtools are needed";
  const test::LoopDevice source(floppy);
  if (source.Path().empty()) GTEST_SKIP() << "no free loop device";
  QString proposed;
  choosers_.image_file = [&](const QString& name) {
    proposed = name;
    return QString::fromStdString(files_.File("copy.bin").string());
  };
  bool wizard_seen = false;
  bool range_seen = false;
  QString range_label;
  // Both waits are on at once and each reacts only to its own window type, so the drive list and
  // the range window are answered in whatever order they appear.
  WhenModalOpens<DriveWizardDialog>(
      [&](DriveWizardDialog& wizard) {
        EXPECT_EQ(wizard.Prompt().text(), "Please select a drive to image.");
        for (int row = 0; row < wizard.DriveListWidget().count(); ++row)
          EXPECT_FALSE(wizard.DriveListWidget().item(row)->text().startsWith(QLatin1Char('*')))
              << "an image is not imaged again";
        PickDrive(wizard, QStringLiteral("Disk "), source.Path());
      },
      &wizard_seen);
  WhenModalOpens<ImageRangeDialog>(
      [&](ImageRangeDialog& range) {
        range_label = range.Label().text();
        EXPECT_TRUE(range.WholeDriveButton().isChecked());
        EXPECT_FALSE(range.Range().StartBox().isEnabled());
        EXPECT_FALSE(range.CompressBox().isChecked());
        QTest::mouseClick(&range.OkButton(), Qt::LeftButton);
      },
      &range_seen);
  // Open the new image? Scan it now?
  answers_ = {Reply::Yes, Reply::Yes};
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  RunImaging([](DriveImageDialog& dialog) -> QAbstractButton& { return dialog.CreateButton(); });
  EXPECT_TRUE(wizard_seen);
  EXPECT_TRUE(range_seen);
  // Two ends are expected: the imaging itself, then the scan that the second Yes starts.
  ASSERT_TRUE(WaitIdle(2, ended));
  EXPECT_NE(std::find(tips_opened_.begin(), tips_opened_.end(), kDriveImageTipId), tips_opened_.end());

  EXPECT_TRUE(proposed.startsWith(QStringLiteral("Disk_")) && proposed.endsWith(QStringLiteral("_Image.bin")))
      << proposed.toStdString();
  // The size is 1474560 / 1048576 = 1.40625, shown as 1.41.
  EXPECT_TRUE(range_label.startsWith(QStringLiteral("Drive selected for imaging: Disk ")) &&
              range_label.endsWith(QStringLiteral("(1.41 MB)")))
      << range_label.toStdString();
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_EQ(questions_[0].text,
            "Imaging of drive has completed successfully.\nWould you like to open the drive image now?");
  EXPECT_EQ(questions_[1].caption, "Drive image opened");
  const std::vector<std::uint8_t> original = test::ReadBytes(floppy);
  const std::vector<std::uint8_t> copy = test::ReadBytes(files_.File("copy.bin").string());
  // Only the leading bytes are compared, so the image file may hold more after the drive's data.
  // The size check keeps the iterator range below within `copy`.
  ASSERT_GE(copy.size(), original.size());
  EXPECT_EQ(std::vector<std::uint8_t>(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(original.size())),
            original);
  EXPECT_TRUE(Window().Selector().currentText().startsWith(QStringLiteral("* copy (")));
  // Deleting a file on FAT overwrites the first character of its name in the directory, so
  // GONE.TXT is listed as ?ONE.TXT.
  EXPECT_GE(RowNamed(QStringLiteral("?ONE.TXT")), 0) << "the Fast scan of the image finds the deleted file";
  EXPECT_TRUE(Logged("Disk imaging started"));
  EXPECT_TRUE(Logged("Disk imaging completed successfully"));

  // Remove takes the image and its results away, once its real question is
  // answered Yes.
  std::vector<std::string> boxes;
  AnswerEveryBox(QStringLiteral("Yes"), &boxes);
  RunImaging([](DriveImageDialog& dialog) -> QAbstractButton& {
    EXPECT_TRUE(dialog.RemoveButton().isEnabled());
    // Queued, because RunImaging still has to click the button this lambda returns. A direct
    // reject would close the window before that click.
    QMetaObject::invokeMethod(&dialog, [&dialog] { dialog.reject(); }, Qt::QueuedConnection);
    return dialog.RemoveButton();
  });
  // The question gets its Yes; a box without a button of that name is closed with its first
  // button.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0],
            "Are you sure you want to REMOVE the Drive Image file\nfrom the drive list? All scanned image results "
            "will be lost!");
  EXPECT_EQ(boxes[1], "Drive Image removed successfully.");
  EXPECT_EQ(Window().Model().rowCount(), 0);
  EXPECT_EQ(Window().Selector().findText(QStringLiteral("* copy"), Qt::MatchStartsWith), -1);
  EXPECT_EQ(Window().StatusText(), kSelectDriveStatus);
}

TEST_F(ImagingTest, APartitionFromAutoSettingsIsImagedCompressed) {
  // Two partitions with free space after them.
  const std::string disk =
      test::SfdiskImage(files_.path(), "disk.img", 8192, "label: dos\\nstart=64, size=2048, type=6\\n"
                                                         "start=2112, size=2048, type=6\\n");
  ASSERT_FALSE(disk.empty()) << "sfdisk is needed";
  {
    std::vector<std::uint8_t> bytes = test::ReadBytes(disk);
    // The fill covers exactly the second partition, sectors 2112 to 4159, with the byte values 0,
    // 7, 14 and so on, repeating every 256 bytes. That gives the comparison at the end something
    // other than zeros to check, and the compression something to shrink.
    for (std::size_t i = 2112 * 512; i < 4160 * 512; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    files_.WriteFile("disk.img", bytes);
  }
  const test::LoopDevice loop(disk);
  if (loop.Path().empty()) GTEST_SKIP() << "no free loop device";
  choosers_.image_file = [&](const QString&) { return QString::fromStdString(files_.File("part.bin").string()); };
  bool wizard_seen = false;
  bool range_seen = false;
  WhenModalOpens<DriveWizardDialog>(
      [&](DriveWizardDialog& wizard) { PickDrive(wizard, QStringLiteral("Disk "), loop.Path()); }, &wizard_seen);
  // The range window by keyboard alone: Alt and the letter, arrows, Enter.
  WhenModalOpens<ImageRangeDialog>(
      [&](ImageRangeDialog& range) {
        // Alt shortcuts reach only the active window, so no key is sent before the window is
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&range));
        const auto key = [&range](Qt::Key letter) { QTest::keyClick(&range, letter, Qt::AltModifier); };
        key(Qt::Key_P);
        // A shortcut presses the button with a short animation and the check follows on release,
        // so the state is waited for and not read at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return range.RangeButton().isChecked(); }));
        ASSERT_TRUE(range.Range().StartBox().isEnabled());
        EXPECT_FALSE(range.ResetButton().isEnabled());
        // A last sector past the disk is refused and the boxes go back to the whole disk.
        key(Qt::Key_L);
        ASSERT_TRUE(range.Range().LastBox().hasFocus());
        range.Range().LastBox().selectAll();
        // The disk has 8192 sectors, so 8191 is the highest last sector and 99999 lies well past
        // it.
        QTest::keyClicks(&range.Range().LastBox(), QStringLiteral("99999"));
        EXPECT_TRUE(range.ResetButton().isEnabled());
        QTest::keyClick(&range.Range().LastBox(), Qt::Key_Return);
        ASSERT_FALSE(messages_.empty());
        EXPECT_EQ(messages_.back().text, "Please select a valid start and end sector value.");
        EXPECT_EQ(range.Range().LastBox().text(), QStringLiteral("8191"));
        // Entire Disk, the first partition, then the second.
        key(Qt::Key_A);
        QComboBox& list = range.Range().AutoSettingsBox();
        ASSERT_TRUE(list.hasFocus());
        // Two steps down from Entire Disk reach the second partition. The names count from zero,
        // so it is called Partition 1.
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::keyClick(&list, Qt::Key_Down);
        EXPECT_TRUE(list.currentText().startsWith(QStringLiteral("Partition 1"))) << list.currentText().toStdString();
        EXPECT_EQ(range.Range().StartBox().text(), QStringLiteral("2112"));
        // The box holds the last sector itself: 2112 + 2048 - 1 = 4159. The 2048 sectors of 512
        // bytes make the 1.00 MB in the label.
        EXPECT_EQ(range.Range().LastBox().text(), QStringLiteral("4159"));
        EXPECT_TRUE(range.Label().text().endsWith(QStringLiteral("(1.00 MB)"))) << range.Label().text().toStdString();
        key(Qt::Key_M);
        ASSERT_TRUE(QTest::qWaitFor([&] { return range.CompressBox().isChecked(); }));
        QTest::keyClick(&range.CompressBox(), Qt::Key_Return);
      },
      &range_seen);
  answers_ = {Reply::No};  // not opened
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  // The Drive Image window by keyboard too: Alt+C is Create Image.
  bool image_window_seen = false;
  WhenModalOpens<DriveImageDialog>(
      [](DriveImageDialog& dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);
      },
      &image_window_seen);
  QTest::mouseClick(&Window().ImagingButton(), Qt::LeftButton);
  EXPECT_TRUE(image_window_seen);
  ASSERT_TRUE(range_seen);
  // One end only: with the No above, the image is not opened and no scan follows.
  ASSERT_TRUE(WaitIdle(1, ended));
  // The image is compressed, so it is expanded by the command line program before its bytes can be
  // compared with the partition's.
  const auto expand = test::RunCli(files_, "image expand " + files_.File("part.bin").string() + " " +
                                               files_.File("plain.bin").string() + " --quiet");
  ASSERT_EQ(expand.status, 0) << expand.err;
  EXPECT_EQ(test::ReadBytes(files_.File("plain.bin").string()), Part(test::ReadBytes(disk), 2112, 4160));
  // The log names the end as the first sector not imaged, 4160, where the window showed 4159.
  EXPECT_TRUE(Logged("Imaging sectors 2112 to 4160"));
}

TEST_F(ImagingTest, AnImageIsWrittenOntoAnUnmountedDriveOnlyWhenConfirmed) {
  const std::string floppy = Floppy("floppy.img");
  ASSERT_FALSE(floppy.empty()) << "mkfs.fat and mtools are needed";
  // The target has the floppy's exact size, so whole contents can be compared: all zeros while
  // nothing is written, the floppy's bytes afterwards.
  const std::vector<std::uint8_t> zeros(test::ReadBytes(floppy).size(), 0);
  const test::LoopDevice target(files_.WriteFile("target.img", zeros));
  // A mounted drive is no write target.
  const std::string busy_file = files_.WriteFile("busy.img", std::vector<std::uint8_t>(1 << 20, 0));
  ASSERT_TRUE(test::RunIn(files_, "PATH=\"$PATH:/usr/sbin:/sbin\" mke2fs -q -F busy.img >/dev/null 2>&1"));
  const test::LoopDevice busy(busy_file);
  if (target.Path().empty() || busy.Path().empty()) GTEST_SKIP() << "no free loop device";
  const std::filesystem::path mount_point = files_.File("mounted");
  // Declared after `busy`, so it is destroyed first and the mount goes before the loop device
  // under it.
  const test::ReadOnlyMount mounted(busy.Path(), mount_point, "ext2");
  if (!mounted.Mounted()) GTEST_SKIP() << "cannot mount ext2 here";

  // Write, answer No to the erase question, then again with Yes.
  for (const Reply reply : {Reply::No, Reply::Yes}) {
    // The No round has to come first: it expects a target still full of zeros, which the Yes round
    // overwrites.
    bool wizard_seen = false;
    bool file_seen = false;
    QString note;
    bool busy_listed = false;
    WhenModalOpens<DriveWizardDialog>(
        [&](DriveWizardDialog& wizard) {
          EXPECT_EQ(wizard.Prompt().text(), "Please select a drive to write an image file to.");
          // The note is copied here because the wizard is gone by the time it is checked.
          note = wizard.LeftOutNote().text();
          for (int row = 0; row < wizard.DriveListWidget().count(); ++row)
            busy_listed |= wizard.DriveListWidget().item(row)->text().contains(QString::fromStdString(busy.Path()));
          PickDrive(wizard, QStringLiteral("Disk "), target.Path());
        },
        &wizard_seen);
    WhenModalOpens<ImageFileDialog>(
        [&](ImageFileDialog& dialog) {
          QTest::keyClicks(&dialog.PathBox(), QString::fromStdString(floppy));
          QTest::keyClick(&dialog.PathBox(), Qt::Key_Return);
        },
        &file_seen);
    // Cleared in each round, so the count of one below covers this round's question alone.
    questions_.clear();
    answers_ = {reply};
    QSignalSpy ended(&Window(), &MainWindow::operationEnded);
    RunImaging([](DriveImageDialog& dialog) -> QAbstractButton& { return dialog.WriteButton(); });
    ASSERT_TRUE(wizard_seen);
    ASSERT_TRUE(file_seen);
    // operationEnded is expected after a No as well, so both rounds wait for one end.
    ASSERT_TRUE(WaitIdle(1, ended));
    EXPECT_FALSE(busy_listed);
    EXPECT_TRUE(note.contains(QString::fromStdString(busy.Path())) && note.contains(QString::fromStdString(mount_point.string())))
        << note.toStdString();
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(questions_[0].text.starts_with("floppy.img has been selected to write to Disk ")) << questions_[0].text;
    EXPECT_NE(questions_[0].text.find("This operation will erase all the data on Disk "), std::string::npos);
    // Read through the device and not the backing file, so this sees what the drive itself now
    // holds.
    EXPECT_EQ(test::ReadBytes(target.Path()), reply == Reply::Yes ? test::ReadBytes(floppy) : zeros);
  }
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().caption, "Imaging complete");
}

}  // namespace
}  // namespace qm
