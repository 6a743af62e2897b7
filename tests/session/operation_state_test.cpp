// The main window's buttons and the messages of commands the running
// operation forbids.
#include "session/operation_state.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

enum class Running { Nothing, Scan, Recovery, Imaging, Finishing };

// Assigns each of the five flags, so one state object can pass from one operation to the next with
// nothing left over. It does not touch modal_question.
void Set(OperationState& state, Running running) {
  // Finishing is busy with no kind flag set: the work is done, but the end has not been taken yet.
  // Commands that look only at the kind flags would miss it.
  state.busy = running != Running::Nothing;
  state.scanning = running == Running::Scan;
  state.recovering = running == Running::Recovery;
  state.imaging = running == Running::Imaging;
  state.finishing = running == Running::Finishing;
}

TEST(OperationState, ForbiddenCommandsSayWhy) {
  const struct {
    Command command;
    Running running;
    // The number of files found. With nothing running, 0 is what makes Recover, RecoverySettings
    // and Print refuse, each with a text of its own.
    std::uint32_t records;
    // Cancel turns up where the command's own button serves to stop the work: Recover during a
    // recovery, Scan during a scan or imaging. Refuse comes with a text; Ignore, as for Export
    // during a scan, has none.
    Gate::Action action;
    std::string text;
  } cases[] = {
      {Command::Recover, Running::Nothing, 0, Gate::Action::Refuse,
       "Please select and scan a drive before attempting a recovery."},
      {Command::Recover, Running::Nothing, 5, Gate::Action::Proceed, ""},
      {Command::Recover, Running::Scan, 5, Gate::Action::Refuse, "Recovery operation cannot be performed during a scan."},
      {Command::Recover, Running::Imaging, 5, Gate::Action::Refuse,
       "Recovery operation cannot be performed during disk imaging."},
      {Command::Recover, Running::Recovery, 5, Gate::Action::Cancel, ""},
      {Command::Recover, Running::Finishing, 5, Gate::Action::Refuse,
       "Another operation is in progress.\r\nPlease wait for it to complete before scanning a drive."},
      {Command::Scan, Running::Recovery, 5, Gate::Action::Refuse,
       "Another operation is in progress.\r\nPlease wait for it to complete before scanning a drive."},
      {Command::Scan, Running::Scan, 5, Gate::Action::Cancel, ""},
      {Command::Scan, Running::Imaging, 5, Gate::Action::Cancel, ""},
      {Command::Browse, Running::Scan, 5, Gate::Action::Proceed, ""},
      {Command::Browse, Running::Recovery, 5, Gate::Action::Refuse, "The recovery path cannot be updated during a recovery."},
      {Command::ClearScan, Running::Scan, 5, Gate::Action::Refuse, "Clear operation cannot be performed during a scan."},
      {Command::Filter, Running::Imaging, 5, Gate::Action::Refuse, "Filter options cannot be updated while imaging a drive."},
      {Command::RecoverySettings, Running::Nothing, 0, Gate::Action::Refuse,
       "Please scan for files before selecting those you wish to recover."},
      {Command::Export, Running::Scan, 5, Gate::Action::Ignore, ""},
      {Command::Print, Running::Nothing, 0, Gate::Action::Refuse,
       "List contains no files!  Please scan for files before trying to print the results."},
  };
  for (const auto& c : cases) {
    // A fresh state for each row, so no row depends on the one before it.
    OperationState state;
    Set(state, c.running);
    const Gate gate = GateCommand(c.command, state, c.records);
    // The text also names the row when the check fails, though several rows have an empty one.
    EXPECT_EQ(gate.action, c.action) << c.text;
    EXPECT_EQ(gate.message.text, c.text);
  }
  OperationState idle;
  EXPECT_EQ(GateCommand(Command::Recover, idle, 0).message.caption, "Scan not yet run");
}

TEST(OperationState, ButtonsFollowTheRunningOperation) {
  OperationState state;
  ButtonStates idle = RefreshButtons(state, 0);
  EXPECT_TRUE(idle.scan);
  // Nothing has been found yet, so there is nothing to recover or export. The same idle state with
  // 3 records enables both, which shows that the count decides.
  EXPECT_FALSE(idle.recover);
  EXPECT_FALSE(idle.export_list);
  idle = RefreshButtons(state, 3);
  EXPECT_TRUE(idle.recover && idle.clear_scan && idle.export_list && idle.print_list);

  Set(state, Running::Scan);
  const ButtonStates scanning = RefreshButtons(state, 3);
  EXPECT_TRUE(scanning.scan);  // as Cancel
  EXPECT_FALSE(scanning.recover || scanning.clear_scan || scanning.refresh);
  // Agrees with the Browse rows of the table above: the path may change during a scan but not
  // during a recovery. Buttons and commands have to be kept in step.
  EXPECT_TRUE(scanning.browse);

  Set(state, Running::Recovery);
  ButtonStates recovering = RefreshButtons(state, 3);
  EXPECT_TRUE(recovering.recover);  // as Cancel
  EXPECT_FALSE(recovering.scan || recovering.browse || recovering.export_list);
  // While a question is open, the button that would cancel the recovery is disabled too, although
  // the recovery is still running.
  state.modal_question = true;
  recovering = RefreshButtons(state, 3);
  EXPECT_FALSE(recovering.recover);
}

}  // namespace
}  // namespace qm
