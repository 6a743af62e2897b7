#pragma once
// What happens when the program closes: the offer to keep the scan results
// for the next run, the event log's copies, and the options stored.
#include <chrono>
#include <filesystem>
#include <optional>

#include "common/front_end.h"
#include "common/operation_flags.h"
#include "scan/result_store.h"
#include "session/retained_results.h"
#include "session/settings.h"

namespace qm {

class EventLog;

struct ExitContext {
  FrontEnd& front_end;
  ResultStore& store;
  OperationFlags& flags;
  EventLog& log;
  std::filesystem::path state_dir;
  std::filesystem::path config_dir;
  OptionBits& options;
  // The header of the results on show; nothing when no scan results are present.
  std::optional<RetainedHeader> results;
  // The user's session is ending rather than the window being closed: the
  // log copy is not written.
  bool session_ending = false;
  // How long the workers get to settle once held, before the question.
  std::chrono::milliseconds settle{500};
};

// The four recovery options that are switched back on unless results are kept.
inline constexpr std::uint32_t kOptionsRestoredOnExit = 0x08 | 0x10 | 0x40 | 0x80;

// Keeps the results for the next run: writes them and, after a closing log
// line, the event log's copy that goes with them.
void RetainResults(const std::filesystem::path& state_dir, const RetainedHeader& header,
                   const ResultStore& store, EventLog& log, FrontEnd& front_end);

// Runs the exit procedure. False when the user chose to return to the
// program (nothing has changed then).
bool CloseMainWindow(ExitContext& exit);

}  // namespace qm
