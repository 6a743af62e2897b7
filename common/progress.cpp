/*
 * Turns a ProgressState record into the texts, bar position and status line of a display, one tick
 * at a time. StartProgress fills the record, and TickProgress reads it and moves its counters on
 * until active drops, when it asks for closing. A cancel goes through BeginCancel, which raises
 * pause, and then FinishCancel, which lowers it and on a yes sets the cancel flags. From then on
 * the ticks carry rotating phase texts in place of percentages.
 */
#include "common/progress.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

namespace qm {
namespace {

constexpr std::string_view kOverlapText = "Checking for file overlaps...";
constexpr std::string_view kFewMinutesText = "This may take a few minutes...";
constexpr std::string_view kPleaseWaitText = "Please wait...";

constexpr std::array<std::string_view, 3> kOverlapBands = {kOverlapText, kFewMinutesText,
                                                           kPleaseWaitText};
constexpr std::array<std::string_view, 4> kCancelScanBands = {kCancellingText, kOverlapText,
                                                              kPleaseWaitText, kFewMinutesText};
constexpr std::array<std::string_view, 3> kCancelOtherBands = {kCancellingText, kPleaseWaitText,
                                                               kFewMinutesText};

constexpr std::string_view kCancelQuestionText = "Are you sure you want to CANCEL?";
constexpr std::string_view kCancelLinkingText =
    "Quillmend is linking files to directory structures.\r\n"
    "Cancel and some files may not be associated with their directories.\r\n"
    "Are you sure you want to cancel?";

bool IsImaging(Operation operation) {
  return operation == Operation::Imaging || operation == Operation::Decompression;
}

std::span<const std::string_view> Bands(Operation operation, bool cancelling) {
  // Tested first, so a cancelled overlap check rotates through the cancelling texts and not its
  // own. An empty result means the operation has no phase texts.
  if (cancelling) {
    if (IsScan(operation)) return kCancelScanBands;
    return kCancelOtherBands;
  }
  if (operation == Operation::OverlapCheck) return kOverlapBands;
  return {};
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[160];
  const int length = std::snprintf(buffer, sizeof buffer, format, args...);
  // snprintf returns the length it wanted, which may exceed the buffer, or a negative value on
  // error; the clamp cuts the first to 159 characters and turns the second into an empty text.
  return std::string(buffer, static_cast<std::size_t>(std::clamp(length, 0, 159)));
}

// Percent as the texts show it; a percent outside 0-100 (or none) would make
// a nonsense line.
double Shown(double percent) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(percent >= 0.0)) return 0.0;
  return std::min(percent, 100.0);
}

}  // namespace

bool IsScan(Operation operation) {
  return operation == Operation::Scan || operation == Operation::OverlapCheck;
}

void StartProgress(ProgressState& state, Operation operation, std::string caption,
                   std::int64_t now_seconds, double percent, std::uint32_t options) {
  // Lowered first and raised last: a tick that starts in between asks for closing and does not
  // show a half-filled record as a running operation.
  state.active = false;
  state.operation = operation;
  state.SetCaption(std::move(caption));
  state.SetDetail({});
  state.SetShortSavedText({});
  state.percent = percent;
  state.start_time = now_seconds;
  state.pulse_counter = 0;
  state.cancel_phase_counter = 0;
  state.cancel_requested = false;
  state.cancel_question_open = false;
  state.files_saved = 0;
  state.files_total = 0;
  state.files_renamed = 0;
  state.bytes_done = 0;
  state.position_sector = 0;
  state.hidden = (options & kOptionAlwaysHideProgress) != 0;
  state.active = true;
}

void SetOverlapCheck(ProgressState& state, bool on) {
  // The overlap check starts with its first text, wherever an earlier rotation stopped.
  state.cancel_phase_counter = 0;
  state.operation = on ? Operation::OverlapCheck : Operation::Scan;
}

