#pragma once
// The main window admits one long operation at a time. These flags say
// which one runs; the window's buttons are enabled from them, and a command
// that the state forbids explains why with a fixed message. The job runner
// writes the busy marks (busy, scanning, recovering, imaging, the imaging
// worker, finishing), also from the worker as a job finishes; the window
// writes only whether its image dialog is open and whether results are on
// show. Threads read them all, so they are atomics.
#include <atomic>
#include <cstdint>
#include <optional>

#include "common/front_end.h"

namespace qm {

struct OperationState {
  std::atomic<bool> busy{false};
  std::atomic<bool> scanning{false};
  std::atomic<bool> recovering{false};
  std::atomic<bool> imaging{false};
  std::atomic<bool> image_dialog_active{false};
  std::atomic<bool> imaging_worker_running{false};
  std::atomic<bool> finishing{false};
  std::atomic<bool> modal_question{false};
  std::atomic<bool> results_present{false};
};

// Which of the main window's controls are enabled.
struct ButtonStates {
  bool scan = false;
  bool recover = false;
  bool filter = false;
  bool recovery_settings = false;
  bool imaging = false;
  bool clear_scan = false;
  bool refresh = false;
  bool properties = false;
  bool wizard = false;
  bool browse = false;  // and the recovery-folder field
  bool export_list = false;
  bool print_list = false;
};

ButtonStates RefreshButtons(const OperationState& state, std::uint32_t record_count);

enum class Command {
  Scan,
  Recover,
  Filter,
  Browse,
  ClearScan,
  RecoverySettings,
  Properties,
  Export,
  Print,
  Imaging,
};

// What a command does in the current state.
struct Gate {
  enum class Action { Proceed, Cancel, Ignore, Refuse } action = Action::Proceed;
  Message message;  // for Refuse
};

// `record_count` is the store's; results exist when it is above 0.
Gate GateCommand(Command command, const OperationState& state, std::uint32_t record_count);

}  // namespace qm
