// The questions before a scan, through the main window on loop devices
// (root only): the partition prompt of a physical disk leading to the manual
// settings, and the folder prompt of a mounted volume limiting a Fast scan to
// one folder; "Do not show this again" and the Options menu's switches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "gui/main_window_fixture.h"
#include "session/settings.h"
#include "shell/ui/drive_wizard_dialog.h"
#include "shell/ui/manual_override_dialog.h"
#include "support/shell.h"

namespace qm {
namespace {

bool CanUseLoopDevices() { return geteuid() == 0 && test::ShellLine("command -v losetup").has_value(); }

class ScanPromptsTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    if (!CanUseLoopDevices()) GTEST_SKIP() << "needs root and losetup";
  }

  // Answers the next prompt with its box ticked or not; records its words.
  void WhenPromptOpens(QMessageBox::StandardButton button, bool never_again) {
    boxes_.while_open = [this, button, never_again](QMessageBox& box) {
      // The prompts are the boxes with "Do not show this again".
      if (!box.checkBox() || prompt_seen_) return;
      prompt_seen_ = true;
      prompts_.push_back(box.text());
      if (never_again) QTest::mouseClick(box.checkBox(), Qt::LeftButton, {}, QPoint(6, box.checkBox()->height() / 2));
      QTest::mouseClick(box.button(button), Qt::LeftButton);
    };
  }

  // The Options menu's item, as its menu shows it.
  void ChooseOption(const QString& item) {
    QAction* action = OptionAction(item);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
  }

  QAction* OptionAction(const QString& text) {
    for (QAction* action : Window().findChildren<QAction*>())
      if (action->text() == text) return action;
    return nullptr;
  }

  void ScanAndWait() {
    QSignalSpy ended(&Window(), &MainWindow::operationEnded);
    QTest::mouseClick(&Window().ScanButton(), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(20000));
  }

  std::vector<QString> prompts_;
  bool prompt_seen_ = false;
};

TEST_F(ScanPromptsTest, ThePartitionPromptOfAPhysicalDiskLeadsToTheManualSettings) {
  // A deleted file on the second partition only.
  const std::string disk = test::SfdiskImage(files_.path(), "disk.img", 32768,
                                             "label: dos\\nstart=2048, size=8192, type=6\\n"
                                             "start=12288, size=8192, type=6\\n");
  if (disk.empty()) GTEST_SKIP() << "sfdisk is needed";
  const std::string fill = "export MTOOLS_SKIP_CHECK=1 PATH=$PATH:/usr/sbin:/sbin && cd '" + files_.path().string() +
                           "' && mkfs.fat --offset 2048 -F 16 -s 1 disk.img 4096 >/dev/null && "
                           "mkfs.fat --offset 12288 -F 16 -s 1 disk.img 4096 >/dev/null && seq 1 500 > gone.txt && "
                           "mcopy -i disk.img@@6291456 gone.txt ::GONE.TXT && mdel -i disk.img@@6291456 ::GONE.TXT";
  ASSERT_EQ(std::system(fill.c_str()), 0) << fill;
  const test::LoopDevice loop(disk);
  if (loop.Path().empty()) GTEST_SKIP() << "no free loop device";

  // The wizard picks the disk at every scan once the option is on.
  ChooseOption(QStringLiteral("Always show Drive Wizard"));
  EXPECT_NE(session_.options.word0 & kOptionAlwaysDriveWizard, 0u);
  bool wizard_seen = false;
  WhenModalOpens<DriveWizardDialog>(
      [&](DriveWizardDialog& wizard) { PickDrive(wizard, QStringLiteral("Disk "), loop.Path()); },
      &wizard_seen);
  WhenPromptOpens(QMessageBox::Yes, true);
  bool settings_seen = false;
  WhenModalOpens<ManualOverrideDialog>(
      [&](ManualOverrideDialog& dialog) {
        QComboBox& choices = dialog.AutoSettingsBox();
        const int second = choices.findText(QStringLiteral("Partition 1"), Qt::MatchStartsWith);
        ASSERT_GE(second, 0);
        choices.setCurrentIndex(second);
        emit choices.activated(second);
        QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
      },
      &settings_seen);
  ScanAndWait();
  ASSERT_TRUE(wizard_seen);
  ASSERT_TRUE(prompt_seen_);
  ASSERT_TRUE(settings_seen);
  ASSERT_EQ(prompts_.size(), 1u);
  EXPECT_TRUE(prompts_[0].startsWith(QStringLiteral("The Fast scan will detect"))) << prompts_[0].toStdString();
  EXPECT_NE(session_.options.word1 & kOptionNoPartitionPrompts, 0u) << "the box was ticked";
  EXPECT_NE(session_.scan.log.Text().find("Sectors 12288 to 20479 being scanned"), std::string::npos);
  EXPECT_GE(RowNamed(QStringLiteral("?ONE.TXT")), 0) << "the second partition was scanned";

  // Ticked: the next scan of the disk asks no more (results lost; manual settings off).
  prompt_seen_ = false;
  WhenPromptOpens(QMessageBox::No, false);
  WhenModalOpens<DriveWizardDialog>(
      [&](DriveWizardDialog& wizard) { PickDrive(wizard, QStringLiteral("Disk "), loop.Path()); }, &wizard_seen);
  answers_ = {Reply::Yes, Reply::Yes};
  ScanAndWait();
  EXPECT_FALSE(prompt_seen_);
  ChooseOption(QStringLiteral("Always show Drive Wizard"));
  EXPECT_EQ(session_.options.word0 & kOptionAlwaysDriveWizard, 0u);
}