std::string TimeLeftText(double percent, std::int64_t elapsed_seconds) {
  percent = std::min(percent, 100.0);
  // Too early for a usable rate. NaN lands here too, because the second test is negated.
  if (elapsed_seconds < 5 || !(percent >= 1.0)) {
    return Format("Current Progress: %0.02f%%  Time Left: Calculating...", Shown(percent));
  }
  // Remaining time at the rate so far. Multiplying first keeps whole results
  // whole (7,260 s must not become 7,259.99); the cap keeps a stalled run in range.
  const double estimate =
      static_cast<double>(elapsed_seconds) * (100.0 - percent) / percent;
  const long long remaining = static_cast<long long>(std::min(estimate, 9.0e15));
  // Both round down: 60 s spent on the first 1% leave 5,940 s, so 99 minutes and 1 hour, shown as
  // "1 Hour 39 Mins".
  const long long minutes = remaining / 60;
  const long long hours = remaining / 3600;
  if (minutes == 0) return Format("Current Progress: %0.02f%%  Time Left: < 1 Minute", percent);
  if (minutes == 1) {
    return Format("Current Progress: %0.02f%%  Time Left: %lld Minute", percent, minutes);
  }
  if (minutes < 60) {
    return Format("Current Progress: %0.02f%%  Time Left: %lld Minutes", percent, minutes);
  }
  // At least 60 minutes remain here, so hours is 1 or more. A part of 0 takes the plural: 7,200 s
  // read "2 Hours 0 Mins".
  const long long part = minutes % 60;
  const char* format =
      hours == 1 ? (part == 1 ? "Current Progress: %0.02f%%  Time Left: %lld Hour %lld Min"
                              : "Current Progress: %0.02f%%  Time Left: %lld Hour %lld Mins")
                 : (part == 1 ? "Current Progress: %0.02f%%  Time Left: %lld Hours %lld Min"
                              : "Current Progress: %0.02f%%  Time Left: %lld Hours %lld Mins");
  return Format(format, percent, hours, part);
}

std::string RecoveryProgressText(double percent, std::uint32_t saved) {
  return Format("Current Progress: %0.02f%%  Files Saved: %u", Shown(percent), saved);
}

std::string FilesSavedText(std::uint32_t saved) {
  return Format(saved == 1 ? "%u File Saved" : "%u Files Saved", saved);
}

std::string RecoveryCountText(std::uint32_t saved, std::uint32_t total, std::uint32_t renamed) {
  // The noun follows the total, not the saved count: "1 of 3 Files Saved".
  const char* noun = total == 1 ? "File" : "Files";
  if (renamed == 0) return Format("%u of %u %s Saved", saved, total, noun);
  return Format("%u of %u %s Saved (%u Renamed)", saved, total, noun, renamed);
}

std::string StatusLineText(std::string_view progress_text) {
  constexpr std::string_view kPrefix = "Current ";
  if (progress_text.starts_with(kPrefix)) progress_text.remove_prefix(kPrefix.size());
  return std::string(progress_text);
}

int PhaseLength(Operation operation, bool cancelling) {
  return static_cast<int>(Bands(operation, cancelling).size()) * kPhaseBandTicks;
}

std::string_view PhaseText(Operation operation, bool cancelling, int counter) {
  const auto bands = Bands(operation, cancelling);
  // Odd counters give an empty text, so a phase text blinks from tick to tick.
  if (bands.empty() || counter < 0 || counter % 2 != 0) return {};
  const auto band = static_cast<std::size_t>(counter / kPhaseBandTicks);
  return band < bands.size() ? bands[band] : std::string_view{};
}

