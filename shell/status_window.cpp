/*
 * Runs a status window as a small state machine that its owner polls. ShowStatus records the kind
 * and start time, CloseStatus only leaves a request, and Tick turns both into a frame to draw or
 * an order to destroy. The callers may be on different threads, so each public method holds the
 * mutex for its whole body.
 */
#include "shell/status_window.h"

#include <array>

namespace qm {
namespace {

constexpr std::array<std::string_view, 4> kCollatingTexts = {
    kCollatingText, "Processing data...", "Please wait...", "Working..."};

// The text of a kind that keeps one; empty for the collating texts.
std::string_view FixedTextOf(StatusKind kind) {
  switch (kind) {
    case StatusKind::ScanningForDrives: return kScanningForDrivesText;
    case StatusKind::CheckingForUpdates: return kCheckingForUpdatesText;
    case StatusKind::Collating: return {};
  }
  return {};
}

}  // namespace

bool StatusWindow::ShowStatus(StatusKind kind, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (open_) return false;
  open_ = true;
  close_requested_ = false;
  kind_ = kind;
  started_ = now;
  return true;
}

void StatusWindow::CloseStatus() {
  std::lock_guard lock(mutex_);
  if (open_) close_requested_ = true;
}

StatusFrame StatusWindow::Tick(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  StatusFrame frame;
  if (!open_) return frame;
  // Closing comes before any drawing and is reported in one frame only; clearing open_ here lets
  // the next ShowStatus succeed.
  if (close_requested_) {
    open_ = false;
    close_requested_ = false;
    frame.destroy = true;
    return frame;
  }
  frame.open = true;
  // A time read before the wait began counts as zero, never as a negative age.
  const auto elapsed = now > started_ ? now - started_ : Clock::duration::zero();
  frame.visible = elapsed >= kShowAfter;
  const auto ticks = static_cast<long long>(elapsed / kTick);
  if (ticks % kCycleTicks >= kCycleTicks / 2) return frame;  // the blank half
  if (const std::string_view fixed = FixedTextOf(kind_); !fixed.empty()) {
    frame.text = fixed;
  } else {
    const auto cycle = ticks / kCycleTicks;
    // At 12.3 s, ticks is 123: 123 % 20 = 3 is in the lit half, cycle is 6, and 6 / 5 = 1 picks
    // "Processing data...".
    frame.text = kCollatingTexts[static_cast<std::size_t>(cycle / kCyclesPerText) %
                                 kCollatingTexts.size()];
  }
  return frame;
}

bool StatusWindow::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::string StatusWindow::Text() const {
  std::lock_guard lock(mutex_);
  if (!open_) return {};
  const std::string_view fixed = FixedTextOf(kind_);
  return std::string(fixed.empty() ? kCollatingText : fixed);
}

bool StatusWindow::FixedText() const {
  std::lock_guard lock(mutex_);
  return open_ && !FixedTextOf(kind_).empty();
}

}  // namespace qm
