// The drive wizard on a drive list of headers, a FAT16 image made by
// mkfs.fat and a "physical drive" that is a zeroed file, worked by mouse
// and keyboard as a user would.
#include "shell/ui/drive_wizard_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/scripted_front_end.h"
#include "support/temp_dir.h"
#include "support/tool_files.h"

namespace qm {
namespace {

// What the details box must read whenever no drive is chosen: before the first click, after a
// click on a header, after a refresh and after an image that failed to open. The line break is
// part of every comparison.
constexpr const char* kNoDrive = "Select a drive to view the\ndetails";

std::string Prompt(DriveWizardDialog& dialog) { return dialog.Prompt().text().toStdString(); }
std::string Details(DriveWizardDialog& dialog) { return dialog.Details().toPlainText().toStdString(); }

// The tests address lines by row number, so the order SetUp gives the list matters: 0 "Drives", 1
// "Physical Drives", 2 disk_, 3 "Drive Images", 4 image_. A test that adds or removes entries
// shifts the rows behind them.
class DriveWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // -C creates the file, sized in blocks of 1024 bytes: 8192 blocks are 8 MB, or 16384 sectors
    // of 512 bytes, the figures the details are compared with. The sbin folders are added because
    // mkfs.fat is often installed there, off a plain user's PATH.
    if (!test::RunIn(dir_, "PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat -C -F 16 -s 1 fat16.img 8192"))
      GTEST_SKIP() << "mkfs.fat is needed";
    image_ = {"* fat16 (8.00 MB)", DriveKind::Image, dir_.File("fat16.img").string()};
    // The device name is only part of the line's text. The path behind it is a file in the
    // temporary folder, so no real disk is read.
    disk_ = {"Disk 1 /dev/sdz (1.00 MB)", DriveKind::Physical,
             dir_.WriteFile("disk.bin", std::vector<std::uint8_t>(1024 * 1024, 0))};
    drives_.entries = {{kDrivesHeader, DriveKind::Header, ""},
                       {kPhysicalDrivesHeader, DriveKind::Header, ""},
                       disk_,
                       {kDriveImagesHeader, DriveKind::Header, ""},
                       image_};
  }

  // The wizard up and active, so that keys reach it as on a desktop.
  std::unique_ptr<DriveWizardDialog> Open(WizardMode mode = WizardMode::Scan,
                                          InUseCheck in_use = [](const std::string&) { return std::nullopt; },
                                          MediumOpener opener = OpenFileMedium) {
    // The callback returns drives_ as it stands at each call, so a test changes the list by
    // editing drives_ and pressing Refresh. It captures the test object, so a dialog must not
    // outlive it; the tests keep theirs in local variables.
    auto dialog = std::make_unique<DriveWizardDialog>(
        mode,
        [this] {
          ++listings_;
          if (during_listing_) during_listing_();
          return drives_;
        },
        front_end_, nullptr, std::move(opener), std::move(in_use));
    dialog->show();
    dialog->activateWindow();
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    return dialog;
  }

  static void ClickRow(DriveWizardDialog& dialog, int row) {
    // Item views take mouse events on their viewport, and visualItemRect is in the viewport's
    // coordinates, so the click has to be sent there and not to the list itself.
    QListWidget& list = dialog.DriveListWidget();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
  }

  // The chosen line's medium is read off the window thread: its details come a moment later.
  static void WaitForDetails(DriveWizardDialog& dialog) {
    // Relies on the click itself putting up the "Reading " text. For a header, whose details are
    // kNoDrive, this returns at once. A timeout fails the test but leaves only this helper, so the
    // caller's next lines still run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Details(dialog).starts_with("Reading "); }, 5000));
  }

  static std::vector<std::string> Lines(DriveWizardDialog& dialog) {
    std::vector<std::string> lines;
    for (int row = 0; row < dialog.DriveListWidget().count(); ++row)
      lines.push_back(dialog.DriveListWidget().item(row)->text().toStdString());
    return lines;
  }

  test::TempDir dir_;
  DriveEntry image_;
  DriveEntry disk_;
  DriveList drives_;
  int listings_ = 0;
  std::function<void()> during_listing_;
  test::ScriptedFrontEnd front_end_;
};

