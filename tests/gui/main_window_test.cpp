// The desktop program end to end on the offscreen platform: start-up with
// its agreement, opening a fixture image, a Fast scan into the list,
// recovering the ticked files, and the commands the running operation forbids.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/list_texts.h"
#include "browser/selection.h"
#include "browser/ui/result_list_model.h"
#include "common/progress.h"
#include "disk/partitions.h"
#include "imaging/ui/image_file_dialog.h"
#include "session/exit_procedure.h"
#include "session/tip_texts.h"
#include "shell/ui/drive_wizard_dialog.h"
#include "shell/ui/file_scan_options_dialog.h"
#include "shell/ui/manual_override_dialog.h"
#include "shell/ui/main_window.h"
#include "shell/ui/progress_window.h"
#include "shell/ui/startup.h"
#include "shell/ui/status_window_widget.h"
#include "gui/main_window_fixture.h"
#include "support/cli_run.h"
#include "support/fixtures.h"
#include "support/menus.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::WriteText;

// Runs the main window through whole operations and checks what the user would see, what the
// session records and what lands on disk. A test writes a fixture image, queues its replies in
// answers_, starts the operation and waits for operationEnded, since scans and recoveries run on a
// worker while the event loop goes on here. The spy has to exist before the operation starts, and
// replies must be queued before the call that asks, because they are used up from the front. Tests
// that need the busy state set hold or pause in session_.scan.flags, look around, then clear the
// flag so the worker can finish. Where a real dialog is wanted, its hook is set to null and the
// handler is scheduled before the click that opens it.
class MainWindowTest : public test::MainWindowFixture {};


// Both calls use the same session: a declined agreement makes PrepareSession return false and
// leaves no settings file, so the second call has to ask again before it returns true.
TEST_F(MainWindowTest, TheFirstRunAsksForTheAgreementAndDeclineEnds) {
  bool asked = false;
  EXPECT_FALSE(PrepareSession(session_, [&] { asked = true; return false; }));
  EXPECT_TRUE(asked);
  EXPECT_FALSE(fs::exists(config_.File("Quillmend_Settings")));  // asked again next time

  // Cleared so that the check below proves the second call asked, not the first.
  asked = false;
  EXPECT_TRUE(PrepareSession(session_, [&] { asked = true; return true; }));
  EXPECT_TRUE(asked);
  // Accepting sets the lowest bit of the first option word. The test reads the bit in memory, not
  // from the settings file.
  EXPECT_NE(session_.options.word0 & 0x1, 0u);
  EXPECT_TRUE(session_.scan.log.IsOn());
}

// Results and the source they were found on stay together: a new scan whose
// source does not open leaves both as they were, so recovering still reads
// the real bytes (never zeros reported as saved).
TEST_F(MainWindowTest, AScanWhoseSourceFailsToOpenLeavesTheResultsRecoverable) {
  ScanFixture("fat16");
  ResultListModel& model = Window().Model();
  const int rows = model.rowCount();
  ASSERT_GT(rows, 0);
  ASSERT_TRUE(fs::remove(image_));
  answers_.push_back(Reply::Yes);  // the current results will be lost
  QSignalSpy opening(&Window(), &MainWindow::operationEnded);
  test::PressButton(Window().ScanButton());
  ASSERT_TRUE(opening.wait(20000));
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().text, "The selected image could not be opened.");
  EXPECT_FALSE(Window().State().busy.load());
  ASSERT_EQ(model.rowCount(), rows);

  for (int row = 0; row < rows; ++row) {
    if (model.index(row, kNameColumn).data().toString() == QStringLiteral("Meeting notes.txt")) {
      ASSERT_TRUE(model.setData(model.index(row, 0), Qt::Checked, Qt::CheckStateRole));
    }
  }
  RecoverAndWait();
  EXPECT_TRUE(test::Slurp(out_.File("Meeting notes.txt")) == test::NumberedLines("::Meeting notes.txt", 2500));
}

TEST_F(MainWindowTest, ScansAnImageListsItsFilesAndRecoversTheTickedOnes) {
  ScanFixture("fat16");
  ResultListModel& model = Window().Model();
  ASSERT_EQ(model.rowCount(), 16);
  // The line beside the list counts every file the scan added, the last ones too.
  QStringList counts;
  for (const QLabel* label : Window().findChildren<QLabel*>())
    if (label->text().startsWith(QStringLiteral("Files Found"))) counts << label->text();
  EXPECT_EQ(counts, QStringList{QStringLiteral("Files Found: 16")});
  EXPECT_FALSE(model.Context().scan_running);
  EXPECT_GT(model.Context().sectors_per_cluster, 0);
  EXPECT_EQ(Window().State().busy.load(), false);
  std::vector<std::string> names;
  for (int row = 0; row < model.rowCount(); ++row)
    names.push_back(model.index(row, kNameColumn).data().toString().toStdString());
  const auto meeting = std::find(names.begin(), names.end(), "Meeting notes.txt");
  ASSERT_NE(meeting, names.end());
  // The catalogues name each file's type as the scan adds it.
  const int meeting_row = static_cast<int>(meeting - names.begin());
  EXPECT_EQ(model.index(meeting_row, kTypeColumn).data().toString().toLower(), "plain text document");

  // Tick two files through the model, as a click on their boxes would.
  int ticked = 0;
  for (int row = 0; row < model.rowCount(); ++row) {
    const std::string name = model.index(row, kNameColumn).data().toString().toStdString();
    if (name == "Meeting notes.txt" || name == "Budget 2023.xls") {
      ASSERT_TRUE(model.setData(model.index(row, 0), Qt::Checked, Qt::CheckStateRole));
      ++ticked;
    }
  }
  ASSERT_EQ(ticked, 2);
  // The status line counts the selection, and the first tick offers the
  // recovery tip, once.
  EXPECT_EQ(Window().StatusText().toStdString(),
            SelectionStatusText(model.CountShownSelection()));
  EXPECT_EQ(Window().StatusText().toStdString().substr(0, 8), "2 Files ");
  EXPECT_EQ(tips_opened_, std::vector<std::int32_t>{kFileRecoveryTipId});
  RecoverAndWait();
  // The default options recreate the files' folders.
  EXPECT_TRUE(test::Slurp(out_.File("Meeting notes.txt")) == test::NumberedLines("::Meeting notes.txt", 2500));
  EXPECT_TRUE(test::Slurp(out_.path() / "DOCS2" / "Budget 2023.xls") ==
              test::NumberedLines("::DOCS2/Budget 2023.xls", 9000));
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out_.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().text, "The selected files have been saved.");
  EXPECT_EQ(Window().StatusText().toStdString(), "2 of 2 Files Saved");
}

