// The recovery settings through the main window, on a FAT12 floppy made by
// mkfs.fat and mtools and given a Complete scan: two active files (one
// from May 2019 of 2 KB, one of today of 38 KB, both Moderate) and a deleted
// one (February 2020, 8.7 KB, Poor). The dialog is driven by its boxes and
// buttons while it is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "browser/list_texts.h"
#include "browser/ui/criteria_boxes.h"
#include "browser/ui/result_list_model.h"
#include "recovery/recovery_job.h"
#include "shell/ui/main_window.h"
#include "shell/ui/recovery_settings_dialog.h"
#include "support/box_answerer.h"
#include "support/fixtures.h"
#include "support/quiet_window.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

const std::vector<std::uint8_t>& Floppy() {
  static const std::vector<std::uint8_t> image = test::MakeFat12Image(
      "export TZ=UTC && seq 1 600 > old.txt && touch -d 2019-05-01T12:00 old.txt && "
      "mcopy -m -i \"$IMG\" old.txt ::OLD.TXT && seq 1 8000 > new.txt && mcopy -m -i \"$IMG\" new.txt ::NEW.TXT && "
      "seq 1 2000 > gone.txt && touch -d 2020-02-02T12:00 gone.txt && mcopy -m -i \"$IMG\" gone.txt ::GONE.TXT && "
      "mdel -i \"$IMG\" ::GONE.TXT");
  return image;
}

class RecoverySettingsTest : public ::testing::Test {
 protected:
  RecoverySettingsTest() : session_(state_.path(), config_.path()), window_(test::QuietWindow(session_, choosers_, image_)) {
    boxes_.seen = [this](const Message& message) {
      messages_.push_back(message.caption + "|" + message.text);
    };
  }

  void SetUp() override {
    if (Floppy().empty()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
    image_ = files_.WriteFile("floppy.img", Floppy());
    test::PressButton(window_->OpenImageButton());
    choosers_.scan_type = ScanType::Complete;
    QSignalSpy ended(window_.get(), &MainWindow::operationEnded);
    test::PressButton(window_->ScanButton());
    ASSERT_TRUE(ended.wait(20000));
    QApplication::processEvents();
    ASSERT_EQ(window_->Model().rowCount(), 3);
    messages_.clear();
  }

  // Presses Recovery Settings and does `work` in the dialog while it is up;
  // false when no dialog came.
  bool InDialog(const std::function<void(RecoverySettingsDialog&)>& work) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<RecoverySettingsDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !QTest::qWaitForWindowExposed(dialog)) return;
      // Keys go to the active window, as they do on a desktop.
      dialog->activateWindow();
      if (!QTest::qWaitForWindowActive(dialog)) return;
      seen = true;
      work(*dialog);
      if (dialog->isVisible()) dialog->reject();  // a refused Apply leaves it up
    });
    QTest::mouseClick(&window_->RecoverySettingsButton(), Qt::LeftButton);
    return seen;
  }
  // At the left end, where a check box's mark is: a wide box does not
  // answer a click beyond its text.
  static void Click(QAbstractButton& button) {
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(6, button.height() / 2));
  }
  static void Type(QLineEdit& field, const char* text) {
    field.selectAll();
    QTest::keyClicks(&field, QString::fromLatin1(text));
  }

  // The first letters of the checked files' names, in list order by name.
  std::string Checked() {
    ResultListModel& model = window_->Model();
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row)
      if (model.RowChecked(row)) names.push_back(model.index(row, kNameColumn).data().toString().toStdString());
    std::sort(names.begin(), names.end());
    std::string letters;
    for (const std::string& name : names) letters += name.substr(0, 1) == "?" ? "G" : name.substr(0, 1);
    return letters;
  }

  test::TempDir state_;
  test::TempDir config_;
  test::TempDir files_;
  std::string image_;
  Session session_;
  test::TestChoosers choosers_;
  std::vector<std::string> messages_;
  test::BoxAnswerer boxes_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(RecoverySettingsTest, EachCriterionChecksTheFilesThatMeetItAndNoOther) {
  struct Case {
    const char* what;
    std::function<void(RecoverySettingsDialog&)> tick;
    const char* checked;
  };
  const auto size_range = [](RecoverySettingsDialog& d, const char* min, const char* max) {
    Click(d.Sizes().Box());
    Type(d.Sizes().MinField(), min);
    Type(d.Sizes().MaxField(), max);
  };
  const Case cases[] = {
      {"deleted files", [](RecoverySettingsDialog& d) { Click(d.DeletedBox()); }, "G"},
      {"active files", [](RecoverySettingsDialog& d) { Click(d.ActiveBox()); }, "NO"},
      {"moderate", [](RecoverySettingsDialog& d) { Click(d.ConditionBox(1)); }, "NO"},
      {"poor and 1 to 20 KB",
       [&](RecoverySettingsDialog& d) {
         Click(d.ConditionBox(2));
         size_range(d, "1", "20");
       },
       "G"},
      {"30 to 40 KB", [&](RecoverySettingsDialog& d) { size_range(d, "30", "40"); }, "N"},
      {"modified in 2019",
       [](RecoverySettingsDialog& d) {
         Click(d.Dates().Box());
         d.Dates().YearBox(0).setCurrentText("2019");
         d.Dates().DayBox(0).setCurrentIndex(0);
         d.Dates().MonthBox(0).setCurrentIndex(0);
         d.Dates().YearBox(1).setCurrentText("2019");
         d.Dates().DayBox(1).setCurrentIndex(30);
         d.Dates().MonthBox(1).setCurrentIndex(11);
       },
       "O"},
      {"all conditions", [](RecoverySettingsDialog& d) { Click(d.ConditionBox(3)); }, "GNO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(InDialog([&](RecoverySettingsDialog& dialog) {
      // The criteria of the last Apply come back ticked: start afresh.
      Click(dialog.ResetButton());
      c.tick(dialog);
      Click(dialog.ApplyButton());
    }));
    EXPECT_EQ(Checked(), c.checked);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
  }
  // The criteria are remembered for the next opening.
  ASSERT_TRUE(InDialog([](RecoverySettingsDialog& dialog) {
    EXPECT_TRUE(dialog.ConditionBox(3).isChecked());
    EXPECT_FALSE(dialog.ConditionBox(0).isChecked());
    // Ticking one condition unticks All, and All unticks the three.
    Click(dialog.ConditionBox(0));
    EXPECT_FALSE(dialog.ConditionBox(3).isChecked());
    Click(dialog.ConditionBox(3));
    EXPECT_FALSE(dialog.ConditionBox(0).isChecked());
  }));
}

