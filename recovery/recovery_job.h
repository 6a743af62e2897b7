#pragma once
// The recovery job: saves every checked file of the results under the
// chosen folder, with its folders, dates and a sound name, and accounts for
// it in the event log. It runs on a worker thread and reaches the user only
// through the front end; the scanned source is only ever read.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/front_end.h"
#include "common/operation_flags.h"
#include "disk/device_identity.h"
#include "recovery/target_names.h"
#include "scan/file_data.h"
#include "scan/result_store.h"

namespace qm {

class LogSink;

// Bits of option word 0 that steer a recovery.
inline constexpr std::uint32_t kOptionDuplicateTags = 0x8;      // "[QMR-n]" instead of asking
inline constexpr std::uint32_t kOptionFolderStructure = 0x10;   // recreate the found folders
inline constexpr std::uint32_t kOptionPreserveTimes = 0x40;     // restore the found dates
inline constexpr std::uint32_t kOptionReplaceMissingChar = 0x80;  // a lost first letter becomes '_'
inline constexpr std::uint32_t kOptionSkipUnrecoverable = 0x200;  // no message for uncreatable files
inline constexpr std::uint32_t kOptionFixExtensions = 0x2000;   // rename by content

// The answers of the overwrite question, as its buttons number them.
enum class OverwriteAnswer : int { Yes = 6, YesToAll = 2, No = 7, NoToAll = 8 };

// What one run has done so far.
struct RecoveryRun {
  OverwriteAnswer overwrite_answer = OverwriteAnswer::No;
  char first_character = 0;  // from "Use For All"; 0 = none
  std::uint32_t saved = 0;
  std::uint32_t failed = 0;
  std::uint32_t remaining = 0;
  std::uint32_t create_failures = 0;
  std::uint32_t renamed = 0;
  std::uint32_t unreadable = 0;        // saved with sectors that could not be read
  std::uint32_t cut = 0;               // saved readable, but cut to what their data held
  std::uint32_t first_characters = 0;  // lost first letters given back
  std::uint64_t bytes_written = 0;
  std::uint64_t bytes_to_write = 0;
  double recovered_bytes = 0;
  bool progress_started = false;
};

struct RecoverySetup {
  // The folder the files go to.
  std::string recovery_path;
  // Option word 0. The job may switch on kOptionSkipUnrecoverable when the
  // user agrees to it.
  std::atomic<std::uint32_t>* options = nullptr;
  // With filters on, only the records that pass them (kept at the front) count.
  bool filters_enabled = false;
  // The overwrite answer a run starts with (the command line's --overwrite).
  std::optional<OverwriteAnswer> preset_overwrite;
  // The character a run starts with for lost first letters, as if chosen
  // with "Use For All" (the command line's --first-char); 0: ask.
  char preset_first_character = 0;
  // Minutes to add to the stored local times to get UTC; nothing: the
  // local zone's at construction.
  std::optional<std::int64_t> bias_minutes;
  // Called on the worker once files were saved and the run is not
  // cancelled, before the closing message: a front end puts its controls
  // back to idle here.
  std::function<void()> on_finishing;
};

// How a run ended, for the front end's own follow-up.
struct RecoverySummary {
  bool checks_passed = false;  // a file was selected and the target is usable
  bool cancelled = false;
  bool completed = false;  // files were saved and "File recovery complete" shown
  std::uint32_t selected = 0;    // eligible when the run started
  std::uint32_t saved = 0;       // unreadable ones included
  std::uint32_t unreadable = 0;  // saved with sectors that read as zeros
  // Saved without unreadable sectors but at a size cut to what the file's
  // data held: its size as found was more (a damaged entry or record).
  std::uint32_t cut = 0;
  std::uint32_t failed = 0;
  std::uint32_t skipped = 0;     // selected, neither saved nor failed
  std::uint32_t total = 0;
  std::uint32_t renamed = 0;
  std::uint32_t first_characters = 0;  // lost first letters given back
  double recovered_bytes = 0;
};

class RecoveryJob {
 public:
  RecoveryJob(ResultStore& store, const FileDataSource& data, OperationFlags& flags,
              FrontEnd& front_end, LogSink* log, RecoverySetup setup);
  ~RecoveryJob();
  RecoveryJob(const RecoveryJob&) = delete;
  RecoveryJob& operator=(const RecoveryJob&) = delete;

  // The worker's body: checks, accounts, saves the checked files in passes
  // and sums up. The caller clears the cancel flag before it starts.
  RecoverySummary RunRecoveryJob();

  // Saves one checked record. True when it was written (or cut short by
  // cancelling); false when it was skipped or could not be created.
  bool SaveFoundFile(std::uint32_t index);
  // Asks for a lost first letter; leaves '?' when the user cancels.
  void AskFirstCharacter(std::uint32_t index);
  OverwriteAnswer AskOverwrite(const std::string& prompt, const std::string& title);

  const RecoveryRun& Run() const { return run_; }

 private:
  class Target;
  // Where a file goes: a name of its own, the place of a file already
  // there, or nowhere (the user keeps the old file).
  enum class Placement { New, Replace, Skip };

  std::uint32_t Considered() const;
  bool Eligible(const FoundFile& record) const;
  bool CheckTarget();
  void CountSelection();
  void MarkDuplicateNames();
  void SavingPasses();
  void SetFirstCharacter(std::uint32_t index, char character);
  std::uint32_t Options() const { return setup_.options->load(); }
  void PublishCounts();
  void ShowStatus(const std::string& text);
  void Log(const std::string& line) const;
  void NoteShortened(const std::string& folder, std::string_view found, const std::string& saved) const;
  Placement PlaceFile(const FoundFile& record, Target& target);
  Placement SettleClash(const FoundFile& record, const std::string& found_name, Target& target);
  bool FileCreateFailed(FoundFile& record, std::uint32_t index, const std::string& shown_path);
  void CopyData(const FoundFile& record, int fd, std::string& write_error);
  void NoteUnreadable(FoundFile& record, const std::string& shown_path);
  void SetTimes(const FoundFile& record, int fd) const;
  void CheckExtension(std::uint32_t index, int fd, Target& target);
  void FixExtension(std::uint32_t index, std::string_view extension, Target& target);

  ResultStore& store_;
  // One reader for the whole job: its buffers and read-ahead thread serve every file.
  FileReader reader_;
  OperationFlags& flags_;
  FrontEnd& front_end_;
  LogSink* log_;
  RecoverySetup setup_;
  std::atomic<std::uint32_t> own_options_{0};
  std::int64_t bias_minutes_ = 0;
  RecoveryRun run_;
  bool checks_passed_ = false;
  std::uint32_t selected_count_ = 0;
  std::uint64_t selected_bytes_ = 0;
  std::string status_text_;
  std::size_t name_max_ = 0;  // the longest name the target takes, in bytes; 0 until asked
  DuplicateTags duplicate_tags_;
};

// The same-drive warning of the Recover command: asks before recovering onto
// the medium being scanned. True when the recovery may go ahead.
bool ConfirmRecoveryTarget(FrontEnd& front_end, const std::string& recovery_path,
                           const ScannedSource& scanned, const SameDeviceCheck& on_device = {});

}  // namespace qm