// The buttons are off then; the list's and the trees' menus still reach the commands.
TEST_F(MainWindowTest, RecoverBeforeAnyScanOrScanDuringARecoveryIsRefused) {
  EXPECT_FALSE(Window().RecoverButton().isEnabled());
  Window().Recovery().Recover();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Please select and scan a drive before attempting a recovery.");
  EXPECT_EQ(messages_[0].caption, "Scan not yet run");

  ScanFixture("fat16");
  for (int row = 0; row < Window().Model().rowCount(); ++row)
    Window().Model().setData(Window().Model().index(row, 0), Qt::Checked, Qt::CheckStateRole);
  // Held, the recovery stays busy while Scan is pressed.
  session_.scan.flags.hold = true;
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  test::PressButton(Window().RecoverButton());
  ASSERT_TRUE(Window().State().recovering.load());
  messages_.clear();
  EXPECT_FALSE(Window().ScanButton().isEnabled());
  Window().Scanning().Scan();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text,
            "Another operation is in progress.\nPlease wait for it to complete before scanning a drive.");
  EXPECT_EQ(messages_[0].caption, "Operation in progress");
  session_.scan.flags.hold = false;
  ASSERT_TRUE(ended.wait(20000));
}

TEST_F(MainWindowTest, CancellingAScanAsksAndStopsIt) {
  image_ = files_.WriteFile("ntfs.img", test::ReadGzFixture("ntfs.img.gz"));
  test::PressButton(Window().OpenImageButton());
  session_.scan.flags.hold = true;  // the scan waits at its first check
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  test::PressButton(Window().ScanButton());
  ASSERT_TRUE(Window().State().scanning.load());
  // The scan is past the opening of its source.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window().StatusText().startsWith(QStringLiteral("Scanning")); }, 20000));
  // The list stays off the tables the scan is still filling.
  EXPECT_TRUE(Window().Model().Context().scan_running);
  // The real question, answered Yes.
  std::vector<std::string> boxes;
  AnswerEveryBox(QStringLiteral("Yes"), &boxes);
  test::PressButton(Window().ScanButton());  // the Scan button is Cancel now
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), "Are you sure you want to CANCEL?");
  session_.scan.flags.hold = false;
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_NE(session_.scan.log.Text().find("Scan cancelled by user"), std::string::npos);
  EXPECT_FALSE(Window().Model().Context().scan_running);
}

TEST_F(MainWindowTest, ClosingDuringAScanAsksThenClosesOnceItHasStopped) {
  image_ = files_.WriteFile("ntfs.img", test::ReadGzFixture("ntfs.img.gz"));
  Window().show();
  test::PressButton(Window().OpenImageButton());
  session_.scan.flags.hold = true;
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  test::PressButton(Window().ScanButton());
  answers_ = {Reply::No};
  EXPECT_FALSE(Window().close());
  EXPECT_EQ(questions_.back().text, "Are you sure you want to CLOSE?");
  EXPECT_FALSE(session_.scan.flags.cancel.load()) << "No goes on";
  EXPECT_FALSE(session_.scan.flags.hold.load());

  session_.scan.flags.hold = true;
  answers_ = {Reply::Yes, Reply::No};  // close; then do not keep the results
  EXPECT_FALSE(Window().close()) << "the scan stops first";
  EXPECT_TRUE(Window().isVisible());
  EXPECT_TRUE(session_.scan.flags.cancel.load());
  session_.scan.flags.hold = false;
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_FALSE(Window().isVisible());
  EXPECT_TRUE(fs::exists(config_.File("Quillmend_Settings"))) << "the exit procedure ran";
}

TEST_F(MainWindowTest, OpenImageOffersToScanAndIsRefusedWhileBusy) {
  image_ = files_.WriteFile("fat12.img", test::ReadGzFixture("fat12.img.gz"));
  answers_ = {Reply::Yes};
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  test::PressButton(Window().OpenImageButton());
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].text, "Drive image has opened successfully.\nWould you like to scan the drive image now?");
  EXPECT_EQ(questions_[0].caption, "Drive image opened");
  ASSERT_TRUE(Window().State().scanning.load()) << "Yes scans at once";
  EXPECT_FALSE(Window().OpenImageButton().isEnabled());
  // The command behind the button says why, however it is reached.
  Window().Scanning().OpenImage();
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().text, "Image cannot be loaded while another operation is in progress.");
  EXPECT_EQ(messages_.back().caption, "Please Wait");
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_GT(Window().Model().rowCount(), 0);
}

