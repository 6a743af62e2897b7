#pragma once
// The status window's state: a short wait (collating the results, looking
// for drives, asking the update server) gets a small window with a blinking
// text, but only once the wait has lasted two seconds, so quick waits show
// nothing.
// The window's own thread calls Tick every 100 ms with the current time and
// shows what it returns; the waiting code calls ShowStatus and CloseStatus.
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace qm {

enum class StatusKind {
  Collating,           // "Collating Data..." and the texts that follow it
  ScanningForDrives,   // one fixed text
  CheckingForUpdates,  // one fixed text
};

inline constexpr std::string_view kScanningForDrivesText = "Scanning for drives...";
inline constexpr std::string_view kCheckingForUpdatesText = "Checking for updates...";
inline constexpr std::string_view kCollatingText = "Collating Data...";

// What the status window shows after a tick.
struct StatusFrame {
  bool open = false;     // a status window exists (pending or shown)
  bool visible = false;  // the wait has lasted long enough to show it
  bool destroy = false;  // closing was requested: destroy it now
  std::string text;      // blank during the off half of the blink
};

class StatusWindow {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kTick{100};
  static constexpr std::chrono::milliseconds kShowAfter{2000};
  // The text blinks in cycles of this many ticks: on for the first half.
  static constexpr int kCycleTicks = 20;
  // The collating text moves on every this many cycles.
  static constexpr int kCyclesPerText = 5;

  // Opens a status window for a wait starting at `now`. Returns false, and
  // changes nothing, when one is already open.
  bool ShowStatus(StatusKind kind, Clock::time_point now);
  // Asks the open window to go; it does at the next tick.
  void CloseStatus();
  StatusFrame Tick(Clock::time_point now);

  // True from ShowStatus until the tick that destroys the window.
  bool IsOpen() const;
  // The text the window was opened with.
  std::string Text() const;
  bool FixedText() const;

 private:
  mutable std::mutex mutex_;
  bool open_ = false;
  bool close_requested_ = false;
  StatusKind kind_ = StatusKind::Collating;
  Clock::time_point started_{};
};

}  // namespace qm