TEST_F(DriveWizardTest, ChoosingALineShowsItsDetailsAndNextTakesIt) {
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), "Drive Wizard");
  EXPECT_EQ(Prompt(*dialog), "Please select a drive to scan.");
  EXPECT_EQ(Details(*dialog), kNoDrive);
  EXPECT_TRUE(dialog->Details().isReadOnly());
  EXPECT_FALSE(dialog->NextButton().isEnabled());
  EXPECT_TRUE(dialog->LeftOutNote().isHidden());
  EXPECT_EQ(listings_, 1);
  EXPECT_EQ(Lines(*dialog), (std::vector<std::string>{"Drives", "Physical Drives", disk_.text, "Drive Images",
                                                      image_.text}));
  // Headers cannot be taken and carry no icon; drives have one.
  QListWidget& list = dialog->DriveListWidget();
  EXPECT_FALSE(list.item(1)->flags() & Qt::ItemIsSelectable);
  EXPECT_TRUE(list.item(1)->icon().isNull());
  EXPECT_FALSE(list.item(2)->icon().isNull());
  ClickRow(*dialog, 0);
  // The opening prompt names the purpose, "to scan"; once a header has been clicked only the short
  // form is shown.
  EXPECT_EQ(Prompt(*dialog), "Please select a drive");
  EXPECT_FALSE(dialog->NextButton().isEnabled());

  ClickRow(*dialog, 4);
  WaitForDetails(*dialog);
  EXPECT_EQ(Prompt(*dialog), "Image File: * fat16 (8.00 MB)");
  EXPECT_EQ(Details(*dialog),
            "* fat16 (8.00 MB)\nFile System: FAT 16\nTotal sectors: 16384\nTotal Size: 8.00 MB");
  EXPECT_TRUE(dialog->NextButton().isEnabled());

  ClickRow(*dialog, 3);
  EXPECT_EQ(Prompt(*dialog), "Please select a drive");
  EXPECT_EQ(Details(*dialog), kNoDrive);
  EXPECT_FALSE(dialog->NextButton().isEnabled());
  EXPECT_TRUE(list.selectedItems().isEmpty());

  // A medium of under 3000 sectors with no boot sector is taken for a floppy.
  ClickRow(*dialog, 2);
  WaitForDetails(*dialog);
  EXPECT_EQ(Prompt(*dialog), "Physical: Disk 1 /dev/sdz (1.00 MB)");
  // 1024 * 1024 bytes are 2048 sectors of 512, which is below the 3000 mentioned above, hence FAT
  // 12 although nothing has formatted the file.
  EXPECT_EQ(Details(*dialog),
            "Disk 1 /dev/sdz (1.00 MB)\nFile System: FAT 12\nTotal sectors: 2048\nTotal Size: 1.00 MB");
  QTest::mouseClick(&dialog->NextButton(), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->Chosen(), disk_);
  EXPECT_TRUE(front_end_.messages.empty());
  EXPECT_TRUE(front_end_.questions.empty());
}

TEST_F(DriveWizardTest, ThePromptSaysWhatTheDriveIsFor) {
  const std::pair<WizardMode, const char*> cases[] = {
      {WizardMode::Scan, "Please select a drive to scan."},
      {WizardMode::Image, "Please select a drive to image."},
      {WizardMode::WriteImage, "Please select a drive to write an image file to."},
  };
  for (const auto& [mode, prompt] : cases) {
    SCOPED_TRACE(prompt);
    // The dialog is a temporary that lives until the comparison's operands have been worked out,
    // so each mode's wizard is gone before the next one opens. Prompt returns its own string,
    // which stays valid after that.
    EXPECT_EQ(Prompt(*Open(mode)), prompt);
  }
}

TEST_F(DriveWizardTest, AnImageThatCannotBeOpenedIsSaidOnceAndCannotBeTaken) {
  const DriveEntry gone{"* gone (1.00 MB)", DriveKind::Image, dir_.File("gone.img").string()};
  drives_.entries.push_back(gone);
  auto dialog = Open();
  // A readable image is chosen first so that Next is enabled. Otherwise the check that the failed
  // image disables it would hold from the start and prove nothing.
  ClickRow(*dialog, 4);
  WaitForDetails(*dialog);
  ASSERT_TRUE(dialog->NextButton().isEnabled());

  ClickRow(*dialog, 5);
  WaitForDetails(*dialog);
  ASSERT_EQ(front_end_.messages.size(), 1u);
  EXPECT_EQ(front_end_.messages[0].text, "The selected image could not be opened.");
  EXPECT_EQ(front_end_.messages[0].caption, "Image failed to open");
  EXPECT_EQ(front_end_.messages[0].icon, Icon::Warning);
  EXPECT_TRUE(front_end_.questions.empty());
  EXPECT_FALSE(dialog->NextButton().isEnabled());
  EXPECT_EQ(Prompt(*dialog), "Please select a drive");
  EXPECT_EQ(Details(*dialog), kNoDrive);
}