TEST_F(MainWindowTest, ACompressedImageIsExpandedWhenTheUserAgreesAndThenScanned) {
  const std::vector<std::uint8_t> plain = test::ReadGzFixture("fat12.img.gz");
  const std::string raw = files_.WriteFile("fat12.img", plain);
  const std::string zipped = files_.File("C_Drive_Zip_Image.bin").string();
  ASSERT_EQ(test::RunCli(files_, "image create " + raw + " " + zipped + " --compress --quiet").status, 0);
  image_ = zipped;
  QString proposed;
  choosers_.expansion_file = [&](const QString& name) {
    proposed = name;
    return QString::fromStdString(files_.File("expanded.bin").string());
  };
  // Scan the opened image; expand it; scan the expanded image.
  answers_ = {Reply::Yes, Reply::Yes, Reply::Yes};
  test::PressButton(Window().OpenImageButton());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return questions_.size() == 3 && !Window().State().busy.load() && Window().Model().rowCount() > 0; },
      30000));
  EXPECT_EQ(questions_[1].text,
            "The image file is compressed. To scan the image file it must be decompressed first.\n"
            "Would you like to decompress this image now?");
  EXPECT_EQ(questions_[2].text, "Drive image has extracted successfully.\nWould you like to scan the drive image now?");
  EXPECT_EQ(proposed.toStdString(), "C_Drive_Image.bin");
  EXPECT_EQ(test::Slurp(files_.File("expanded.bin")), std::string(plain.begin(), plain.end()));
  EXPECT_TRUE(Window().Selector().currentText().startsWith(QStringLiteral("* expanded (")))
      << Window().Selector().currentText().toStdString();
  EXPECT_EQ(Window().ScanButton().text().toStdString(), "Scan");
}

// The dialog is never run with exec(), so the clicks act on it directly and result() starts out as
// Rejected. A Rejected after the first click therefore means that OK did not accept.
TEST_F(MainWindowTest, TheImageDialogBrowsesWhenOkFindsNoPath) {
  ImageFileDialog dialog;
  int browsed = 0;
  dialog.browse = [&] {
    ++browsed;
    return QStringLiteral("/images/usb stick.img");
  };
  dialog.OkButton().click();
  EXPECT_EQ(browsed, 1);
  EXPECT_EQ(dialog.result(), QDialog::Rejected) << "still open, now with the path";
  EXPECT_EQ(dialog.PathBox().text(), "/images/usb stick.img");
  // The box now holds the path from the first click, so OK accepts it and browse is not called a
  // second time.
  dialog.OkButton().click();
  EXPECT_EQ(browsed, 1);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Path(), "/images/usb stick.img");
}

TEST_F(MainWindowTest, ExportFollowsTheListsOrder) {
  ScanFixture("fat16");
  ResultListModel& model = Window().Model();
  ASSERT_TRUE(model.ClickSortColumn(kNameColumn));
  ASSERT_TRUE(model.ClickSortColumn(kNameColumn));  // reversed
  test::PressButton(Window().ExportButton());
  std::istringstream csv(test::Slurp(files_.File("list.csv")));
  std::string line;
  std::getline(csv, line);  // the header
  for (int row = 0; row < model.rowCount(); ++row) {
    ASSERT_TRUE(std::getline(csv, line));
    const std::string name = model.index(row, kNameColumn).data().toString().toStdString();
    EXPECT_EQ(line.rfind(name, 0), 0u) << "row " << row << ": " << line;
  }
  EXPECT_FALSE(std::getline(csv, line));
}

TEST_F(MainWindowTest, AlwaysHideProgressStartsTheWindowHiddenWithItsButton) {
  image_ = files_.WriteFile("ntfs.img", test::ReadGzFixture("ntfs.img.gz"));
  test::PressButton(Window().OpenImageButton());
  test::ChooseButtonMenuItem(Window().OptionsButton(), QStringLiteral("Always hide Progress Window"));
  EXPECT_NE(session_.options.word0 & kOptionAlwaysHideProgress, 0u);
  session_.scan.flags.hold = true;  // the scan waits once its progress is up
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  test::PressButton(Window().ScanButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window().Progress().Running(); }, 20000));
  EXPECT_FALSE(Window().Progress().Window().isVisible());
  EXPECT_FALSE(Window().ShowProgressButton().isHidden());

  Window().ShowProgressButton().click();
  EXPECT_TRUE(Window().ShowProgressButton().isHidden());
  EXPECT_FALSE(Window().Progress().Window().isHidden());
  // Switching the option off and on again hides the open window at once.
  test::ChooseButtonMenuItem(Window().OptionsButton(), QStringLiteral("Always hide Progress Window"));
  EXPECT_FALSE(Window().Progress().Window().isHidden());
  test::ChooseButtonMenuItem(Window().OptionsButton(), QStringLiteral("Always hide Progress Window"));
  EXPECT_TRUE(Window().Progress().Window().isHidden());
  EXPECT_FALSE(Window().ShowProgressButton().isHidden());

  session_.scan.flags.hold = false;
  ASSERT_TRUE(ended.wait(20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Window().Progress().Running(); }, 5000));
  EXPECT_TRUE(Window().ShowProgressButton().isHidden());
}

TEST_F(MainWindowTest, TipsFollowTheMenusAndTheButton) {
  ASSERT_TRUE(PrepareSession(session_, [] { return true; }));
  EXPECT_TRUE(Window().TipButton().isEnabled()) << "the start-up tips wait";
  Window().ShowStartTip();
  EXPECT_TRUE(tips_opened_.empty()) << "the start wizard is on by default";
  session_.options.word0 |= kOptionNoStartWizard;
  Window().ShowStartTip();
  EXPECT_EQ(tips_opened_, std::vector<std::int32_t>{kFileAndFolderRecoveryTipId});

  test::ChooseButtonMenuItem(Window().HelpButton(), QStringLiteral("Show Tool Tips"));
  EXPECT_NE(session_.options.word0 & kOptionTipsOff, 0u);
  tips_opened_.clear();
  Window().ShowStartTip();
  EXPECT_TRUE(tips_opened_.empty());
  // The button opens the last tip even with tips off.
  Window().TipButton().click();
  EXPECT_EQ(tips_opened_, std::vector<std::int32_t>{kFileAndFolderRecoveryTipId});

  // A command answers the waiting tip (here Recover, from a menu, as its
  // button is off without results): the button goes quiet.
  Window().Recovery().Recover();
  EXPECT_FALSE(Window().TipButton().isEnabled());

  test::ChooseButtonMenuItem(Window().OptionsButton(), QStringLiteral("Restore Product Defaults"));
  EXPECT_EQ(session_.options.word0, kProductDefaultsWord0);
  EXPECT_EQ(session_.options.word1, 0u);
  EXPECT_TRUE(session_.tips.TipsOn());
}