// The volume is ext2, which every kernel mounts: the prompt and the folder
// chosen are the point here (which folders a restricted scan keeps is the FAT
// and NTFS readers' own test).
TEST_F(ScanPromptsTest, TheFolderPromptOfAMountedVolumeLimitsTheFastScanToTheChosenFolder) {
  const std::string file = files_.WriteFile("usb.img", std::vector<std::uint8_t>(1 << 20, 0));
  if (std::system(("mke2fs -q -F -L USB " + file + " >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "no mke2fs";
  const test::LoopDevice loop(file);
  if (loop.Path().empty()) GTEST_SKIP() << "no free loop device";
  const std::filesystem::path mount_point = files_.File("usb");
  const test::ReadOnlyMount mounted(loop.Path(), mount_point, "ext2");
  if (!mounted.Mounted()) GTEST_SKIP() << "cannot mount ext2 here";
  test::PressButton(Window().RefreshButton());
  // The volume's line (the disk's line starts with "Disk").
  const int line = Window().Selector().findText(QString::fromStdString(loop.Path()), Qt::MatchStartsWith);
  ASSERT_GE(line, 0);
  Window().Selector().setCurrentIndex(line);
  QString browsed_from;
  choosers_.scan_folder = [&](const QString& root) {
    browsed_from = root;
    return root + QStringLiteral("/lost+found");
  };
  ASSERT_TRUE(OptionAction(QStringLiteral("Always show Folder Prompt"))->isChecked());
  WhenPromptOpens(QMessageBox::Yes, false);
  ScanAndWait();
  ASSERT_TRUE(prompt_seen_);
  EXPECT_NE(prompts_[0].indexOf(QString::fromStdString(mount_point.string())), -1) << prompts_[0].toStdString();
  EXPECT_EQ(browsed_from.toStdString(), mount_point.string());
  // Named as the scan compares the folders with it, below the volume.
  EXPECT_NE(session_.scan.log.Text().find(" - lost+found selected for fast scan."), std::string::npos)
      << session_.scan.log.Text();

  // "Do not show this again" with No: the whole volume, and the menu item follows.
  prompt_seen_ = false;
  browsed_from.clear();
  WhenPromptOpens(QMessageBox::No, true);
  ScanAndWait();
  ASSERT_TRUE(prompt_seen_);
  EXPECT_TRUE(browsed_from.isEmpty());
  EXPECT_NE(session_.options.word0 & kOptionNoFolderPrompt, 0u);
  EXPECT_FALSE(OptionAction(QStringLiteral("Always show Folder Prompt"))->isChecked());
  // Not shown again.
  prompt_seen_ = false;
  WhenPromptOpens(QMessageBox::No, false);
  ScanAndWait();
  EXPECT_FALSE(prompt_seen_);
  ChooseOption(QStringLiteral("Always show Folder Prompt"));
  EXPECT_EQ(session_.options.word0 & kOptionNoFolderPrompt, 0u);
}

}  // namespace
}  // namespace qm
