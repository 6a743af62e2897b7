/*
 * Keeps the event log in one malloc'd, NUL-terminated buffer, which exists only while logging is
 * on. EnableLogging fills it from the copy on disk and LoadRetainedLog from text it is given;
 * after that, lines pass through Append, which stamps and stores them and then calls the echo.
 * SaveLog and WriteLogCopy write the text out. DisableLogging frees the buffer without saving, so
 * a caller that wants the copy must write it first.
 */
#include "session/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "disk/output_file.h"
#include "session/state_dir.h"
#include "session/text_files.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Month name and " %i, %i - %02d:%02d:%02d - " of the local time; the names
// are fixed English, whatever the locale.
struct TimeStamp {
  std::array<char, 64> text{};
  std::size_t length = 0;
};

// Gives, for example, "March 5, 2024 - 09:07:03 - ". A time that cannot be converted is stamped
// from a zeroed tm, as "January 0, 1900 - 00:00:00 - ".
TimeStamp FormatTimeStamp(std::time_t now) {
  std::tm local{};
  if (!localtime_r(&now, &local)) local = std::tm{};
  const int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  TimeStamp stamp;
  const int written = std::snprintf(stamp.text.data(), stamp.text.size(),
                                    "%s %i, %i - %02d:%02d:%02d - ", kMonthNames[month],
                                    local.tm_mday, local.tm_year + 1900, local.tm_hour,
                                    local.tm_min, local.tm_sec);
  // snprintf returns the length it wanted to write, which can exceed the array, so the length is
  // capped at 63 characters; an error gives an empty stamp.
  stamp.length = written < 0 ? 0 : std::min<std::size_t>(written, stamp.text.size() - 1);
  return stamp;
}

}  // namespace

EventLog::EventLog(fs::path directory, Clock clock)
    : directory_(std::move(directory)),
      clock_(clock ? std::move(clock) : Clock([] { return std::time(nullptr); })) {}

void EventLog::AppendLogLine(std::string_view message) {
  std::unique_lock lock(mutex_);
  Append(lock, message);
}

// The lock must be held on entry and is held again on return, but with an echo set it is released
// in between. Other threads may then append, or switch logging off, so callers must not rely on
// the buffer being unchanged afterwards.
void EventLog::Append(std::unique_lock<std::mutex>& lock, std::string_view message) {
  const std::size_t start = length_;
  if (!AppendToBuffer(message) || !echo_) return;
  // The line and the echo are copied before unlocking, since another thread could move or free the
  // buffer, or replace echo_, during the call.
  const std::string line(buffer_.get() + start, length_ - start);
  const Echo echo = echo_;
  lock.unlock();
  echo(line);
  lock.lock();
}

bool EventLog::AppendToBuffer(std::string_view message) {
  if (!buffer_) return false;
  const TimeStamp stamp = FormatTimeStamp(clock_());
  const std::size_t needed = stamp.length + message.size() + 1;  // and the NUL
  // The free space must also hold the NUL, which length_ does not count. With 16380 of 16384 bytes
  // used, a 40-byte need grows the block one step to 32768.
  if (capacity_ - length_ < needed) {
    std::size_t grown = capacity_;
    do grown += kGrowthStep;
    while (grown - length_ < needed);
    // realloc keeps the old block when it fails, so the line is just dropped.
    char* block = static_cast<char*>(std::realloc(buffer_.get(), grown));
    if (!block) return false;
    // realloc has already disposed of the old block, so ownership is given up before reset;
    // otherwise the deleter would free it a second time.
    static_cast<void>(buffer_.release());
    buffer_.reset(block);
    capacity_ = grown;
  }
  char* end = buffer_.get() + length_;
  std::memcpy(end, stamp.text.data(), stamp.length);
  if (!message.empty()) std::memcpy(end + stamp.length, message.data(), message.size());
  length_ += stamp.length + message.size();
  buffer_[length_] = '\0';
  return true;
}

// The new block is complete before it replaces the old one, so a failure leaves the current log as
// it was. The slack must be at least 1, to leave room for the NUL.
bool EventLog::AdoptText(std::string_view text, std::size_t slack) {
  if (text.size() > kMaxLoadedBytes) return false;
  Block block(static_cast<char*>(std::malloc(text.size() + slack)));
  if (!block) return false;
  if (!text.empty()) std::memcpy(block.get(), text.data(), text.size());
  block[text.size()] = '\0';
  buffer_ = std::move(block);
  length_ = text.size();
  capacity_ = text.size() + slack;
  return true;
}