TEST_F(MainWindowTest, TheEventLogMenuOffersItsTipAndEnablesByTheLogsState) {
  QMenu* menu = nullptr;
  // The window is searched by the button's caption, so renaming the button leaves menu null and
  // stops the test at the assertion below.
  for (QPushButton* button : Window().findChildren<QPushButton*>())
    if (button->text() == "Event Log") menu = button->menu();
  ASSERT_NE(menu, nullptr);
  const auto enabled = [&] {
    // Pairs of text and state in menu order, so a moved or renamed entry fails the comparison as
    // well as a wrong state.
    std::vector<std::pair<std::string, bool>> states;
    for (QAction* action : menu->actions()) states.emplace_back(action->text().toStdString(), action->isEnabled());
    return states;
  };
  // Emitting the signal by hand does the work tied to the menu's opening, the tip and the
  // enabling, without putting a popup on screen.
  emit menu->aboutToShow();
  EXPECT_EQ(tips_opened_, std::vector<std::int32_t>{kEventLogTipId});
  using States = std::vector<std::pair<std::string, bool>>;
  // The fixture's constructor turned logging on, so only Enable Logging has nothing left to do.
  EXPECT_EQ(enabled(), (States{{"Enable Logging", false}, {"View Log", true}, {"Print Log", true},
                               {"Save Log", true}, {"Clear Log", true}, {"Disable Logging", true}}));
  // The log is switched off behind the menu's back; the entries take up the new state at the next
  // aboutToShow.
  session_.scan.log.DisableLogging();
  emit menu->aboutToShow();
  EXPECT_EQ(tips_opened_.size(), 1u) << "once per run";
  EXPECT_EQ(enabled(), (States{{"Enable Logging", true}, {"View Log", false}, {"Print Log", false},
                               {"Save Log", false}, {"Clear Log", false}, {"Disable Logging", false}}));
}

TEST_F(MainWindowTest, CollatingOpensTheStatusWindowUntilItEnds) {
  // The fixture builds the window on first use. It has to exist before the status changes, or
  // nothing would be there to take the notice.
  Window();
  session_.front_end.SetCollatingStatus(true);
  EXPECT_TRUE(Window().CollatingWindow().Ticking());
  // Created before the status is switched off so that statusClosed cannot be missed; the status
  // window may take a moment to close after that.
  QSignalSpy closed(&Window().CollatingWindow(), &StatusWindowWidget::statusClosed);
  session_.front_end.SetCollatingStatus(false);
  ASSERT_TRUE(closed.wait(2000));
  EXPECT_FALSE(Window().CollatingWindow().isVisible()) << "a short wait shows nothing";
}

TEST_F(MainWindowTest, KeptResultsComeBackAtTheNextStartAndRecover) {
  ASSERT_TRUE(PrepareSession(session_, [] { return true; }));
  ScanFixture("fat16");
  const int rows = Window().Model().rowCount();
  std::vector<QString> types;
  for (int row = 0; row < rows; ++row) types.push_back(Window().Model().index(row, kTypeColumn).data().toString());
  answers_.push_back(Reply::Yes);  // keep the results
  ASSERT_TRUE(Window().close());
  window_.reset();

  Session next(state_.path(), config_.path());
  boxes_.reply = [](const Question&) { return Reply::Yes; };
  ASSERT_TRUE(PrepareSession(next, [] { return true; }));
  ASSERT_TRUE(next.scan.Reloaded());
  test::TestChoosers choosers;
  choosers.tip = [this](const TipOffer& offer) {
    tips_opened_.push_back(offer.id);
    return false;
  };
  choosers.folder = [this] { return QString::fromStdString(out_.path().string()); };
  MainWindow window(next, &choosers);
  ASSERT_EQ(window.Model().rowCount(), rows);
  // The reloaded image is the selected source, and the status names it.
  const QString source = window.Selector().currentText();
  EXPECT_TRUE(source.startsWith(QStringLiteral("* fat16"))) << source.toStdString();
  EXPECT_EQ(window.StatusText(), source);
  for (int row = 0; row < rows; ++row) EXPECT_EQ(window.Model().index(row, kTypeColumn).data().toString(), types[row]);
  window.ShowStartTip();
  EXPECT_EQ(tips_opened_, std::vector<std::int32_t>{kFileRecoveryResumedTipId});

  ResultListModel& model = window.Model();
  for (int row = 0; row < model.rowCount(); ++row) {
    if (model.index(row, kNameColumn).data().toString() == QStringLiteral("Meeting notes.txt"))
      model.setData(model.index(row, 0), Qt::Checked, Qt::CheckStateRole);
  }
  QSignalSpy ended(&window, &MainWindow::operationEnded);
  test::PressButton(window.RecoverButton());
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_TRUE(test::Slurp(out_.File("Meeting notes.txt")) == test::NumberedLines("::Meeting notes.txt", 2500));
}

