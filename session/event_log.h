#pragma once
// The event log: time-stamped lines that scans, recovery and imaging append
// as they go, kept in one growing text buffer. No buffer means logging is
// off. A copy lives on disk ("Quillmend.log") so the log continues across
// runs. Workers and the main thread append concurrently; every member takes
// the object's lock, and none holds it while talking to the user.
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/front_end.h"
#include "common/log_sink.h"
#include "disk/device_identity.h"

namespace qm {

// File names inside the log's folder.
inline constexpr std::string_view kLogCopyName = "Quillmend.log";
inline constexpr std::string_view kRetainedLogName = "SaveLog.bin";

class EventLog final : public LogSink {
 public:
  using Clock = std::function<std::time_t()>;
  using Echo = std::function<void(std::string_view line)>;

  // The buffer grows in steps of this many bytes.
  static constexpr std::size_t kGrowthStep = 16384;
  // Spare room given to a log reloaded with retained results.
  static constexpr std::size_t kRetainedSlack = 8192;
  // A log copy larger than this is not loaded (reported as lack of memory).
  static constexpr std::size_t kMaxLoadedBytes = std::size_t{256} << 20;

  // `directory` holds the on-disk copy; `clock` defaults to time(nullptr).
  explicit EventLog(std::filesystem::path directory, Clock clock = {});

  // Appends the local time stamp and `message` (which carries its own
  // "\r\n"). Does nothing while logging is off; a line that cannot get
  // memory is dropped.
  void AppendLogLine(std::string_view message) override;

  // Switches logging on, continuing the on-disk copy when there is one.
  void EnableLogging(FrontEnd& front_end);
  void DisableLogging();
  // Asks first; on Yes empties the log and deletes the on-disk copy.
  void ClearLog(FrontEnd& front_end);
  // Writes the log text to `target`, after the questions about the scanned
  // medium and an existing file. True when the file was written.
  bool SaveLog(FrontEnd& front_end, const std::filesystem::path& target,
               const ScannedSource& scanned);

  // Writes the raw log text (empty while logging is off) to `file_name`
  // inside the log's folder, never following a link planted there.
  bool WriteLogCopy(std::string_view file_name) const;
  // Continues a log reloaded with retained results; logging is on after it.
  // False when there is no memory for it (logging is then unchanged).
  bool LoadRetainedLog(std::string_view text);

  // Called with every appended line, outside the lock, so it may block
  // (the command-line tool prints log lines to stderr).
  void SetEcho(Echo echo);
  // Replaces the test for "the save target lies on the scanned device".
  void SetSameDeviceCheck(SameDeviceCheck check);

  bool IsOn() const;
  std::size_t Length() const;
  std::size_t Capacity() const;
  std::string Text() const;
  const std::filesystem::path& Directory() const { return directory_; }

 private:
  struct Free {
    void operator()(char* block) const { std::free(block); }
  };
  using Block = std::unique_ptr<char[], Free>;

  // The helpers below expect the lock to be held.
  bool AdoptText(std::string_view text, std::size_t slack);
  // Loads the on-disk copy, or starts an empty buffer when there is none.
  // True when an earlier log was loaded; no buffer afterwards means no memory.
  bool LoadCopy();
  bool AppendToBuffer(std::string_view message);
  std::string_view TextView() const;
  // Appends, then hands the line to the echo with the lock released.
  void Append(std::unique_lock<std::mutex>& lock, std::string_view message);

  const std::filesystem::path directory_;
  const Clock clock_;
  mutable std::mutex mutex_;
  Block buffer_;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;
  Echo echo_;
  SameDeviceCheck same_device_;
};

}  // namespace qm