bool EventLog::LoadCopy() {
  UniqueFd fd = OpenPrivateFileForReading(directory_, kLogCopyName);
  struct stat info {};
  if (fd.Valid() && fstat(fd.Get(), &info) == 0) {
    if (static_cast<std::uint64_t>(info.st_size) > kMaxLoadedBytes) return false;
    const auto size = static_cast<std::size_t>(info.st_size);
    Block block(static_cast<char*>(std::malloc(size + kGrowthStep)));
    if (!block) return false;
    const std::int64_t read = ReadUpTo(fd.Get(), block.get(), size);
    if (read >= 0) {
      // The length is what was really read, which may be less than the file size; the capacity
      // still describes the whole allocation.
      length_ = static_cast<std::size_t>(read);
      block[length_] = '\0';
      buffer_ = std::move(block);
      capacity_ = size + kGrowthStep;
      return true;
    }
  }
  // No earlier log (or one that cannot be read): start afresh.
  AdoptText({}, kGrowthStep);
  return false;
}

void EventLog::EnableLogging(FrontEnd& front_end) {
  std::unique_lock lock(mutex_);
  // Enabling again while logging is on drops the text in memory, and with it any lines not yet in
  // the copy on disk.
  buffer_.reset();
  length_ = 0;
  capacity_ = 0;
  const bool continued = LoadCopy();
  if (!buffer_) {
    lock.unlock();
    front_end.ShowMessage(
        {"Insufficient memory to enable log file", "Insufficient Memory", Icon::Warning});
    return;
  }
  if (continued) Append(lock, "\r\n");  // a time stamp alone separates the runs
  Append(lock, "Logging Started\r\n");
}

void EventLog::DisableLogging() {
  std::lock_guard lock(mutex_);
  buffer_.reset();
  length_ = 0;
  capacity_ = 0;
}

void EventLog::ClearLog(FrontEnd& front_end) {
  // The question is asked without the lock, so logging may be switched off before the answer
  // arrives; the buffer is therefore tested only once the lock is taken.
  const Answer answer = front_end.Ask(
      {"Are you sure you want to CLEAR the event log?", "Warning", Icon::Warning, Buttons::YesNo, {}});
  if (answer.reply != Reply::Yes) return;
  {
    std::lock_guard lock(mutex_);
    if (buffer_) {
      std::error_code ignored;
      fs::remove(directory_ / kLogCopyName, ignored);
      // The block and its capacity are kept, so logging stays on and goes on from the start of the
      // buffer.
      length_ = 0;
      buffer_[0] = '\0';
    }
  }
  front_end.ShowMessage({"Event log cleared successfully.", "Event Log", Icon::Information});
}

bool EventLog::SaveLog(FrontEnd& front_end, const fs::path& target, const ScannedSource& scanned) {
  std::string text;
  SameDeviceCheck same_device;
  {
    // Text and check are copied under the lock, so the questions and the write do not hold up the
    // workers. Lines appended meanwhile are not in the saved file.
    std::lock_guard lock(mutex_);
    text = TextView();
    same_device = same_device_;
  }
  if (text.empty()) {
    front_end.ShowMessage({"No log information exists", "Save Aborted", Icon::Warning});
    return false;
  }
  if (!SaveTextFile(front_end, target, "the log", scanned, text, same_device)) return false;
  front_end.ShowMessage({"Log file created successfully.", "Log file created", Icon::Information});
  return true;
}

bool EventLog::WriteLogCopy(std::string_view file_name) const {
  // The lock is held for the whole write, because the view points straight into the buffer;
  // appending threads wait until it is done.
  std::lock_guard lock(mutex_);
  return WritePrivateFile(directory_, file_name, TextView());
}

bool EventLog::LoadRetainedLog(std::string_view text) {
  std::unique_lock lock(mutex_);
  if (!AdoptText(text, kRetainedSlack)) return false;
  Append(lock, "\r\n");
  Append(lock, "Quillmend session resumed - Logging Restarted\r\n");
  return true;
}

void EventLog::SetEcho(Echo echo) {
  std::lock_guard lock(mutex_);
  echo_ = std::move(echo);
}

void EventLog::SetSameDeviceCheck(SameDeviceCheck check) {
  std::lock_guard lock(mutex_);
  same_device_ = std::move(check);
}

bool EventLog::IsOn() const {
  std::lock_guard lock(mutex_);
  return buffer_ != nullptr;
}

std::size_t EventLog::Length() const {
  std::lock_guard lock(mutex_);
  return length_;
}

std::size_t EventLog::Capacity() const {
  std::lock_guard lock(mutex_);
  return capacity_;
}

std::string EventLog::Text() const {
  std::lock_guard lock(mutex_);
  return std::string(TextView());
}

// The view is valid only while the lock is held and nothing is appended, as growth may move the
// block. Text() returns a copy for that reason.
std::string_view EventLog::TextView() const {
  return buffer_ ? std::string_view(buffer_.get(), length_) : std::string_view();
}

}  // namespace qm