TEST_F(MainWindowTest, TheListsRightClickMenuTicksRowsAndRecovers) {
  Window().show();
  EXPECT_EQ(RightClickList(QPoint(60, 10)), nullptr) << "nothing scanned yet";
  ScanFixture("fat16");
  const int row = RowNamed(QStringLiteral("Meeting notes.txt"));
  ASSERT_GE(row, 0);
  QTableView& list = Window().List();
  // visualRect gives viewport coordinates, which is what both the mouse click and RightClickList
  // expect.
  const QPoint cell = list.visualRect(Window().Model().index(row, kNameColumn)).center();
  // The left click only highlights the row. "Select Highlighted" then turns the highlight into a
  // tick, and the count of 1 shows that no other row was taken.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell);

  QMenu* menu = RightClickList(cell);
  ASSERT_NE(menu, nullptr);
  test::ChooseMenuItem(*menu, QStringLiteral("Select Highlighted"));
  EXPECT_EQ(Window().Model().CountShownSelection().files, 1u);

  // A second right click asks for the menu again; the pointer from the first is not reused after
  // its item was chosen.
  menu = RightClickList(cell);
  ASSERT_NE(menu, nullptr);
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  test::ChooseMenuItem(*menu, QStringLiteral("Recover Files/Folders"));
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_TRUE(test::Slurp(out_.File("Meeting notes.txt")) == test::NumberedLines("::Meeting notes.txt", 2500));
}

// The overwrite question comes while the progress window is up: the box is
// the main window's, modal for the program, with the progress window out of
// its way.
TEST_F(MainWindowTest, AWorkersQuestionIsNeverBeneathTheProgressWindow) {
  Window().show();
  ScanFixture("fat16");
  for (const char* name : {"Meeting notes.txt", "Budget 2023.xls"}) {
    const int row = RowNamed(QString::fromUtf8(name));
    ASSERT_GE(row, 0);
    Window().Model().setData(Window().Model().index(row, 0), Qt::Checked, Qt::CheckStateRole);
  }
  fs::create_directories(out_.path() / "DOCS2");
  WriteText(out_.File("Meeting notes.txt"), "old");
  WriteText(out_.path() / "DOCS2" / "Budget 2023.xls", "old");
  session_.options.word0 &= ~kOptionDuplicateTags;  // a clash asks
  // The first clash is answered at once; the worker then waits in the first
  // file's copy, its progress window up.
  int asked = 0;
  boxes_.reply = [&](const Question&) {
    ++asked;
    session_.scan.flags.pause = true;
    return Reply::Yes;
  };
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  Window().RecoverButton().click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window().Progress().Window().isVisible(); }, 20000));
  ASSERT_EQ(asked, 1);

  boxes_.reply = [](const Question&) { return Reply::Yes; };
  bool seen = false, progress_hidden = false, modal = false, owned = false, closing_seen = false;
  std::string text, closing;
  boxes_.while_open = [&](QMessageBox& box) {
    if (!seen) {
      seen = true;
      text = box.text().toStdString();
      progress_hidden = !Window().Progress().Window().isVisible();
      modal = box.windowModality() == Qt::ApplicationModal && box.isVisible();
      owned = box.parentWidget() == &Window();
      return;
    }
    // The closing message stays open past a progress tick, which closes
    // the display of the finished work for good.
    closing_seen = true;
    closing = box.text().toStdString();
    QTest::qWait(1200);
  };
  session_.scan.flags.pause = false;
  ASSERT_TRUE(ended.wait(20000));
  ASSERT_TRUE(seen);
  EXPECT_NE(text.find("already exists!"), std::string::npos) << text;
  EXPECT_TRUE(progress_hidden);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(owned);
  ASSERT_TRUE(closing_seen);
  EXPECT_EQ(closing, "The selected files have been saved.");
  QTest::qWait(700);
  EXPECT_FALSE(Window().Progress().Window().isVisible());
}

TEST_F(MainWindowTest, TheSplashIsDrawnAndStaysUntilItsTickAfterTheWindowShows) {
  SplashWindow splash(false);
  struct PaintCounter : QObject {
    int paints = 0;
    // Adds 1 for a paint event and 0 for others. Returning false passes the event on, so the
    // splash still draws itself.
    bool eventFilter(QObject*, QEvent* event) override {
      paints += event->type() == QEvent::Paint;
      return false;
    }
  } counter;
  // Installed before StartMainWindow, since the paints that matter happen inside that call.
  splash.installEventFilter(&counter);
  const std::unique_ptr<MainWindow> window = StartMainWindow(session_, splash);
  EXPECT_GT(counter.paints, 0) << "drawn before the window was made";
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(splash.isVisible()) << "it stays until its next tick";
  // The splash closes by its own timer, so the event loop has to run here for it to disappear.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 3000));
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, WithoutASourceTheStatusAndScanAskForOne) {
  EXPECT_EQ(Window().StatusText(), "Select a Drive to Scan");
  ASSERT_EQ(Window().Selector().currentIndex(), 0);
  // Scan asks for one in the Drive Wizard; Cancel there ends it.
  bool wizard_seen = false;
  QString prompt;
  // Set up before the click, which does not return until the modal wizard has closed. The handler
  // runs from a timer inside the wizard's own event loop.
  WhenModalOpens<DriveWizardDialog>(
      [&](DriveWizardDialog& wizard) {
        prompt = wizard.Prompt().text();
        QTest::mouseClick(&wizard.CancelButton(), Qt::LeftButton);
      },
      &wizard_seen);
  Window().ScanButton().click();
  ASSERT_TRUE(wizard_seen);
  EXPECT_EQ(prompt, "Please select a drive to scan.");
  // Cancelling is silent: neither a message nor a started operation follows.
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(Window().State().busy.load());
}

