#pragma once
// The command line's progress display. While a scan or a recovery runs it
// shows what the desktop program's progress window shows (the texts come
// from common/progress.h), with the rate of work and the files found so far:
// on a terminal as one line on stderr redrawn in place, for logs as a plain
// line each second. While a job runs every other text for stderr goes
// through it, so the line is cleared first and no text lands in half a line.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/operation_flags.h"
#include "common/progress.h"
#include "common/progress_state.h"

namespace qm::cli {

enum class ProgressDisplay {
  None,      // --quiet, or stderr is not a terminal
  Terminal,  // one line, redrawn in place
  Lines,     // --progress: a plain line each second
};

// --quiet shows nothing and --progress plain lines; without either a
// terminal gets its line and anything else nothing.
ProgressDisplay ChooseProgressDisplay(bool progress, bool quiet, std::FILE* out);

// Makes the line, one tick at a time. Like the window it keeps the texts a
// tick leaves as they were (those of a held worker, say).
class ProgressLineText {
 public:
  // The line at `now_seconds` (seconds since the epoch, as the record's start
  // time), or an empty text when no operation is running. Each call is one
  // tick of the display: it moves the record's phase texts on.
  std::string Tick(ProgressState& state, std::int64_t now_seconds, const ProgressFlags& flags,
                   std::string_view files_found);

 private:
  std::string caption_;
  std::string detail_;
  std::string progress_text_;
  bool running_ = false;  // an operation has had its first tick
};

class ProgressLine {
 public:
  ProgressLine(ProgressDisplay display, ProgressState& state, std::FILE* out);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Any other text for the output. The line is cleared first and comes
  // back at its next tick.
  void Print(std::string_view text);
  // The result store's "Files Found: %u", shown on the line during a scan.
  void SetFilesFound(std::string_view text);
  // A worker has reported something: the line is drawn if it is due.
  void Nudge();

  // Draws the line on a thread of its own until Stop, which clears it.
  void Start(const OperationFlags& flags);
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;

  std::chrono::milliseconds Interval() const;
  void Run();
  void DrawIfDue(Clock::time_point now);
  void Show(const std::string& line);
  void Clear();

  const ProgressDisplay display_;
  ProgressState& state_;
  std::FILE* const out_;

  // Guards everything below and every write to out_.
  std::mutex mutex_;
  std::condition_variable wake_;
  const OperationFlags* flags_ = nullptr;  // set while ticking
  ProgressLineText text_;
  std::string files_found_;
  // When the running operation's line was last drawn; nothing until its first.
  std::optional<Clock::time_point> last_draw_;
  bool on_screen_ = false;  // a terminal line waits to be cleared
  std::thread ticker_;
};

}  // namespace qm::cli
