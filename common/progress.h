#pragma once
// The rules and texts of the progress display. The desktop program and the
// command-line tool both call TickProgress every 500 ms and show what it
// returns, so every front end shows the same words; the windows themselves
// compute nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/front_end.h"
#include "common/operation_flags.h"
#include "common/progress_state.h"

namespace qm {

// Option bit: the progress window starts hidden.
inline constexpr std::uint32_t kOptionAlwaysHideProgress = 0x80000000u;

inline constexpr std::string_view kCancellingText = "Cancelling Operation...";
inline constexpr std::string_view kCalculatingText = "Calculating...";
inline constexpr std::string_view kOutOfMemoryStatus = "Out of memory";
// The main window's title while no progress is shown.
inline constexpr std::string_view kMainWindowTitle = "Quillmend V" QUILLMEND_VERSION;

// A tick lasts this long; the phase texts change every kPhaseBandTicks.
inline constexpr int kTickMilliseconds = 500;
inline constexpr int kPhaseBandTicks = 20;
inline constexpr int kPulseSteps = 100;

// The main window's state that the tick reads besides the progress record.
struct ProgressFlags {
  bool hold = false;
  bool pause = false;
  // A long operation is running (the status line mirrors a hidden window).
  bool busy = false;
  // The running scan's record store could not grow.
  bool out_of_memory = false;

  static ProgressFlags From(const OperationFlags& flags, bool busy, bool out_of_memory) {
    return {flags.hold.load(), flags.pause.load(), busy, out_of_memory};
  }
};

// What one tick changes. An empty field stays as it is on screen.
struct ProgressTick {
  // The worker has finished: stop the timer and close the window (and hide
  // the "Show Progress Window" button).
  bool close = false;
  std::optional<std::string> caption;
  std::optional<std::string> detail;
  std::optional<std::string> progress_text;
  std::optional<int> bar;  // 0-100
  // Move the animation on to its next frame.
  bool advance_animation = false;
  // The main window's status line and its title.
  std::optional<std::string> status_line;
  std::optional<std::string> window_title;
};

// A scan, its closing overlap check included.
bool IsScan(Operation operation);

// Sets up the record for a new operation and marks it active last, so a
// reader that sees it active sees the rest. The worker clears `active` to end.
void StartProgress(ProgressState& state, Operation operation, std::string caption,
                   std::int64_t now_seconds, double percent, std::uint32_t options);

// A scan enters or leaves its overlap check; the phase texts start over.
void SetOverlapCheck(ProgressState& state, bool on);

// One 500-ms tick at `now_seconds` (seconds since the epoch). Advances the
// pulse counter (unless held) and the phase counter while phase texts show.
ProgressTick TickProgress(ProgressState& state, std::int64_t now_seconds,
                          const ProgressFlags& flags);

// The progress line for a known percent outside a recovery: the time left,
// or "Calculating..." while the estimate would be meaningless.
std::string TimeLeftText(double percent, std::int64_t elapsed_seconds);
// The recovery's progress line and its status line.
std::string RecoveryProgressText(double percent, std::uint32_t saved);
std::string FilesSavedText(std::uint32_t saved);
// "3 of 10 Files Saved (1 Renamed)", for the status line when a recovery is
// being cancelled.
std::string RecoveryCountText(std::uint32_t saved, std::uint32_t total, std::uint32_t renamed);
// A progress line as the main status line shows it: without "Current ".
std::string StatusLineText(std::string_view progress_text);

// The texts that alternate while a scan checks for overlaps or while an
// operation is being cancelled: even ticks show a text, odd ticks a blank,
// one text per band of 20 ticks. Empty when no phase text applies.
std::string_view PhaseText(Operation operation, bool cancelling, int counter);
// Ticks before the phase texts start over (at tick 1); 0 when none apply.
int PhaseLength(Operation operation, bool cancelling);

// Hide button: returns the status line to show, if any.
std::optional<std::string> HideProgress(ProgressState& state);
// "Show Progress Window" button: returns the status line to put back.
std::string ShowProgressAgain(ProgressState& state);

// The Cancel button, in two halves around the question that the front end
// shows as a modal dialog. BeginCancel returns nothing when the click is to
// be ignored (already cancelling, or the question is open); otherwise it
// raises pause, so the workers wait, and the caller disables Cancel, Scan and
// Recover and asks the question.
struct CancelQuestion {
  Question question;
  std::optional<std::string> status_line;  // a recovery's counts
};
std::optional<CancelQuestion> BeginCancel(ProgressState& state, OperationFlags& flags,
                                          bool linking_phase);

struct CancelOutcome {
  bool cancelled = false;
  // Buttons the main window enables again.
  bool enable_cancel = false;
  bool enable_recover = false;
  bool enable_scan = false;
  std::optional<std::string> status_line;
};
// Tells the running worker to stop; the progress shows the cancelling texts.
void RequestCancel(ProgressState& state, OperationFlags& flags);
// Ends the question: on Yes sets the cancel requests; always lowers pause.
CancelOutcome FinishCancel(ProgressState& state, OperationFlags& flags, bool yes,
                           bool linking_phase);

}  // namespace qm