TEST_F(MainWindowTest, ExportAsksForANameAddsCsvAndAsksBeforeOverwriting) {
  Window().show();
  ScanFixture("fat16");
  choosers_.export_file = nullptr;  // the real save dialog
  const auto export_as = [&](const QString& name) {
    bool seen = false;
    std::string title, suffix;
    WhenModalOpens<QFileDialog>(
        [&](QFileDialog& dialog) {
          title = dialog.windowTitle().toStdString();
          suffix = dialog.defaultSuffix().toStdString();
          dialog.setDirectory(QString::fromStdString(files_.path().string()));
          auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
          ASSERT_NE(name_box, nullptr);
          QTest::keyClicks(name_box, name);
          QTest::keyClick(name_box, Qt::Key_Return);
        },
        &seen);
    Window().ExportButton().click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(title, "Please select name for exported list");
    EXPECT_EQ(suffix, "csv");
  };
  export_as(QStringLiteral("list"));
  const fs::path file = files_.File("list.csv");
  ASSERT_TRUE(fs::exists(file)) << "the suffix is added";
  EXPECT_EQ(test::Slurp(file).substr(0, 10), "File Name,");
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().text, "Scan results have been exported successfully.");
  EXPECT_EQ(messages_.back().caption, "Export file created");
  EXPECT_EQ(std::count(tips_opened_.begin(), tips_opened_.end(), kExportTipId), 1);

  WriteText(file, "kept");
  answers_ = {Reply::No};
  messages_.clear();
  export_as(QStringLiteral("list.csv"));
  ASSERT_FALSE(questions_.empty());
  EXPECT_EQ(questions_.back().text, file.string() + " already exists!\nDo you wish to overwrite the file?");
  EXPECT_EQ(questions_.back().caption, "File already exists");
  EXPECT_EQ(test::Slurp(file), "kept");
  EXPECT_TRUE(messages_.empty());

  answers_ = {Reply::Yes};
  export_as(QStringLiteral("list.csv"));
  EXPECT_EQ(test::Slurp(file).substr(0, 10), "File Name,");
}

// Whatever the answers, the list never replaces the image being scanned;
// over a hard link it replaces the name, never writing through the link.
TEST_F(MainWindowTest, ExportNeverReplacesTheScannedImageNorWritesThroughALink) {
  Window().show();
  ScanFixture("fat16");
  const std::string before = test::Slurp(image_);
  std::vector<std::string> boxes;
  AnswerEveryBox(QStringLiteral("Yes"), &boxes);
  choosers_.export_file = [this] { return QString::fromStdString(image_); };
  Window().ExportButton().click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], image_ + " is " + image_ + ", the source being read: it cannot be replaced.\n"
                      "Please choose another file.");
  EXPECT_TRUE(test::Slurp(image_) == before);

  const fs::path victim = files_.File("victim.txt"), list = files_.File("linked.csv");
  WriteText(victim, "kept");
  fs::create_hard_link(victim, list);
  choosers_.export_file = [&] { return QString::fromStdString(list.string()); };
  Window().ExportButton().click();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1], list.string() + " already exists!\nDo you wish to overwrite the file?");
  EXPECT_EQ(boxes[2], "Scan results have been exported successfully.");
  EXPECT_EQ(test::Slurp(list).substr(0, 10), "File Name,");
  EXPECT_EQ(test::Slurp(victim), "kept");
}

// The start-up window's Save asks before replacing a file, then writes a
// new file under the name: a hard link there is not written through.
TEST_F(MainWindowTest, TheAgreementIsSavedAsANewFileAfterTheOverwriteQuestion) {
  const fs::path victim = files_.File("victim.txt"), saved = files_.File("agreement.txt");
  WriteText(victim, "kept");
  fs::create_hard_link(victim, saved);
  std::vector<std::string> boxes;
  AnswerEveryBox(QStringLiteral("Yes"), &boxes);
  bool agreement_seen = false, chooser_seen = false;
  const auto click = [](QWidget& window, const QString& text) {
    for (QPushButton* button : window.findChildren<QPushButton*>())
      if (button->text() == text) return button->click();
    ADD_FAILURE() << "no button " << text.toStdString();
  };
  WhenModalOpens<AgreementDialog>(
      [&](AgreementDialog& agreement) {
        WhenModalOpens<QFileDialog>(
            [&](QFileDialog& chooser) {
              chooser.setDirectory(QString::fromStdString(files_.path().string()));
              auto* name_box = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
              ASSERT_NE(name_box, nullptr);
              QTest::keyClicks(name_box, QStringLiteral("agreement.txt"));
              QTest::keyClick(name_box, Qt::Key_Return);
            },
            &chooser_seen);
        click(agreement, QStringLiteral("Save"));
        click(agreement, QStringLiteral("Decline"));
      },
      &agreement_seen);
  EXPECT_FALSE(PrepareSession(session_));
  ASSERT_TRUE(agreement_seen);
  ASSERT_TRUE(chooser_seen);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], saved.string() + " already exists!\nDo you wish to overwrite the file?");
  EXPECT_NE(test::Slurp(saved).find("Quillmend end-user agreement"), std::string::npos);
  EXPECT_EQ(test::Slurp(victim), "kept");
}