TEST_F(DriveWizardTest, RefreshListsTheDrivesAgain) {
  auto dialog = Open();
  ClickRow(*dialog, 4);
  WaitForDetails(*dialog);
  ASSERT_TRUE(dialog->NextButton().isEnabled());

  // Takes out entries 1 and 2, the physical header and disk_; the end of the range is not
  // included. Five entries become three, and image_ moves from row 4 to row 2.
  drives_.entries.erase(drives_.entries.begin() + 1, drives_.entries.begin() + 3);
  std::string details_meanwhile, prompt_meanwhile;
  // Set only after Open, because opening the wizard lists the drives too and would call this
  // before dialog has a value. It runs inside the Refresh click, before the new list is returned,
  // and so records what the window shows during the listing.
  during_listing_ = [&] {
    details_meanwhile = Details(*dialog);
    prompt_meanwhile = Prompt(*dialog);
  };
  QTest::mouseClick(&dialog->RefreshButton(), Qt::LeftButton);
  EXPECT_EQ(listings_, 2);
  EXPECT_EQ(details_meanwhile, "Refreshing drive list...");
  EXPECT_EQ(prompt_meanwhile, "Please select a drive");
  EXPECT_EQ(Lines(*dialog), (std::vector<std::string>{"Drives", "Drive Images", image_.text}));
  EXPECT_EQ(Details(*dialog), kNoDrive);
  EXPECT_FALSE(dialog->NextButton().isEnabled());
  EXPECT_TRUE(dialog->DriveListWidget().selectedItems().isEmpty());

  // The lines of the new list are the ones taken.
  ClickRow(*dialog, 2);
  WaitForDetails(*dialog);
  QTest::mouseClick(&dialog->NextButton(), Qt::LeftButton);
  // Row 2 was disk_ before the refresh, so a choice looked up in the old list would give the wrong
  // entry here.
  EXPECT_EQ(dialog->Chosen(), image_);
}

TEST_F(DriveWizardTest, WritingAnImageLeavesOutDrivesInUseAndSaysWhy) {
  const DriveEntry system{"sda1 (System)", DriveKind::Logical, "/dev/wizard-test-sda1"};
  drives_.entries.insert(drives_.entries.begin() + 1,
                         {DriveEntry{kLogicalDrivesHeader, DriveKind::Header, ""}, system});
  std::set<std::string> busy = {system.path};
  // busy is captured by reference: clearing it below changes the answers the same wizard gets at
  // its next refresh.
  auto dialog = Open(WizardMode::WriteImage, [&](const std::string& path) {
    return busy.count(path) ? std::optional<std::string>(path + " is mounted on /") : std::nullopt;
  });
  // Seven entries leave three lines. The drive in use goes together with its header, which would
  // have nothing under it, and in this mode the image and its header are left out as well.
  EXPECT_EQ(Lines(*dialog), (std::vector<std::string>{"Drives", "Physical Drives", disk_.text}));
  EXPECT_FALSE(dialog->LeftOutNote().isHidden());
  EXPECT_EQ(dialog->LeftOutNote().text(),
            "Drives in use are not listed: an image cannot be written onto them.\n"
            "sda1 (System): /dev/wizard-test-sda1 is mounted on /");

  busy.clear();
  QTest::mouseClick(&dialog->RefreshButton(), Qt::LeftButton);
  // With nothing in use, the logical drive and its header come back, while the image lines stay
  // out: they are missing because of the mode, not because of the check.
  EXPECT_EQ(Lines(*dialog), (std::vector<std::string>{"Drives", "Logical Drives", system.text, "Physical Drives",
                                                      disk_.text}));
  EXPECT_TRUE(dialog->LeftOutNote().isHidden());
}

