// The progress window shows what TickProgress computes, closes when the
// worker is done, and turns the Cancel button into the question and flags.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>

#include "common/progress.h"
#include "shell/ui/progress_window.h"
#include "shell/ui/status_window_widget.h"
#include "shell/ui/tip_window.h"

namespace qm {
namespace {

// Tests move time by setting now to an offset from this value, in seconds, so the remaining time
// comes out the same on every run.
constexpr std::int64_t kStart = 1'700'000'000;

// Drives a real ProgressController by hand: the test plays the worker by changing state and flags,
// then calls Tick and looks at the window and the signals.
class ProgressWindowTest : public ::testing::Test {
 protected:
  // The progress state is filled before the controller starts on it, and the clock is in place
  // before Start. The clock reads the fixture's now at each call, so a later assignment to now is
  // enough to move time. "Ready" is the text the status line must get back later.
  void StartScan(std::uint32_t options = 0, Operation operation = Operation::Scan) {
    StartProgress(state, operation, "Searching for files - Fast Scan", kStart, 50.0, options);
    state.SetSourceText("/dev/sdb1 USBSTICK (7.45 GB)");
    state.SetSavedStatus("Ready");
    controller.clock = [this] { return now; };
    controller.Start();
  }
  // Needs a spy that has caught at least one signal, since last() on an empty list has nothing to
  // return.
  QString LastText(const QSignalSpy& spy) const { return spy.last().at(0).toString(); }