TEST_F(MainWindowTest, ARecoveryIsIdleBeforeItsMessageAndForgetsTheSort) {
  ScanFixture("fat16");
  ResultListModel& model = Window().Model();
  ASSERT_TRUE(model.ClickSortColumn(kSizeColumn));
  const int row = RowNamed(QStringLiteral("Meeting notes.txt"));
  ASSERT_GE(row, 0);
  model.setData(model.index(row, 0), Qt::Checked, Qt::CheckStateRole);
  // The closing message, seen while the recovery's worker waits on it.
  std::string caption, button_text;
  bool recovering = true, busy = false, seen = false;
  boxes_.while_open = [&](QMessageBox& box) {
    seen = true;
    caption = box.windowTitle().toStdString();
    button_text = Window().RecoverButton().text().toStdString();
    recovering = Window().State().recovering.load();
    busy = Window().State().busy.load();
  };
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  test::PressButton(Window().RecoverButton());
  ASSERT_TRUE(ended.wait(20000));
  ASSERT_TRUE(seen);
  EXPECT_EQ(caption, "File recovery complete");
  EXPECT_EQ(button_text, "Recover");
  EXPECT_FALSE(recovering);
  EXPECT_TRUE(busy) << "the job runs until its message is closed";
  EXPECT_EQ(model.SortColumn(), -1);
}

// A device that is slow to open keeps only the worker waiting.
TEST_F(MainWindowTest, TheWindowRunsOnWhileTheSourceOpens) {
  image_ = files_.WriteFile("fat16.img", test::ReadGzFixture("fat16.img.gz"));
  test::PressButton(Window().OpenImageButton());
  std::atomic<bool> entered{false}, release{false}, returned{false};
  before_open_ = [&] {
    entered = true;
    for (int i = 0; i < 300 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    returned = true;
  };
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  Window().ScanButton().click();
  bool ticked = false;
  QTimer::singleShot(0, [&] { ticked = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return entered.load() && ticked; }, 5000));
  EXPECT_FALSE(returned.load()) << "the click waited for the device";
  EXPECT_EQ(Window().ScanButton().text(), "Cancel");
  release = true;
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_EQ(Window().Model().rowCount(), 16);
}

TEST_F(MainWindowTest, EachScanCountsOnlyTheBytesItFound) {
  ScanFixture("fat16");
  answers_ = {Reply::Yes};  // the current results will be lost
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  test::PressButton(Window().ScanButton());
  ASSERT_TRUE(ended.wait(20000));
  std::vector<std::string> found;
  std::istringstream log(session_.scan.log.Text());
  for (std::string line; std::getline(log, line);)
    if (line.find(" of data found") != std::string::npos) found.push_back(line.substr(line.rfind(" - ") + 3));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], found[1]);
}

// Settings in File Scan Options opens the manual override on a disk image
// partitioned by sfdisk: a FAT16 primary partition (sectors 2048 to 10239,
// made by mkfs.fat, with a file put there and deleted by mtools), an
// extended one with a logical drive, and free space at the end. Auto
// Settings offers the partitions; a reversed range is refused; the chosen
// range limits the scan, and the next scan asks whether to keep it.
TEST_F(MainWindowTest, TheManualOverrideLimitsTheScanToAPartitionChosenInAutoSettings) {
  const std::string disk = test::SfdiskImage(files_.path(), "disk.img", 65536,
                                             "label: dos\\n"
                                             "start=2048, size=8192, type=6\\n"
                                             "start=12288, size=40960, type=5\\n"
                                             "start=14336, size=8192, type=6\\n");
  if (disk.empty()) GTEST_SKIP() << "sfdisk is needed";
  const std::string fill = "export MTOOLS_SKIP_CHECK=1 PATH=$PATH:/usr/sbin:/sbin && cd '" + files_.path().string() +
                           "' && mkfs.fat --offset 2048 -F 16 -s 1 disk.img 4096 >/dev/null && seq 1 500 > gone.txt && "
                           "mcopy -i disk.img@@1048576 gone.txt ::GONE.TXT && mdel -i disk.img@@1048576 ::GONE.TXT";
  ASSERT_EQ(std::system(fill.c_str()), 0) << fill;
  image_ = disk;
  choosers_.scan_type.reset();  // the real dialogs
  test::PressButton(Window().OpenImageButton());
  // The dialog shows the whole disk as partition discovery lists it.
  const PartitionDiscovery listed = DiscoverPartitions(disk, session_.front_end);
  ASSERT_FALSE(listed.entries.empty());
  const QString disk_end = QString::number(listed.entries.front().end);

  std::vector<std::string> auto_settings;
  QString refused_start, refused_last;
  // Runs `work` in the modal dialog of type D once it is up.
  const auto when_up = []<typename D>(std::function<void(D&)> work) {
    QTimer::singleShot(0, [work] {
      auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !QTest::qWaitForWindowExposed(dialog)) return;
      work(*dialog);
    });
  };
  bool override_seen = false;
  when_up.operator()<FileScanOptionsDialog>([&](FileScanOptionsDialog& options) {
    // The dialog opens once the disk's partitions have been read off the window thread.
    WhenModalOpens<ManualOverrideDialog>([&](ManualOverrideDialog& dialog) {
      QComboBox& choices = dialog.AutoSettingsBox();
      for (int i = 0; i < choices.count(); ++i) auto_settings.push_back(choices.itemText(i).toStdString());
      EXPECT_EQ(dialog.StartField().text(), "0");
      EXPECT_EQ(dialog.LastField().text(), disk_end);
      EXPECT_FALSE(dialog.ResetButton().isEnabled());
      dialog.StartField().selectAll();
      QTest::keyClicks(&dialog.StartField(), "500");
      dialog.LastField().selectAll();
      QTest::keyClicks(&dialog.LastField(), "400");
      EXPECT_TRUE(dialog.ResetButton().isEnabled());
      QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
      refused_start = dialog.StartField().text();
      refused_last = dialog.LastField().text();
      // The entry after Entire Disk: the first partition.
      choices.setFocus();
      QTest::keyClick(&choices, Qt::Key_Down);
      EXPECT_EQ(dialog.StartField().text(), "2048");
      EXPECT_EQ(dialog.LastField().text(), "10239");
      QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
    }, &override_seen);
    QTest::mouseClick(&options.SettingsButton(), Qt::LeftButton);
    QTest::mouseClick(&options.ScanButton(ScanType::Fast), Qt::LeftButton);
  });
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  QTest::mouseClick(&Window().ScanButton(), Qt::LeftButton);
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_TRUE(override_seen);

  ASSERT_GE(auto_settings.size(), 4u);
  EXPECT_EQ(auto_settings.front(), "Entire Disk");
  // A start after the last sector: refused, the whole disk shown again.
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.front().text, "Please select a valid start and end sector value.");
  EXPECT_EQ(messages_.front().caption, "Invalid selection");
  EXPECT_EQ(refused_start, "0");
  EXPECT_EQ(refused_last, disk_end);
  const std::string log = session_.scan.log.Text();
  EXPECT_NE(log.find("Manual Overrides in effect"), std::string::npos) << log;
  EXPECT_NE(log.find("Sectors 2048 to 10239 being scanned"), std::string::npos) << log;
  EXPECT_GE(RowNamed(QStringLiteral("?ONE.TXT")), 0);

  // The next scan asks whether to keep the manual settings.
  questions_.clear();
  answers_ = {Reply::Yes, Reply::Yes};  // results lost; manual settings off
  choosers_.scan_type = ScanType::Fast;
  test::PressButton(Window().ScanButton());
  ASSERT_TRUE(ended.wait(20000));
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_EQ(questions_[1].text, "Manual Settings are enabled. Do you wish to turn them off?");
  EXPECT_EQ(questions_[1].caption, "Manual Settings Override");
}