TEST_F(DriveWizardTest, TheKeyboardAloneChoosesAndCancels) {
  auto dialog = Open();
  QListWidget& list = dialog->DriveListWidget();
  ASSERT_TRUE(list.hasFocus());
  QTest::keyClick(&list, Qt::Key_End);
  WaitForDetails(*dialog);
  EXPECT_EQ(Prompt(*dialog), "Image File: * fat16 (8.00 MB)");
  // Next has to be enabled before the Tab round below, since Tab passes over disabled widgets.
  ASSERT_TRUE(dialog->NextButton().isEnabled());

  // Tab goes list, Refresh, Next, Cancel.
  std::vector<QWidget*> order;
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(order, (std::vector<QWidget*>{&dialog->RefreshButton(), &dialog->NextButton(), &dialog->CancelButton()}));

  // A mnemonic presses its button the way a click shows: a moment later.
  QTest::keyClick(dialog.get(), Qt::Key_R, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return listings_ == 2; }, 1000));

  // The Tabs left the focus on Cancel, and the refresh brought a new list, so the focus and the
  // choice are both made again before Return is pressed.
  list.setFocus();
  QTest::keyClick(&list, Qt::Key_End);
  WaitForDetails(*dialog);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->Chosen(), image_);

  auto cancelled = Open();
  // A drive is chosen and fully read before Escape, so the empty Chosen below shows that
  // cancelling withholds a choice that Next could have taken.
  ClickRow(*cancelled, 4);
  WaitForDetails(*cancelled);
  QTest::keyClick(&cancelled->DriveListWidget(), Qt::Key_Escape);
  EXPECT_FALSE(cancelled->isVisible());
  EXPECT_EQ(cancelled->result(), QDialog::Rejected);
  EXPECT_FALSE(cancelled->Chosen().has_value());
}

TEST_F(DriveWizardTest, ADoubleClickOnADriveTakesItButNotOnAHeader) {
  auto dialog = Open();
  // A double click as the system delivers it: press, release, double click, release.
  const auto double_click = [&](int row) {
    QListWidget& list = dialog->DriveListWidget();
    const QPoint at = list.visualItemRect(list.item(row)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    // Lets the first click's reading finish, so that the double click arrives when the drive can
    // be taken. On a header there is nothing to wait for.
    WaitForDetails(*dialog);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
  };
  double_click(1);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->Chosen().has_value());
  double_click(2);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->Chosen(), disk_);
}

// Holds every opening of one path until the test lets it go (or a few
// seconds have passed, so that a window that waits for it fails instead of
// hanging); other paths open at once.
struct HeldPath {
  std::mutex mutex;
  std::condition_variable changed;
  // OpenHolding sets this before the dialog exists, and so before any reading can compare it.
  std::string path;
  bool held = true;
  // Counts the openings that have arrived and never goes down, so Waiting stays true after
  // Release.
  int waiting = 0;

  bool Waiting() {
    std::lock_guard lock(mutex);
    return waiting > 0;
  }
  void Release() {
    std::lock_guard lock(mutex);
    // Changed under the mutex, so that a thread cannot check held, miss the notification and then
    // sleep until its time runs out.
    held = false;
    changed.notify_all();
  }
};

MediumOpener HoldingOpener(std::shared_ptr<HeldPath> hold) {
  // Each copy of the opener holds a share in the HeldPath. A reading that outlives its dialog can
  // therefore still use it, and WaitForReadsToEnd can tell from the use count whether such a copy
  // is left.
  return [hold](const std::string& path, Access access) {
    {
      // The inner block ends the lock before the file is opened, so a slow opening does not block
      // the others. While it waits, wait_for gives up the mutex, which lets Waiting and Release
      // in. After Release the condition already holds, and later openings of the path do not wait.
      std::unique_lock lock(hold->mutex);
      if (path == hold->path) {
        ++hold->waiting;
        hold->changed.wait_for(lock, std::chrono::seconds(3), [&] { return !hold->held; });
      }
    }
    return OpenFileMedium(path, access);
  };
}

