// The guided start through the main window's Wizard button: the task, the
// Drive Wizard, how the data was lost and the scan that follows from it;
// Back and Cancel; the start-up box; and the drive image path into the Drive
// Image window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBrowser>
#include <QToolButton>

#include "gui/main_window_fixture.h"
#include "common/ui/user_guide_window.h"
#include "imaging/ui/drive_image_dialog.h"
#include "session/settings.h"
#include "session/tip_texts.h"
#include "shell/ui/drive_properties_dialog.h"
#include "shell/ui/manual_override_dialog.h"
#include "shell/ui/scenario_dialog.h"
#include "shell/ui/start_wizard_dialog.h"

namespace qm {
namespace {

// Walks the guided start by arming handlers for modal dialogs before the Wizard button is pressed,
// because the press returns after the dialogs it opens have closed. The When... methods arm one
// handler each and take a `next` that arms the following one, so nested calls read as the path
// through the windows. WizardScans makes the press, waits if a scan is running and tells whether
// one ended. Tests then judge the run by the session's log and by the questions and tips the
// fixture gathered.
class WizardTest : public test::MainWindowFixture {
 protected:
  // An image with deleted files, on the drive list but not scanned.
  void AddImage() {
    image_ = files_.WriteFile("fat16.img", test::ReadGzFixture("fat16.img.gz"));
    test::PressButton(Window().OpenImageButton());
    // Checked and cleared so that later counts of questions_ cover the wizard's own. Tests fill
    // answers_ after calling this, so no reply meant for the wizard is there to answer this offer.
    ASSERT_TRUE(questions_.size() == 1) << "the offer to scan the image, declined";
    questions_.clear();
  }

  // The start window, answered by a click on `task`'s button (or Cancel);
  // then `next` for the window after it.
  void WhenStartOpens(WizardTask task, std::function<void()> next = {}) {
    WhenModalOpens<StartWizardDialog>(
        [this, task, next](StartWizardDialog& start) {
          // Arms the next window first, because the click below closes this one and leads on to
          // that one. A task other than the two compared here keeps the Cancel button.
          if (next) next();
          QAbstractButton* button = &start.CancelButton();
          if (task == WizardTask::FileRecovery) button = &start.FileRecoveryButton();
          if (task == WizardTask::DriveImage) button = &start.DriveImageButton();
          QTest::mouseClick(button, Qt::LeftButton);
        },
        &seen_);
  }

  // The Drive Wizard takes the image's line; then `next`.
  void WhenDriveWizardOpens(std::function<void()> next = {}) {
    WhenModalOpens<DriveWizardDialog>(
        [next](DriveWizardDialog& wizard) {
          if (next) next();
          PickDrive(wizard, QStringLiteral("*"), "fat16");
        },
        &seen_);
  }

  // The scenario window: the choice by its words and Next, or Back or Cancel.
  void WhenScenarioOpens(const QString& choice, std::function<void()> next = {}) {
    WhenModalOpens<ScenarioDialog>(
        [this, choice, next](ScenarioDialog& scenario) {
          scenario_heading_ = scenario.Heading().text();
          back_shown_ = scenario.BackButton().isVisible();
          if (next) next();
          if (choice == QStringLiteral("Back")) return QTest::mouseClick(&scenario.BackButton(), Qt::LeftButton);
          if (choice == QStringLiteral("Cancel")) return QTest::mouseClick(&scenario.CancelButton(), Qt::LeftButton);
          EXPECT_FALSE(scenario.NextButton().isEnabled()) << "nothing is chosen yet";
          for (QRadioButton* button : scenario.ChoiceButtons()) {
            // The shortcut mark is dropped first, so "Deleted a &Partition" matches the choice
            // "Deleted a Partition". text() returns a copy, so the button itself is unchanged.
            if (button->text().remove(QLatin1Char('&')) == choice) {
              // Six pixels from the left edge lies on the round indicator. The middle of a button
              // stretched wider than its words can fall outside the area that Qt accepts as a
              // click.
              QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
              ASSERT_TRUE(scenario.NextButton().isEnabled());
              return QTest::mouseClick(&scenario.NextButton(), Qt::LeftButton);
            }
          }
          ADD_FAILURE() << "no choice " << choice.toStdString();
          // Closes the window so that its modal loop ends and the test fails instead of hanging.
          scenario.reject();
        },
        &seen_);
  }