ProgressTick TickProgress(ProgressState& state, std::int64_t now_seconds,
                          const ProgressFlags& flags) {
  ProgressTick tick;
  if (!state.active) {
    tick.close = true;
    tick.status_line = state.SavedStatus();
    tick.window_title = std::string(kMainWindowTitle);
    return tick;
  }
  const bool held = flags.hold || flags.pause;
  // The pulse stands still while held, which also freezes the bar of an operation without a
  // percent.
  if (!held) state.pulse_counter = (state.pulse_counter + 1) % kPulseSteps;

  const Operation operation = state.operation;
  const bool cancelling = state.cancel_requested;
  if (cancelling || operation == Operation::OverlapCheck) {
    const int length = PhaseLength(operation, cancelling);
    int counter = state.cancel_phase_counter;
    // Restarting at 1, here and at the wrap below, leaves counter 0 to the first tick after a
    // reset. Bands is not empty under either condition above. Hold and pause do not stop this
    // rotation.
    if (counter < 0 || counter >= length) counter = 1;
    if (cancelling && IsScan(operation)) tick.caption = std::string(kCancellingText);
    tick.progress_text = std::string(PhaseText(operation, cancelling, counter));
    state.cancel_phase_counter = counter + 1 >= length ? 1 : counter + 1;
    return tick;
  }

  tick.caption = state.Caption();
  tick.advance_animation = !held;
  const bool recovery = operation == Operation::Recovery;
  const double percent = state.percent;
  const bool known = percent >= 0.0;  // false for NaN as well
  // A held worker's tick carries just the caption and a stopped animation; the fields left unset
  // keep the detail, bar and progress text as they were.
  if (known && held) return tick;

  if (known) {
    const double capped = std::min(percent, 100.0);
    std::string detail = state.Detail();
    if (IsImaging(operation)) {
      const std::string short_text = state.ShortSavedText();
      // The short text counts only if its first two characters match the detail's. It is then
      // saved as well, so that the closing tick and ShowProgressAgain can return it.
      if (!short_text.empty() && detail.substr(0, 2) == short_text.substr(0, 2)) {
        state.SetSavedStatus(short_text);
        tick.status_line = short_text;
      }
    }
    tick.detail = std::move(detail);
    // Truncated, not rounded: 99.9 gives 99, and the bar reaches 100 only at a full 100 percent.
    tick.bar = static_cast<int>(capped);
    if (!recovery) tick.progress_text = TimeLeftText(capped, now_seconds - state.start_time);
  } else {
    tick.bar = state.pulse_counter.load();
    if (!recovery) tick.progress_text = std::string(kCalculatingText);
  }
  if (recovery) {
    const std::uint32_t saved = state.files_saved;
    tick.status_line = FilesSavedText(saved);
    tick.progress_text = RecoveryProgressText(percent, saved);
  }
  // With the window hidden the status line carries the progress, replacing the saved count a
  // recovery set above. The progress text is set on every path that gets here, so it can be
  // dereferenced.
  if (state.hidden && flags.busy) {
    tick.status_line = flags.out_of_memory && IsScan(operation)
                           ? std::string(kOutOfMemoryStatus)
                           : StatusLineText(*tick.progress_text);
  }
  tick.window_title = tick.progress_text;
  return tick;
}

std::optional<std::string> HideProgress(ProgressState& state) {
  state.hidden = true;
  // Covers hiding after the cancel; FinishCancel returns the same text when the window was hidden
  // before it.
  if (state.cancel_requested && IsImaging(state.operation)) return std::string(kCancellingText);
  return std::nullopt;
}

std::string ShowProgressAgain(ProgressState& state) {
  state.hidden = false;
  return state.SavedStatus();
}

std::optional<CancelQuestion> BeginCancel(ProgressState& state, OperationFlags& flags,
                                          bool linking_phase) {
  if (state.cancel_requested) return std::nullopt;
  bool expected = false;
  // Lets one caller through while a question is open. Each question returned must be followed by
  // FinishCancel, or pause stays raised and the worker keeps waiting.
  if (!state.cancel_question_open.compare_exchange_strong(expected, true)) return std::nullopt;
  flags.pause = true;
  CancelQuestion result;
  if (state.operation == Operation::Recovery) {
    std::string counts = RecoveryCountText(state.files_saved, state.files_total,
                                           state.files_renamed);
    state.SetSavedStatus(counts);
    result.status_line = std::move(counts);
  }
  result.question = Question{std::string(linking_phase ? kCancelLinkingText : kCancelQuestionText),
                             "Warning", Icon::Warning, Buttons::YesNo, {}};
  return result;
}

void RequestCancel(ProgressState& state, OperationFlags& flags) {
  // Reset before the request is raised, so the cancelling texts begin at their first band. The
  // worker's own flag comes last.
  state.cancel_phase_counter = 0;
  state.cancel_requested = true;
  flags.cancel = true;
}

CancelOutcome FinishCancel(ProgressState& state, OperationFlags& flags, bool yes,
                           bool linking_phase) {
  CancelOutcome outcome;
  const Operation operation = state.operation;
  const bool recovery = operation == Operation::Recovery;
  if (yes) {
    RequestCancel(state, flags);
    outcome.cancelled = true;
    if (IsImaging(operation) && state.hidden) outcome.status_line = std::string(kCancellingText);
  } else {
    outcome.enable_cancel = true;
    outcome.enable_recover = recovery;
    outcome.enable_scan = !recovery;
  }
  // Outside the linking phase a scan is enabled after either answer; during it, only after a no to
  // an operation other than recovery.
  if (!linking_phase) outcome.enable_scan = true;
  // Lowered after cancel is set, so a worker leaving WaitWhileHeld sees the cancel and does no
  // further step.
  flags.pause = false;
  // Last, because a new BeginCancel let in earlier could raise pause, only for this call to lower
  // it again.
  state.cancel_question_open = false;
  return outcome;
}

}  // namespace qm