// File Scan Options comes up at every press of Scan and is worked by
// keyboard here: Enter takes the Fast scan (the default button), Alt+C the
// Complete one. Only the Complete scan finds the picture by its content. The
// deleted text file gives the Fast scan something to list, so it does not hand
// over to the deeper scans by itself.
TEST_F(MainWindowTest, FileScanOptionsChoosesTheScanAtEveryPressOfScan) {
  const std::vector<std::uint8_t> floppy = test::MakeFat12Image(
      "/usr/bin/convert -size 64x48 -seed 3 plasma:fractal pic.png && mcopy -i \"$IMG\" pic.png ::PIC.PNG && "
      "seq 1 3000 > notes.txt && mcopy -i \"$IMG\" notes.txt ::NOTES.TXT && mdel -i \"$IMG\" ::NOTES.TXT");
  if (floppy.empty()) GTEST_SKIP() << "mkfs.fat, mtools and ImageMagick are needed";
  image_ = files_.WriteFile("floppy.img", floppy);
  choosers_.scan_type.reset();  // the real dialog
  Window().show();
  test::PressButton(Window().OpenImageButton());

  // Works the dialog by `keys` once it is up, and notes what it showed.
  QString header, description, fast_words;
  int hovers = -1;
  bool options_seen = false;
  // A question may come first: the dialog is waited for.
  const auto in_options = [&](std::function<void(FileScanOptionsDialog&)> keys) {
    WhenModalOpens<FileScanOptionsDialog>([&, keys](FileScanOptionsDialog& shown) {
      FileScanOptionsDialog* dialog = &shown;
      dialog->activateWindow();
      if (!QTest::qWaitForWindowActive(dialog)) return;
      header = dialog->Header().text();
      // The words follow the mouse, changing once per button reached.
      QPushButton& fast = dialog->ScanButton(ScanType::Fast);
      QPushButton& complete = dialog->ScanButton(ScanType::Complete);
      // Moves through the window system, as a real pointer's do.
      const auto move_to = [dialog](QWidget& button, QPoint offset) {
        QTest::mouseMove(dialog->windowHandle(), button.mapTo(dialog, button.rect().center() + offset));
        QApplication::processEvents();
      };
      // Into the window first, over no button.
      QTest::mouseMove(dialog->windowHandle(), QPoint(1, 1));
      QApplication::processEvents();
      move_to(fast, {});
      fast_words = dialog->DescriptionBox().toPlainText();
      const int before = dialog->DescriptionChanges();
      move_to(complete, {});
      move_to(complete, QPoint(2, 1));
      hovers = dialog->DescriptionChanges() - before;
      description = dialog->DescriptionBox().toPlainText();
      keys(*dialog);
    }, &options_seen);
  };

  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  in_options([](FileScanOptionsDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); });
  QTest::mouseClick(&Window().ScanButton(), Qt::LeftButton);
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_TRUE(header.startsWith("Image File: ")) << header.toStdString();
  EXPECT_EQ(fast_words, FileScanOptionsDialog::Description(FileScanOptionsDialog::Area::Fast, false));
  EXPECT_EQ(hovers, 1);  // from Fast to Complete once, and staying there rewrites nothing
  EXPECT_EQ(description, FileScanOptionsDialog::Description(FileScanOptionsDialog::Area::Complete, false));
  EXPECT_GT(Window().Model().rowCount(), 0);
  EXPECT_EQ(RowNamed(QStringLiteral("Discovered_1.png")), -1) << "a Fast scan does not carve";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Window().Progress().Running(); }, 5000));

  answers_ = {Reply::Yes};  // the current results will be lost
  in_options([](FileScanOptionsDialog& dialog) {
    QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);  // &Complete Scan
  });
  QTest::mouseClick(&Window().ScanButton(), Qt::LeftButton);
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_GE(RowNamed(QStringLiteral("Discovered_1.png")), 0);

  // Cancel starts nothing and keeps the results.
  const int rows = Window().Model().rowCount();
  answers_ = {Reply::Yes};
  in_options([](FileScanOptionsDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
  QTest::mouseClick(&Window().ScanButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(Window().State().scanning.load());
  EXPECT_EQ(Window().Model().rowCount(), rows);
}

}  // namespace
}  // namespace qm