  // Presses Wizard and waits for the scan it starts, if any.
  bool WizardScans() {
    QSignalSpy ended(&Window(), &MainWindow::operationEnded);
    QTest::mouseClick(&Window().WizardButton(), Qt::LeftButton);
    // A scan asked for by the Drive Image window starts once it has closed.
    QCoreApplication::processEvents();
    // Not busy means that no scan began or that it has already ended, and the spy tells the two
    // apart. wait() sees new signals and not those already recorded, so it is kept for a scan
    // still running.
    if (!Window().State().busy) return !ended.isEmpty();
    return ended.wait(20000);
  }

  std::string Log() const { return session_.scan.log.Text(); }

  // Shared by the start, Drive Wizard and scenario handlers, so true means that at least one of
  // them ran. Tests that must know about one particular window pass a flag of their own.
  bool seen_ = false;
  QString scenario_heading_;
  // Starts as true so that a test expecting a hidden Back button fails if the scenario window did
  // not open.
  bool back_shown_ = true;
};

// The name becomes part of the test's name, so it must be unique and keep to letters and digits.
// The replies in answers feed the questions, and their number is also the number of questions
// expected.
struct ScenarioCase {
  const char* name;
  const char* choice;
  std::vector<Reply> answers;  // to the wizard's questions
  const char* scan_line;       // the log's line of the scan that ran
};

// WithParamInterface adds GetParam() to a class that is already a fixture; TestWithParam would
// bring in a second ::testing::Test base.
class WizardScenarioTest : public WizardTest, public ::testing::WithParamInterface<ScenarioCase> {};

TEST_P(WizardScenarioTest, TheDataLossScenarioPicksTheScan) {
  const ScenarioCase& c = GetParam();
  AddImage();
  answers_ = c.answers;
  WhenStartOpens(WizardTask::FileRecovery, [this, &c] {
    WhenDriveWizardOpens([this, &c] { WhenScenarioOpens(QString::fromLatin1(c.choice)); });
  });
  ASSERT_TRUE(WizardScans());
  EXPECT_NE(Log().find(c.scan_line), std::string::npos) << Log();
  for (const char* other : {"Fast scan started", "Advanced Scan Started", "Complete Scan Started"}) {
    // The view makes this compare words; two const char* would compare addresses. For CorruptDrive
    // the Advanced line is passed over, and the log must hold neither the Fast nor the Complete
    // one.
    if (std::string_view(other) != c.scan_line) {
      EXPECT_EQ(Log().find(other), std::string::npos) << other;
    }
  }
  EXPECT_GT(Window().Model().rowCount(), 0);
  EXPECT_EQ(scenario_heading_, QStringLiteral("Select the data loss scenario"));
  EXPECT_TRUE(back_shown_);
  EXPECT_EQ(questions_.size(), c.answers.size());
  EXPECT_EQ(tips_opened_.front(), kSelectingDriveTipId);
}

// "Formatted a Drive" stands here twice because the reply to its one question decides the scan:
// Yes leads to Advanced, No to Complete. "Corrupt Drive" and "Other" ask nothing. "Deleted a
// Partition" has a test of its own, as it opens a further window.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, WizardScenarioTest,
    ::testing::Values(ScenarioCase{"DeletedFiles", "Deleted Files", {Reply::No}, "Fast scan started"},
                      ScenarioCase{"FormattedSameFileSystem", "Formatted a Drive", {Reply::Yes}, "Advanced Scan Started"},
                      ScenarioCase{"FormattedOtherwise", "Formatted a Drive", {Reply::No}, "Complete Scan Started"},
                      ScenarioCase{"CorruptDrive", "Corrupt Drive", {}, "Advanced Scan Started"},
                      ScenarioCase{"Other", "Other", {}, "Advanced Scan Started"}),
    [](const ::testing::TestParamInfo<ScenarioCase>& info) { return std::string(info.param.name); });

TEST_F(WizardTest, TheScanTypeChosenByTheWizardIsForOneScanOnly) {
  AddImage();
  answers_ = {Reply::No};
  WhenStartOpens(WizardTask::FileRecovery, [this] {
    WhenDriveWizardOpens([this] { WhenScenarioOpens(QStringLiteral("Formatted a Drive")); });
  });
  ASSERT_TRUE(WizardScans());
  ASSERT_NE(Log().find("Complete Scan Started"), std::string::npos);
  // The next scan asks again (the fixture's stand-in answers Fast).
  answers_ = {Reply::Yes};
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  test::PressButton(Window().ScanButton());
  ASSERT_TRUE(ended.wait(20000));
  // The wizard's scan was a Complete one, which logs no Fast line, so this line comes from the
  // second scan.
  EXPECT_NE(Log().find("Fast scan started"), std::string::npos);
}

TEST_F(WizardTest, DeletedFilesOffersTheFilterFirst) {
  AddImage();
  answers_ = {Reply::Yes};
  bool filter_seen = false;
  WhenStartOpens(WizardTask::FileRecovery, [this, &filter_seen] {
    WhenDriveWizardOpens([this, &filter_seen] {
      WhenScenarioOpens(QStringLiteral("Deleted Files"), [this, &filter_seen] {
        WhenModalOpens<QDialog>(
            [](QDialog& dialog) {
              EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quillmend Filter Settings"));
              // Turning the filter down does not stop the wizard: the Fast scan is still expected
              // below.
              dialog.reject();
            },
            &filter_seen);
      });
    });
  });
  ASSERT_TRUE(WizardScans());
  ASSERT_FALSE(questions_.empty());
  EXPECT_EQ(questions_.front().text, "Would you like to select specific file types to scan for?");
  EXPECT_TRUE(filter_seen);
  EXPECT_NE(Log().find("Fast scan started"), std::string::npos);
}

TEST_F(WizardTest, DeletedPartitionOpensTheManualSettingsAndScansAdvancedEvenWhenTheyAreCancelled) {
  AddImage();
  bool override_seen = false;
  WhenStartOpens(WizardTask::FileRecovery, [this, &override_seen] {
    WhenDriveWizardOpens([this, &override_seen] {
      WhenScenarioOpens(QStringLiteral("Deleted a Partition"), [this, &override_seen] {
        WhenModalOpens<ManualOverrideDialog>([](ManualOverrideDialog& dialog) { dialog.reject(); }, &override_seen);
      });
    });
  });
  ASSERT_TRUE(WizardScans());
  EXPECT_TRUE(override_seen);
  EXPECT_NE(Log().find("Advanced Scan Started"), std::string::npos);
  EXPECT_NE(std::find(tips_opened_.begin(), tips_opened_.end(), kDeletedPartitionTipId), tips_opened_.end());
  // GoogleTest evaluates the streamed text on failure, when the list has an entry, so front() is
  // not reached on an empty list.
  EXPECT_TRUE(questions_.empty()) << questions_.front().text;
}

TEST_F(WizardTest, BackReturnsToTheDriveWizardAndCancelEndsWithoutAScan) {
  AddImage();
  bool second_wizard = false;
  WhenStartOpens(WizardTask::FileRecovery, [this, &second_wizard] {
    WhenDriveWizardOpens([this, &second_wizard] {
      WhenScenarioOpens(QStringLiteral("Back"), [this, &second_wizard] {
        // Armed while the scenario window is open, so it catches the Drive Wizard that Back opens
        // and not the first one, which has already closed.
        WhenModalOpens<DriveWizardDialog>(
            [](DriveWizardDialog& wizard) {
              EXPECT_GT(wizard.DriveListWidget().count(), 1) << "the list is filled again";
              QTest::mouseClick(&wizard.CancelButton(), Qt::LeftButton);
            },
            &second_wizard);
      });
    });
  });
  EXPECT_FALSE(WizardScans());
  EXPECT_TRUE(second_wizard);
  // find() minds the case, and the log writes "Fast scan started" but "Advanced Scan Started" and
  // "Complete Scan Started", hence two searches.
  EXPECT_EQ(Log().find("scan started"), std::string::npos);
  EXPECT_EQ(Log().find("Scan Started"), std::string::npos);

  // Cancel in the scenario window ends the wizard too.
  seen_ = false;
  WhenStartOpens(WizardTask::FileRecovery,
                 [this] { WhenDriveWizardOpens([this] { WhenScenarioOpens(QStringLiteral("Cancel")); }); });
  EXPECT_FALSE(WizardScans());
  EXPECT_TRUE(seen_);
  EXPECT_EQ(Window().Model().rowCount(), 0);
}

TEST_F(WizardTest, TheStartBoxIsStoredHoweverTheWindowCloses) {
  // The bit runs opposite to the box: 0 means that the wizard opens at start and the box is
  // ticked.
  EXPECT_EQ(session_.options.word0 & kOptionNoStartWizard, 0u);
  WhenModalOpens<StartWizardDialog>(
      [](StartWizardDialog& start) {
        EXPECT_TRUE(start.ShowAtStartupBox().isChecked());
        QTest::mouseClick(&start.ShowAtStartupBox(), Qt::LeftButton, {}, QPoint(6, start.ShowAtStartupBox().height() / 2));
        QTest::mouseClick(&start.CancelButton(), Qt::LeftButton);
      },
      &seen_);
  Window().OpenAtStart();
  EXPECT_TRUE(seen_) << "the wizard opens with the program";
  EXPECT_NE(session_.options.word0 & kOptionNoStartWizard, 0u);

  // Off now: the next start shows the general tip instead, and no wizard.
  tips_opened_.clear();
  seen_ = false;
  // The exact list of tips shows which way the start went. No handler is armed here, so a wizard
  // that did open would have nothing to close it.
  Window().OpenAtStart();
  EXPECT_EQ(tips_opened_, std::vector<std::int32_t>{kFileAndFolderRecoveryTipId});
  EXPECT_FALSE(seen_);

  // The Options menu's item turns it on again, and the Help menu's follows.
  QAction* options_item = nullptr;
  std::vector<QAction*> items;
  for (QAction* action : Window().findChildren<QAction*>())
    if (action->text() == QStringLiteral("Show Wizard at Startup")) items.push_back(action);
  ASSERT_EQ(items.size(), 2u);
  for (QAction* item : items) EXPECT_FALSE(item->isChecked());
  options_item = items.back();
  options_item->trigger();
  EXPECT_EQ(session_.options.word0 & kOptionNoStartWizard, 0u);
  for (QAction* item : items) EXPECT_TRUE(item->isChecked());
}

TEST_F(WizardTest, TheStartWindowDescribesTheButtonUnderTheMouse) {
  WhenModalOpens<StartWizardDialog>(
      [](StartWizardDialog& start) {
        const QString general = start.DescriptionBox().toPlainText();
        EXPECT_TRUE(general.startsWith(QStringLiteral("Select File Recovery to:")));
        QTest::mouseMove(&start.DriveImageButton());
        // Sent by hand, so the new text does not depend on the platform turning the mouse move
        // into an enter event. sendEvent delivers before it returns, so the box can be read
        // straight away.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&start.DriveImageButton(), &enter);
        EXPECT_TRUE(start.DescriptionBox().toPlainText().startsWith(QStringLiteral("Create drive images.")));
        QTest::mouseClick(&start.CancelButton(), Qt::LeftButton);
      },
      &seen_);
  EXPECT_FALSE(WizardScans());
  EXPECT_TRUE(seen_);
}

TEST_F(WizardTest, EachStepsHelpOpensItsPageOfTheGuide) {
  QStringList pages;
  const auto shown_page = [&pages] {
    // Adds an entry for each guide window that exists. The list of exactly two pages at the end
    // therefore also shows that the second Help reuses the window: with another one open, the
    // second call would add two entries, making three.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* guide = qobject_cast<UserGuideWindow*>(window)) pages << guide->Browser().source().toString();
  };
  WhenModalOpens<StartWizardDialog>(
      [&](StartWizardDialog& start) {
        QTest::mouseClick(&start.HelpButton(), Qt::LeftButton);
        shown_page();
        WhenModalOpens<ScenarioDialog>(
            [&](ScenarioDialog& scenario) {
              QTest::mouseClick(&scenario.HelpButton(), Qt::LeftButton);
              shown_page();
              QTest::mouseClick(&scenario.CancelButton(), Qt::LeftButton);
            },
            &seen_);
        QTest::mouseClick(&start.DriveImageButton(), Qt::LeftButton);
      },
      &seen_);
  EXPECT_FALSE(WizardScans());
  EXPECT_EQ(pages, QStringList({QStringLiteral("qrc:/quillmend/guide/wizard.html#start"),
                                QStringLiteral("qrc:/quillmend/guide/wizard.html#image-scenarios")}));
}

TEST_F(WizardTest, ScanAnImageFileOpensTheImageAndScansIt) {
  // Written but not opened, unlike in AddImage: the scenario has to open it, and the single Yes
  // accepts the offer to scan that follows.
  image_ = files_.WriteFile("fat16.img", test::ReadGzFixture("fat16.img.gz"));
  answers_ = {Reply::Yes};  // scan the image now
  WhenStartOpens(WizardTask::DriveImage, [this] { WhenScenarioOpens(QStringLiteral("Scan an Image File")); });
  ASSERT_TRUE(WizardScans());
  EXPECT_FALSE(back_shown_);
  EXPECT_EQ(scenario_heading_, QStringLiteral("Select the drive image scenario"));
  EXPECT_TRUE(Window().Selector().currentText().startsWith(QStringLiteral("* fat16")));
  EXPECT_NE(Log().find("Fast scan started"), std::string::npos);
  EXPECT_NE(std::find(tips_opened_.begin(), tips_opened_.end(), kDriveImageTipId), tips_opened_.end());
}

TEST_F(WizardTest, CreateAndSecureGoToTheImagingDriveWizard) {
  for (const char* choice : {"Create an Image File", "Secure a Drive", "Restore an Image File"}) {
    SCOPED_TRACE(choice);
    QString prompt;
    bool wizard_seen = false;
    WhenStartOpens(WizardTask::DriveImage, [&, choice] {
      WhenScenarioOpens(QString::fromLatin1(choice), [&] {
        WhenModalOpens<DriveWizardDialog>(
            [&prompt](DriveWizardDialog& wizard) {
              prompt = wizard.Prompt().text();
              QTest::mouseClick(&wizard.CancelButton(), Qt::LeftButton);
            },
            &wizard_seen);
      });
    });
    // The Drive Image window stays after the wizard is cancelled.
    bool image_window = false;
    // Armed outside the chain but before the press, as this window is still open once its wizard
    // has been cancelled; with no handler to close it, the press would not return.
    WhenModalOpens<DriveImageDialog>([](DriveImageDialog& dialog) { dialog.reject(); }, &image_window);
    EXPECT_FALSE(WizardScans());
    ASSERT_TRUE(wizard_seen);
    EXPECT_EQ(prompt, std::string_view(choice) == "Restore an Image File"
                          ? QStringLiteral("Please select a drive to write an image file to.")
                          : QStringLiteral("Please select a drive to image."));
  }
}

TEST_F(WizardTest, ALogicalDriveCannotBeSearchedForADeletedPartition) {
  // The drive chosen in the Drive Wizard was a volume.
  ScenarioDialog scenario(ScenarioKind::DataLoss, true, &Window());
  // show() returns at once, unlike exec(), so the test can click the dialog's buttons directly
  // without arming a handler for it.
  scenario.show();
  QString said;
  boxes_.while_open = [&](QMessageBox& box) {
    seen_ = true;
    said = box.text();
  };
  QRadioButton* partition = scenario.ChoiceButtons()[2];
  ASSERT_EQ(partition->text(), QStringLiteral("Deleted a &Partition"));
  QTest::mouseClick(partition, Qt::LeftButton, {}, QPoint(6, partition->height() / 2));
  // The message may open after the click has returned, so the event loop runs here until the
  // callback has seen the box.
  ASSERT_TRUE(QTest::qWaitFor([this] { return seen_; }, 5000));
  EXPECT_EQ(said, QStringLiteral("A logical drive has been selected. To scan for deleted partition files a physical "
                                 "disk should be selected."));
  // The refused choice does not count as chosen; the permitted one clicked next is what enables
  // the button.
  EXPECT_FALSE(scenario.NextButton().isEnabled());
  QRadioButton* corrupt = scenario.ChoiceButtons()[3];
  QTest::mouseClick(corrupt, Qt::LeftButton, {}, QPoint(6, corrupt->height() / 2));
  EXPECT_TRUE(scenario.NextButton().isEnabled());
  QTest::mouseClick(&scenario.NextButton(), Qt::LeftButton);
  EXPECT_EQ(scenario.Result(), kCorruptDrive);
}

}  // namespace
}  // namespace qm
