#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "common/text.h"

namespace qm::cli {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kSeparator = " | ";
constexpr std::string_view kClearLine = "\r\x1b[K";
// The terminal line is redrawn at the window's tick; a log gets a line a second.
constexpr std::chrono::milliseconds kTerminalInterval{kTickMilliseconds};
constexpr std::chrono::milliseconds kLinesInterval = 1s;
// Between operations the ticker looks for the next one as often as the
// desktop program does.
constexpr std::chrono::milliseconds kWatchInterval = 100ms;
// The rate waits as long as the time-left estimate: the start time has whole
// seconds, so over fewer of them it would jump about.
constexpr std::int64_t kRateAfterSeconds = 5;
// Without a terminal size (not a terminal, or one that does not say).
constexpr std::size_t kDefaultColumns = 80;

std::string RateText(std::uint64_t bytes, std::int64_t elapsed_seconds) {
  if (bytes == 0 || elapsed_seconds < kRateAfterSeconds) return {};
  return FormatSize(static_cast<double>(bytes) / static_cast<double>(elapsed_seconds)) + "/s";
}

// The parts that say something, in order; a part that repeats the one
// before it (the caption and the first cancelling text) is left out.
std::string Join(const std::vector<std::string_view>& parts) {
  std::string line;
  std::string_view previous;
  for (const std::string_view part : parts) {
    if (part.empty() || part == previous) continue;
    if (!line.empty()) line += kSeparator;
    line += part;
    previous = part;
  }
  // A line break or a control byte inside a text would tear the line apart.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return line;
}

// Characters that fit on one row; a line that reached the last column
// would wrap on some terminals, and the carriage return would then miss it.
std::size_t Columns(std::FILE* out) {
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) != 0 || size.ws_col < 2) return kDefaultColumns - 1;
  return static_cast<std::size_t>(size.ws_col) - 1;
}

}  // namespace

ProgressDisplay ChooseProgressDisplay(bool progress, bool quiet, std::FILE* out) {
  if (quiet) return ProgressDisplay::None;
  if (progress) return ProgressDisplay::Lines;
  return ::isatty(::fileno(out)) ? ProgressDisplay::Terminal : ProgressDisplay::None;
}

std::string ProgressLineText::Tick(ProgressState& state, std::int64_t now_seconds,
                                   const ProgressFlags& flags, std::string_view files_found) {
  const ProgressTick tick = TickProgress(state, now_seconds, flags);
  if (tick.close) {
    *this = {};
    return {};
  }
  // The window takes its caption when it opens; a cancelling recovery's
  // ticks bring none.
  if (!running_) caption_ = state.Caption();
  running_ = true;
  if (tick.caption) caption_ = *tick.caption;
  if (tick.detail) detail_ = *tick.detail;
  // The short form the status line uses: a terminal row is narrower than the window.
  if (tick.progress_text) progress_text_ = StatusLineText(*tick.progress_text);
  const std::string rate = RateText(state.bytes_done, now_seconds - state.start_time);
  // The detail (a file name) comes last, so a narrow terminal cuts it first.
  return Join({caption_, progress_text_, rate,
               IsScan(state.operation) ? files_found : std::string_view{}, detail_});
}

ProgressLine::ProgressLine(ProgressDisplay display, ProgressState& state, std::FILE* out)
    : display_(display), state_(state), out_(out) {}

ProgressLine::~ProgressLine() { Stop(); }

void ProgressLine::Print(std::string_view text) {
  std::lock_guard lock(mutex_);
  Clear();
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

void ProgressLine::SetFilesFound(std::string_view text) {
  std::lock_guard lock(mutex_);
  files_found_ = text;
  DrawIfDue(Clock::now());
}

void ProgressLine::Nudge() {
  std::lock_guard lock(mutex_);
  DrawIfDue(Clock::now());
}

void ProgressLine::Start(const OperationFlags& flags) {
  if (display_ == ProgressDisplay::None) return;
  std::lock_guard lock(mutex_);
  flags_ = &flags;
  last_draw_.reset();
  ticker_ = std::thread([this] { Run(); });
}

void ProgressLine::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (flags_ == nullptr) return;
    flags_ = nullptr;
  }
  wake_.notify_all();
  ticker_.join();
  std::lock_guard lock(mutex_);
  Clear();
}

std::chrono::milliseconds ProgressLine::Interval() const {
  return display_ == ProgressDisplay::Terminal ? kTerminalInterval : kLinesInterval;
}

void ProgressLine::Run() {
  std::unique_lock lock(mutex_);
  while (flags_ != nullptr) {
    const Clock::time_point now = Clock::now();
    DrawIfDue(now);
    const Clock::time_point next = last_draw_ ? *last_draw_ + Interval() : now + kWatchInterval;
    wake_.wait_until(lock, next, [this] { return flags_ == nullptr; });
  }
}

// Called with the mutex held. An operation's first line is due at once, so
// one that ends within a tick still leaves its line in a log.
void ProgressLine::DrawIfDue(Clock::time_point now) {
  if (flags_ == nullptr) return;
  if (last_draw_ && now - *last_draw_ < Interval() && state_.active) return;
  const std::string line = text_.Tick(state_, static_cast<std::int64_t>(std::time(nullptr)),
                                      ProgressFlags::From(*flags_, true, false), files_found_);
  if (line.empty()) {
    Clear();
    last_draw_.reset();
    return;
  }
  Show(line);
  last_draw_ = now;
}

void ProgressLine::Show(const std::string& line) {
  if (display_ == ProgressDisplay::Lines) {
    std::fprintf(out_, "%s\n", line.c_str());
  } else {
    const std::string_view fitted = FirstChars(line, Columns(out_));
    std::fprintf(out_, "\r%.*s\x1b[K", static_cast<int>(fitted.size()), fitted.data());
    on_screen_ = true;
  }
  std::fflush(out_);
}

void ProgressLine::Clear() {
  if (!on_screen_) return;
  std::fwrite(kClearLine.data(), 1, kClearLine.size(), out_);
  std::fflush(out_);
  on_screen_ = false;
}

}  // namespace qm::cli