class DriveWizardThreads : public DriveWizardTest {
 protected:
  std::unique_ptr<DriveWizardDialog> OpenHolding(const std::string& path) {
    hold_->path = path;
    return Open(WizardMode::Scan, [](const std::string&) { return std::nullopt; }, HoldingOpener(hold_));
  }
  // Every reading has ended once only the test and the dialog (while it
  // lives) hold the opener; what they sent the window has arrived then.
  void WaitForReadsToEnd(long holders) {
    // holders is 2 while the dialog lives, hold_ and the dialog's opener, and 1 once it is
    // destroyed. Events are then processed so that results still queued for the window are
    // delivered before the caller compares anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold_.use_count() == holders; }, 5000));
    QCoreApplication::processEvents();
  }

  std::shared_ptr<HeldPath> hold_ = std::make_shared<HeldPath>();
};

TEST_F(DriveWizardThreads, ASlowDriveKeepsOnlyItsReadingWaitingAndTheLastLineChosenIsDescribed) {
  auto dialog = OpenHolding(disk_.path);
  ClickRow(*dialog, 2);
  // Checked straight after the click, with no wait: the text and prompt change at once, and only
  // Next depends on the reading.
  EXPECT_EQ(Details(*dialog), "Reading Disk 1 /dev/sdz (1.00 MB)...");
  EXPECT_EQ(Prompt(*dialog), "Physical: Disk 1 /dev/sdz (1.00 MB)");
  EXPECT_FALSE(dialog->NextButton().isEnabled());
  // The reading must have reached the opener before the test goes on. If Release came first, the
  // opening would not be held and the two readings need not overlap.
  ASSERT_TRUE(QTest::qWaitFor([&] { return hold_->Waiting(); }, 5000));

  // The window goes on meanwhile: another line is read and described.
  ClickRow(*dialog, 4);
  WaitForDetails(*dialog);
  const std::string image_details = "* fat16 (8.00 MB)\nFile System: FAT 16\nTotal sectors: 16384\nTotal Size: 8.00 MB";
  EXPECT_EQ(Details(*dialog), image_details);
  EXPECT_TRUE(dialog->NextButton().isEnabled());

  // The slow drive's answer comes too late to replace the line chosen since.
  hold_->Release();
  // Without this wait the checks below could pass simply because the late answer had not arrived
  // yet.
  WaitForReadsToEnd(2);
  EXPECT_EQ(Details(*dialog), image_details);
  EXPECT_EQ(Prompt(*dialog), "Image File: * fat16 (8.00 MB)");
  QTest::mouseClick(&dialog->NextButton(), Qt::LeftButton);
  EXPECT_EQ(dialog->Chosen(), image_);
}

TEST_F(DriveWizardThreads, AHeaderChosenWhileADriveIsReadStaysChosen) {
  auto dialog = OpenHolding(disk_.path);
  ClickRow(*dialog, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hold_->Waiting(); }, 5000));
  // Chosen while the disk's opening is still held, so the late answer finds no drive selected,
  // unlike the test above, where another drive is.
  ClickRow(*dialog, 3);
  EXPECT_EQ(Details(*dialog), kNoDrive);
  hold_->Release();
  WaitForReadsToEnd(2);
  EXPECT_EQ(Details(*dialog), kNoDrive);
  EXPECT_EQ(Prompt(*dialog), "Please select a drive");
  EXPECT_FALSE(dialog->NextButton().isEnabled());
}

TEST_F(DriveWizardThreads, ClosingTheWizardWhileADriveIsReadDropsTheReadingAndItsWords) {
  const DriveEntry gone{"* gone (1.00 MB)", DriveKind::Image, dir_.File("gone.img").string()};
  drives_.entries.push_back(gone);
  auto dialog = OpenHolding(gone.path);
  ClickRow(*dialog, 5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hold_->Waiting(); }, 5000));
  QTest::mouseClick(&dialog->CancelButton(), Qt::LeftButton);
  // Destroys the dialog and with it its copy of the opener, which leaves the held reading as the
  // only other holder; hence the 1 below.
  dialog.reset();
  // The image that cannot be opened has no one left to be told about.
  hold_->Release();
  WaitForReadsToEnd(1);
  // With the wizard still open, a missing image brings up one warning, as an earlier test checks.
  // front_end_ belongs to the test and outlives the dialog, so a late message would be recorded
  // here.
  EXPECT_TRUE(front_end_.messages.empty());
  EXPECT_TRUE(front_end_.questions.empty());
}

}  // namespace
}  // namespace qm