  ProgressState state;
  OperationFlags flags;
  ProgressController controller{state, flags, nullptr};
  // Built after the controller, which does not matter: the clock that reads it is installed in
  // StartScan, when the fixture is complete.
  std::int64_t now = kStart;
};

TEST_F(ProgressWindowTest, ShowsTheTickTextsAndClosesWhenTheWorkerEnds) {
  // The spies are connected before StartScan, so signals sent during Start are counted as well.
  // The later check for zero status lines depends on that.
  QSignalSpy status(&controller, &ProgressController::statusLineChanged);
  QSignalSpy title(&controller, &ProgressController::windowTitleChanged);
  QSignalSpy closed(&controller, &ProgressController::closed);
  StartScan();
  ProgressWindow& window = controller.Window();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(controller.Running());
  EXPECT_EQ(window.windowTitle(), "Operation in progress");

  state.SetDetail("Reading folder\r\n\\Docs\\Work");
  // Half the work took 120 seconds, so the other half needs about 120 more: the text says 2
  // Minutes.
  now = kStart + 120;
  controller.Tick();
  EXPECT_EQ(window.CaptionText(), "Searching for files - Fast Scan");
  // The carriage return is dropped on the way to the label; the line break stays.
  EXPECT_EQ(window.DetailText(), "Reading folder\n\\Docs\\Work");
  EXPECT_EQ(window.SourceText(), "/dev/sdb1 USBSTICK (7.45 GB)");
  EXPECT_EQ(window.ProgressText(), "Current Progress: 50.00%  Time Left: 2 Minutes");
  EXPECT_EQ(window.BarValue(), 50);
  EXPECT_EQ(window.Animation().Frame(), 1);
  EXPECT_EQ(LastText(title), window.ProgressText());
  EXPECT_EQ(status.count(), 0);  // the window is on show: the status line is left alone

  // The amount of work is unknown: the bar pulses with the counter.
  state.percent = -1.0;
  controller.Tick();
  EXPECT_EQ(window.ProgressText(), "Calculating...");
  // The first check ties the bar to the counter, the second fixes the value, so a counter that
  // stood still would not pass.
  EXPECT_EQ(window.BarValue(), state.pulse_counter.load());
  EXPECT_EQ(window.BarValue(), 2);

  // Held workers: neither the picture nor the pulse moves.
  flags.hold = true;
  controller.Tick();
  // Three ticks have run by now, but the picture is at frame 2: the held tick did not count.
  EXPECT_EQ(window.Animation().Frame(), 2);
  flags.hold = false;

  // Clearing active is all the worker does to end. The next tick notices it, closes the window,
  // stops the controller and puts back the saved status and the main title.
  state.active = false;
  controller.Tick();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(controller.Running());
  EXPECT_EQ(LastText(status), "Ready");
  EXPECT_EQ(LastText(title), QString::fromUtf8(kMainWindowTitle.data()));
}

TEST_F(ProgressWindowTest, HiddenWindowPutsTheProgressInTheStatusLine) {
  // Start itself reports the hidden state, so this spy has to exist before StartScan.
  QSignalSpy hidden(&controller, &ProgressController::hiddenChanged);
  QSignalSpy status(&controller, &ProgressController::statusLineChanged);
  StartScan(kOptionAlwaysHideProgress);
  EXPECT_FALSE(controller.Window().isVisible());
  ASSERT_EQ(hidden.count(), 1);
  EXPECT_TRUE(hidden.last().at(0).toBool());

  now = kStart + 120;
  controller.Tick();
  // The same numbers as in the window, 120 seconds for 50 percent, but with the shorter wording of
  // the status line.
  EXPECT_EQ(LastText(status), "Progress: 50.00%  Time Left: 2 Minutes");

  controller.ShowAgain();
  EXPECT_TRUE(controller.Window().isVisible());
  EXPECT_FALSE(hidden.last().at(0).toBool());
  // Showing the window again gives the status line its saved text back, as the progress is now
  // seen in the window.
  EXPECT_EQ(LastText(status), "Ready");

  // The Hide button hides it again; the work goes on.
  controller.Window().HideButton().click();
  EXPECT_FALSE(controller.Window().isVisible());
  EXPECT_TRUE(hidden.last().at(0).toBool());
  // Hiding is recorded in the shared state and does not stop the controller.
  EXPECT_TRUE(state.hidden);
  EXPECT_TRUE(controller.Running());
}

TEST_F(ProgressWindowTest, CancelAsksAndReportsWhichButtonsComeBack) {
  // The last two columns are the buttons to enable afterwards. While files are being linked, a yes
  // enables neither button and a no enables the scan button alone; an interrupted recovery
  // question enables both.
  const struct {
    Operation operation;
    bool linking;
    bool yes;
    const char* question_start;
    bool enable_recover, enable_scan;
  } cases[] = {
      {Operation::Scan, false, false, "Are you sure you want to CANCEL?", false, true},
      {Operation::Scan, false, true, "Are you sure you want to CANCEL?", false, true},
      {Operation::Scan, true, true, "Quillmend is linking files", false, false},
      {Operation::Scan, true, false, "Quillmend is linking files", false, true},
      {Operation::Recovery, false, false, "Are you sure you want to CANCEL?", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.question_start) + (c.yes ? " yes" : " no"));
    // The cases share one controller, so the flag of a confirmed case is cleared here. The request
    // in the state and the dead Cancel button are left to StartScan: the case after a confirmed
    // one needs both fresh.
    flags.cancel = false;
    StartScan(0, c.operation);
    state.files_total = 10;
    state.files_saved = 3;
    // New spies for each case make the counts start at zero.
    QSignalSpy opened(&controller, &ProgressController::cancelQuestionOpened);
    QSignalSpy outcome(&controller, &ProgressController::cancelOutcome);
    QSignalSpy status(&controller, &ProgressController::statusLineChanged);
    // This callback and the next refer to variables of the current pass, so every pass installs
    // its own before it clicks.
    controller.linking_phase = [&] { return c.linking; };
    int asked = 0;
    controller.ask_cancel = [&](const Question& question) {
      ++asked;
      // rfind with position 0 tests for a prefix: it yields 0 only when the text starts with the
      // expected words.
      EXPECT_EQ(question.text.rfind(c.question_start, 0), 0u) << question.text;
      EXPECT_EQ(question.caption, "Warning");
      // While the question is open the workers wait and Cancel is dead.
      EXPECT_TRUE(flags.pause);
      EXPECT_FALSE(controller.Window().CancelButton().isEnabled());
      EXPECT_EQ(opened.count(), 1);
      // Called from inside the question, while the first Cancel has not returned. If it got
      // through, the question would be asked again and asked would pass 1.
      controller.Cancel();  // a second click is ignored
      return c.yes;
    };
    // click() returns after the callback has answered, so the results can be read at once.
    controller.Window().CancelButton().click();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(flags.pause);
    EXPECT_EQ(flags.cancel.load(), c.yes);
    EXPECT_EQ(state.cancel_requested.load(), c.yes);
    EXPECT_EQ(controller.Window().CancelButton().isEnabled(), !c.yes);
    ASSERT_EQ(outcome.count(), 1);
    EXPECT_EQ(outcome.last().at(0).toBool(), c.yes);
    EXPECT_EQ(outcome.last().at(1).toBool(), c.enable_recover);
    EXPECT_EQ(outcome.last().at(2).toBool(), c.enable_scan);
    if (c.operation == Operation::Recovery) {
      ASSERT_GE(status.count(), 1);
      // The first text is checked, not the last, because other status lines may follow it.
      EXPECT_EQ(status.first().at(0).toString(), "3 of 10 Files Saved");
    }
    if (c.yes) {
      // A confirmed cancel shows the cancelling texts, and Cancel stays dead.
      controller.Tick();
      EXPECT_EQ(controller.Window().CaptionText(), "Cancelling Operation...");
      EXPECT_EQ(controller.Window().ProgressText(), "Cancelling Operation...");
      controller.Cancel();
      EXPECT_EQ(asked, 1);
    }
  }
}

TEST(StatusWindowWidget, ShowsOnlyAfterTwoSecondsBlinksAndCloses) {
  StatusWindow status;
  StatusWindowWidget widget(status);
  // A default time point serves as zero; all the times below are offsets from it.
  const StatusWindow::Clock::time_point start{};
  StatusWindow::Clock::time_point now = start;
  widget.clock = [&] { return now; };
  QSignalSpy closed(&widget, &StatusWindowWidget::statusClosed);

  // A wait that ends within two seconds shows nothing.
  ASSERT_TRUE(widget.Open(StatusKind::Collating));
  EXPECT_TRUE(widget.Ticking());
  now = start + std::chrono::milliseconds(1900);
  widget.Tick();
  EXPECT_FALSE(widget.isVisible());
  // Close is followed by a tick before anything is checked. The closing signal comes even though
  // the window was never on show.
  widget.Close();
  widget.Tick();
  EXPECT_FALSE(widget.isVisible());
  EXPECT_FALSE(widget.Ticking());
  EXPECT_EQ(closed.count(), 1);

  // Time goes back to zero before the second Open, so the new wait is measured from its own start.
  now = start;
  ASSERT_TRUE(widget.Open(StatusKind::ScanningForDrives));
  EXPECT_FALSE(widget.Open(StatusKind::Collating));  // one at a time
  // Exactly 2000 milliseconds is already enough; 1900 was not.
  now = start + std::chrono::milliseconds(2000);
  widget.Tick();
  EXPECT_TRUE(widget.isVisible());
  EXPECT_EQ(widget.windowTitle(), "Status");
  EXPECT_EQ(widget.Text(), "Scanning for drives...");
  now = start + std::chrono::milliseconds(3000);
  widget.Tick();
  // Only the text goes blank: at 3000 milliseconds the window itself stays visible.
  EXPECT_TRUE(widget.Text().isEmpty());  // the blank half of the blink
  EXPECT_TRUE(widget.isVisible());
  widget.Close();
  widget.Tick();
  EXPECT_FALSE(widget.isVisible());
  // Two waits were opened and closed; the refused Open adds no signal.
  EXPECT_EQ(closed.count(), 2);
}

TEST(TipWindow, StepsThroughTheTipsAndCanSwitchThemOff) {
  TipTable tips;
  tips.ShowTip(0, "Tool Tip", "First.", "One\r\nline two");
  tips.ShowTip(0, "Tool Tip", "Second.", "Two");
  {
    // The window opens on the tip added last, so Newer is dead at first and Older leads back to
    // "First.", where the two buttons change places. This window is gone before the next one opens
    // on the same table.
    TipWindow window(tips);
    EXPECT_EQ(window.windowTitle(), "Tool Tip");
    EXPECT_EQ(window.Title(), "Second.");
    EXPECT_FALSE(window.NewerButton().isEnabled());
    window.OlderButton().click();
    EXPECT_EQ(window.Title(), "First.");
    EXPECT_EQ(window.Text(), "One\nline two");
    EXPECT_FALSE(window.OlderButton().isEnabled());
    EXPECT_TRUE(window.NewerButton().isEnabled());
    window.OkButton().click();
    EXPECT_TRUE(tips.TipsOn());
  }
  TipWindow window(tips);
  QSignalSpy disabled(&window, &TipWindow::tipsDisabled);
  window.DisableBox().setChecked(true);
  // The ticked box is followed by OK, and after that the table has its tips off and one signal has
  // been sent.
  window.OkButton().click();
  EXPECT_FALSE(tips.TipsOn());
  EXPECT_EQ(disabled.count(), 1);
  EXPECT_FALSE(TipWindow::Offer(tips, TipOffer{false, 8}, nullptr));
}

}  // namespace
}  // namespace qm
