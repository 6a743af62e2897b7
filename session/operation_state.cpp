#include "session/operation_state.h"

namespace qm {
namespace {

constexpr const char* kAnotherOperation =
    "Another operation is in progress.\r\nPlease wait for it to complete before scanning a drive.";

Gate Refuse(std::string text, std::string caption = "Please Wait") {
  return Gate{Gate::Action::Refuse, Message{std::move(text), std::move(caption), Icon::Warning}};
}

// The message for each kind of running operation; empty when the command may run.
struct Refusals {
  const char* recovering;
  const char* imaging;
  const char* scanning;
};

std::optional<Gate> ByOperation(const OperationState& state, const Refusals& refusals) {
  if (!state.busy) return std::nullopt;
  // A recovery has Busy and Recovering set; an image write Busy, Imaging and
  // the dialog mark: the cases are tested in that order.
  if (state.recovering) return refusals.recovering ? std::optional(Refuse(refusals.recovering)) : std::nullopt;
  if (state.imaging) return refusals.imaging ? std::optional(Refuse(refusals.imaging)) : std::nullopt;
  if (state.scanning) return refusals.scanning ? std::optional(Refuse(refusals.scanning)) : std::nullopt;
  return std::nullopt;
}

}  // namespace

ButtonStates RefreshButtons(const OperationState& state, std::uint32_t record_count) {
  ButtonStates b;
  const bool records = record_count > 0;
  if (state.busy) {
    b.browse = !state.recovering && !state.image_dialog_active && !state.imaging_worker_running;
    b.scan = state.scanning || state.imaging;  // it is the Cancel button then
    b.recover = state.recovering && !state.modal_question;
  } else {
    if (!state.image_dialog_active) {
      b.refresh = b.properties = b.wizard = b.scan = b.filter = true;
      b.imaging = !state.imaging;
    }
    b.browse = !state.recovering && !state.image_dialog_active;
    b.recover = b.recovery_settings = records && !state.image_dialog_active;
    b.clear_scan = (records && !state.image_dialog_active) || state.results_present;
  }
  b.export_list = b.print_list =
      records && !state.image_dialog_active && !state.recovering && !state.imaging_worker_running;
  return b;
}

Gate GateCommand(Command command, const OperationState& state, std::uint32_t record_count) {
  const bool records = record_count > 0;
  switch (command) {
    case Command::Scan:
      if (!state.busy) return {};
      if (state.recovering) return Refuse(kAnotherOperation, "Operation in progress");
      if (state.imaging || state.scanning) return Gate{Gate::Action::Cancel, {}};
      return Refuse(kAnotherOperation, "Operation in progress");
    case Command::Recover:
      if (state.busy && state.recovering) return Gate{Gate::Action::Cancel, {}};
      if (auto gate = ByOperation(state, {nullptr, "Recovery operation cannot be performed during disk imaging.",
                                          "Recovery operation cannot be performed during a scan."}))
        return *gate;
      if (state.busy || state.finishing) return Refuse(kAnotherOperation, "Operation in progress");
      if (!records) return Refuse("Please select and scan a drive before attempting a recovery.", "Scan not yet run");
      return {};
    case Command::Filter:
      return ByOperation(state, {"Filter options cannot be updated during a recovery.",
                                 "Filter options cannot be updated while imaging a drive.",
                                 "Filter options cannot be updated during a scan."})
          .value_or(Gate{});
    case Command::Browse:
      return ByOperation(state, {"The recovery path cannot be updated during a recovery.",
                                 "The recovery path cannot be updated while imaging a drive.", nullptr})
          .value_or(Gate{});
    case Command::ClearScan:
      return ByOperation(state, {"Clear operation cannot be performed during recovery.",
                                 "Clear operation cannot be performed while imaging a drive.",
                                 "Clear operation cannot be performed during a scan."})
          .value_or(Gate{});
    case Command::RecoverySettings:
      if (auto gate = ByOperation(state, {"Save options cannot be updated during recovery.",
                                          "Save options cannot be updated while imaging a drive.",
                                          "Save options cannot be updated during a scan."}))
        return *gate;
      if (!records)
        return Refuse("Please scan for files before selecting those you wish to recover.", "Run scan first");
      return {};
    case Command::Properties:
      if (state.busy) return Refuse("Properties cannot be displayed while another operation is in progress.");
      return {};
    case Command::Imaging:
      if (state.busy || state.image_dialog_active) return Gate{Gate::Action::Ignore, {}};
      return {};
    case Command::Export:
    case Command::Print:
      if (state.busy) return Gate{Gate::Action::Ignore, {}};
      if (!records) {
        const bool print = command == Command::Print;
        return Refuse(print ? "List contains no files!  Please scan for files before trying to print the results."
                            : "List contains no files!  Please scan for files before trying to export the results.",
                      print ? "Nothing to print" : "Nothing to export");
      }
      return {};
  }
  return {};
}

}  // namespace qm