TEST_F(RecoverySettingsTest, OptionsAloneLeaveTheMarksAndWrongRangesKeepTheDialogUp) {
  window_->Model().SetAllChecks(true);
  ASSERT_EQ(Checked(), "GNO");
  session_.options.word0 |= kOptionFolderStructure;
  const std::uint32_t before = session_.options.word0;
  ASSERT_TRUE(InDialog([](RecoverySettingsDialog& dialog) {
    EXPECT_TRUE(dialog.OptionBox(1).isChecked());  // folder structure, from the option word
    Click(dialog.OptionBox(1));
    Click(dialog.OptionBox(2));
    Click(dialog.ApplyButton());
  }));
  EXPECT_EQ(Checked(), "GNO");  // nothing touched, nothing ticked: the marks stay
  EXPECT_EQ(session_.options.word0, before ^ kOptionFolderStructure ^ kOptionPreserveTimes);
  EXPECT_EQ(window_->FolderIndicator().toolTip(), "Folder recovery disabled");

  ASSERT_TRUE(InDialog([](RecoverySettingsDialog& dialog) {
    Click(dialog.Sizes().Box());
    Type(dialog.Sizes().MinField(), "50");
    Type(dialog.Sizes().MaxField(), "10");
    Click(dialog.ApplyButton());
    EXPECT_TRUE(dialog.isVisible());
    Click(dialog.Sizes().Box());
    Click(dialog.Dates().Box());
    dialog.Dates().YearBox(0).setCurrentText("2020");
    dialog.Dates().YearBox(1).setCurrentText("2019");
    Click(dialog.ApplyButton());
    EXPECT_TRUE(dialog.isVisible());
  }));
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "Maximum size less than minimum size|Please enter a valid size range.",
                           "End date is before start date|Please enter a valid date range."}));
  EXPECT_EQ(Checked(), "GNO");

  // Reset sets both option words at once, whatever Apply or Cancel does next.
  ASSERT_TRUE(InDialog([](RecoverySettingsDialog& dialog) {
    Click(dialog.ResetButton());
    EXPECT_TRUE(dialog.OptionBox(1).isChecked());
    Click(dialog.CancelButton());
  }));
  EXPECT_EQ(session_.options.word0, kResetOptionWord0);
  EXPECT_EQ(session_.options.word1, kResetOptionWord1);
}

// By keyboard alone: Alt and the underlined letter tick a box, Enter
// applies, Escape leaves without a change.
TEST_F(RecoverySettingsTest, TheKeyboardAloneTicksAppliesAndCancels) {
  ASSERT_TRUE(InDialog([](RecoverySettingsDialog& dialog) {
    QTest::keyClick(&dialog, Qt::Key_E, Qt::AltModifier);  // D&eleted Files
    // A shortcut presses its button the way a click shows: a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.DeletedBox().isChecked(); }, 1000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }));
  EXPECT_EQ(Checked(), "G");
  ASSERT_TRUE(InDialog([](RecoverySettingsDialog& dialog) {
    QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);  // A&ctive Files
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.ActiveBox().isChecked(); }, 1000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
  }));
  EXPECT_EQ(Checked(), "G");
}

TEST(RecoverySettingsRefusal, WithoutResultsTheDialogDoesNotOpen) {
  test::TempDir state, config;
  Session session(state.path(), config.path());
  std::string image;
  test::TestChoosers choosers;
  std::vector<std::string> messages;
  test::BoxAnswerer boxes;
  boxes.seen = [&](const Message& message) {
    messages.push_back(message.caption + "|" + message.text);
  };
  const std::unique_ptr<MainWindow> window = test::QuietWindow(session, choosers, image);
  QTest::mouseClick(&window->RecoverySettingsButton(), Qt::LeftButton);
  EXPECT_EQ(messages,
            std::vector<std::string>{"Run scan first|Please scan for files before selecting those you wish to recover."});
}

}  // namespace
}  // namespace qm
