#include "recovery/recovery_job.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>

#include "common/file_time.h"
#include "common/log_sink.h"
#include "common/progress.h"
#include "common/text.h"
#include "disk/output_file.h"

namespace qm {
namespace {

constexpr std::chrono::milliseconds kHoldPoll{500};

// "1 File selected" or "%u Files selected".
std::string SelectedText(std::uint32_t count) {
  // The longest text, "4294967295 Files selected", has 25 characters and fits with room to spare.
  char text[48];
  std::snprintf(text, sizeof text, count == 1 ? "%u File selected" : "%u Files selected", count);
  return text;
}

// "1 File Saved with unreadable sectors" or "%u Files Saved with ...".
std::string UnreadableCountText(std::uint32_t count) {
  return std::to_string(count) + (count == 1 ? " File" : " Files") + " Saved with unreadable sectors";
}

// "1 File Saved at a size cut ..." or "%u Files Saved at ...".
std::string CutCountText(std::uint32_t count) {
  return std::to_string(count) + (count == 1 ? " File" : " Files") +
         " Saved at a size cut to what the disk holds of it";
}

// A symbolic link to a folder counts as one, since stat follows links. An empty path or a failed
// stat gives false.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

RecoveryJob::RecoveryJob(ResultStore& store, const FileDataSource& data, OperationFlags& flags,
                         FrontEnd& front_end, LogSink* log, RecoverySetup setup)
    : store_(store),
      reader_(data),
      flags_(flags),
      front_end_(front_end),
      log_(log),
      setup_(std::move(setup)) {
  // Options() reads through this pointer without a null check, so it must point somewhere. The job
  // cannot be copied, which keeps the pointer to its own member valid.
  if (setup_.options == nullptr) setup_.options = &own_options_;
  // The bias is added to local time to get UTC, hence the minus sign: an offset of 7200 seconds
  // gives -120 minutes.
  bias_minutes_ = setup_.bias_minutes.value_or(-LocalUtcOffsetSeconds() / 60);
}

RecoveryJob::~RecoveryJob() = default;

// The loops run over the indices below this count, which relies on the filtered records standing
// at the front of the store.
std::uint32_t RecoveryJob::Considered() const {
  return setup_.filters_enabled ? store_.FilesShown() : store_.Count();
}

// A record drops out as soon as it is saved, skipped or failed, so counting the eligible ones
// after a run gives those still open.
bool RecoveryJob::Eligible(const FoundFile& record) const {
  return LoadMark(record.checked) != 0 && LoadMark(record.saved) == 0 &&
         LoadMark(record.skip) == 0 && LoadMark(record.save_failed) == 0;
}

void RecoveryJob::Log(const std::string& line) const {
  if (log_ != nullptr) log_->AppendLogLine(line);
}

void RecoveryJob::ShowStatus(const std::string& text) {
  status_text_ = text;
  front_end_.SetStatus(text);
  front_end_.Progress().SetSavedStatus(text);
}

// The total adds up finished and open files: 3 saved, 1 failed and 6 remaining show as 10.
// `remaining` must be current, which is why RunRecoveryJob calls CountSelection shortly before
// this.
void RecoveryJob::PublishCounts() {
  ProgressState& progress = front_end_.Progress();
  progress.files_saved = run_.saved;
  progress.files_total = run_.saved + run_.failed + run_.remaining;
  progress.files_renamed = run_.renamed;
}

void RecoveryJob::CountSelection() {
  // The files still to save and their bytes, as the list's selection count has them.
  const std::uint32_t n = Considered();
  run_.remaining = 0;
  run_.bytes_to_write = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const FoundFile& record = store_.Record(i);
    if (!Eligible(record)) continue;
    ++run_.remaining;
    const std::int64_t size = record.size;
    // A negative size counts as 0; cast directly, -1 would become 18446744073709551615 and no
    // drive would seem large enough.
    run_.bytes_to_write += static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
  }
}

// Stops at the first failed check, and each failure switches the collating status off before its
// message. The space check needs the byte count from CountSelection, which also leaves `remaining`
// filled in.
bool RecoveryJob::CheckTarget() {
  // A Linux target must be an existing folder; there is no drive root to refuse.
  if (!IsDirectory(setup_.recovery_path)) {
    front_end_.SetCollatingStatus(false);
    front_end_.ShowMessage({"Please select a valid recovery path", "Path Error", Icon::Warning});
    return false;
  }
  struct statvfs fs {};
  if (::statvfs(setup_.recovery_path.c_str(), &fs) != 0) {
    front_end_.SetCollatingStatus(false);
    front_end_.ShowMessage({"Unable to access recovery path.\r\nPlease verify it is correct and try again!",
                            "Path Error", Icon::Warning});
    return false;
  }
  CountSelection();
  // f_bavail counts blocks of f_frsize bytes open to ordinary users: 1000 blocks of 4096 give
  // 4096000 bytes. The product of two 64-bit values may not fit in 64 bits, hence the wider type.
  // A selection that fills the space exactly is accepted.
  const unsigned __int128 free_bytes = static_cast<unsigned __int128>(fs.f_bavail) * fs.f_frsize;
  if (run_.bytes_to_write > free_bytes) {
    front_end_.SetCollatingStatus(false);
    front_end_.ShowMessage({"Insufficient disk space on target drive.", "Out of space!", Icon::Warning});
    Log("Insufficient disk space to recover selected files\r\n");
    return false;
  }
  return true;
}

// Also adds up the number and bytes of the eligible files, so the caller must zero both totals
// first. A cancel ends the loop early and leaves them partial.
void RecoveryJob::MarkDuplicateNames() {
  // Two checked, unsaved files that would land on the same name (and folder,
  // when folders are recreated) both get the duplicate mark. Counting the
  // keys first keeps this linear.
  const std::uint32_t n = Considered();
  const bool folders = (Options() & kOptionFolderStructure) != 0;
  const bool tags = (Options() & kOptionDuplicateTags) != 0;
  const auto key = [&](const FoundFile& record) {
    std::string text = FoldText(LimitedText(store_.Text(record.name)));
    if (folders) {
      // The NUL keeps name and folder apart; without it, name "ab" in folder "c" and name "a" in
      // folder "bc" would give the same key.
      text += '\0';
      text += FoldText(LimitedText(store_.PathText(record)));
    }
    return text;
  };
  std::unordered_map<std::string, std::uint32_t> holders;
  if (tags) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const FoundFile& record = store_.Record(i);
      // This test is wider than Eligible: a file that was skipped or failed still holds its name,
      // so another file of that name gets the mark.
      if (LoadMark(record.checked) != 0 && LoadMark(record.saved) == 0) ++holders[key(record)];
    }
  }
  for (std::uint32_t i = 0; i < n && !flags_.cancel.load(); ++i) {
    FoundFile& record = store_.MutableRecord(i);
    // Cleared before the eligibility test, so a mark from an earlier run does not linger on a
    // record that no longer takes part.
    StoreMark(record.duplicate_name, 0);
    if (!Eligible(record)) continue;
    ++selected_count_;
    const std::int64_t size = record.size;
    selected_bytes_ += static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
    if (tags && holders[key(record)] > 1) StoreMark(record.duplicate_name, 1);
  }
}

RecoverySummary RecoveryJob::RunRecoveryJob() {
  RecoverySummary summary;
  Log("Data recovery started\r\n");
  const std::uint32_t n = Considered();
  bool any = false;
  for (std::uint32_t i = 0; i < n && !any; ++i) any = Eligible(store_.Record(i));
  if (!any) {
    front_end_.ShowMessage({"Please select a file to recover.", "No file selected", Icon::Warning});
    Log("No files selected for recovery\r\n");
    return summary;
  }

  front_end_.SetCollatingStatus(true);
  ProgressState& progress = front_end_.Progress();
  progress.SetDetail("Recovering Files");
  checks_passed_ = CheckTarget();
  Log("Data recovery to " + setup_.recovery_path + " started\r\n");
  if (Options() & kOptionFolderStructure) Log("Directory structure will be saved\r\n");

  selected_count_ = 0;
  selected_bytes_ = 0;
  run_.saved = 0;
  run_.failed = 0;
  if (checks_passed_) MarkDuplicateNames();
  Log(SelectedText(selected_count_) + "\r\n");
  ShowStatus(SelectedText(selected_count_));
  Log(FormatSize(static_cast<double>(selected_bytes_)) + " selected for recovery\r\n");
  front_end_.SetCollatingStatus(false);

  run_.recovered_bytes = 0;
  run_.overwrite_answer = setup_.preset_overwrite.value_or(OverwriteAnswer::No);
  run_.first_character = setup_.preset_first_character;
  run_.saved = 0;
  run_.unreadable = 0;
  run_.cut = 0;
  run_.first_characters = 0;
  run_.create_failures = 0;
  run_.bytes_to_write = 0;
  run_.bytes_written = 0;
  run_.progress_started = false;
  progress.percent = 0.0;

  if (checks_passed_ && !flags_.cancel.load()) {
    for (std::uint32_t i = 0; i < n && !flags_.cancel.load(); ++i) {
      const FoundFile& record = store_.Record(i);
      if (LoadMark(record.checked) != 0 && LoadMark(record.saved) == 0 &&
          LoadMark(record.save_failed) == 0) {
        const std::int64_t size = record.size;
        run_.bytes_to_write += static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
      }
      flags_.WaitWhileHeld(kHoldPoll);
    }
  }
  bool cancel_logged = false;
  const auto cancelled = [&] {
    if (!flags_.cancel.load()) return false;
    if (!cancel_logged) Log("Recovery cancelled by user\r\n");
    cancel_logged = true;
    return true;
  };
  if (checks_passed_ && !cancelled()) SavingPasses();
  cancelled();

  CountSelection();
  const std::uint32_t total = run_.failed + run_.remaining + run_.saved;
  const std::string counts = RecoveryCountText(run_.saved, total, run_.renamed);
  Log(counts + "\r\n");
  if (run_.unreadable > 0) Log(UnreadableCountText(run_.unreadable) + "\r\n");
  if (run_.cut > 0) Log(CutCountText(run_.cut) + "\r\n");
  Log(FormatSize(run_.recovered_bytes) + " of data recovered\r\n");
  ShowStatus(counts);
  PublishCounts();
  progress.active = false;

  summary.checks_passed = checks_passed_;
  summary.cancelled = cancel_logged;
  summary.selected = selected_count_;
  summary.saved = run_.saved;
  summary.unreadable = run_.unreadable;
  summary.cut = run_.cut;
  summary.failed = run_.failed;
  summary.skipped = selected_count_ - std::min(selected_count_, run_.saved + run_.failed);
  summary.total = total;
  summary.renamed = run_.renamed;
  summary.first_characters = run_.first_characters;
  summary.recovered_bytes = run_.recovered_bytes;
  if (run_.saved > 0 && !cancel_logged) {
    if (setup_.on_finishing) setup_.on_finishing();
    // Files with holes of zeros are not passed off as saved whole.
    std::string text = "The selected files have been saved.";
    if (run_.unreadable > 0)
      text += "\r\n" + UnreadableCountText(run_.unreadable) + ": see the Event Log.";
    if (run_.cut > 0) text += "\r\n" + CutCountText(run_.cut) + ": see the Event Log.";
    front_end_.ShowMessage({text, "File recovery complete", Icon::Information});
    Log("Recovery complete\r\n");
    summary.completed = true;
  }
  flags_.cancel = false;
  return summary;
}

// Goes through the records until a whole pass saves nothing. Marks are read afresh each time, so a
// file checked behind the current position is picked up by the next pass, provided this one saved
// something.
void RecoveryJob::SavingPasses() {
  const SectorSource& source = *reader_.From().source;
  // The source is probed before its granularity is asked for, and the reader gets the value before
  // the first file is read.
  source.ProbeReadGranularity();
  reader_.SetReadGranularity(source.ReadGranularity());
  const std::uint32_t n = Considered();
  for (bool any_saved = true; any_saved && !flags_.cancel.load();) {
    any_saved = false;
    for (std::uint32_t i = 0; i < n && !flags_.cancel.load(); ++i) {
      FoundFile& record = store_.MutableRecord(i);
      if (LoadMark(record.checked) != 0 && LoadMark(record.skip) == 0 &&
          LoadMark(record.saved) == 0) {
        // A leading '?' stands for a lost first letter. The replace option comes first, then the
        // character chosen for all files, and only without either is the user asked.
        if (store_.Text(record.name)[0] == '?') {
          if (Options() & kOptionReplaceMissingChar) {
            SetFirstCharacter(i, '_');
          } else if (run_.first_character != 0) {
            SetFirstCharacter(i, run_.first_character);
          } else {
            // Held while the question is open. It must be cleared on this same thread before
            // WaitWhileHeld below, which would otherwise find it still set.
            flags_.hold = true;
            AskFirstCharacter(i);
            flags_.hold = false;
          }
        }
        // The name is read again because the user may have cancelled the question and left the
        // '?'. Such a record is marked as skipped, so later passes do not ask about it again.
        if (store_.Text(record.name)[0] != '?') {
          if (LoadMark(record.save_failed) == 0) {
            StoreMark(record.skip, 0);
            if (SaveFoundFile(i)) any_saved = true;
          }
        } else {
          StoreMark(record.skip, 1);
          front_end_.RecordChanged(i);
        }
      }
      flags_.WaitWhileHeld(kHoldPoll);
    }
  }
}

bool ConfirmRecoveryTarget(FrontEnd& front_end, const std::string& recovery_path,
                           const ScannedSource& scanned, const SameDeviceCheck& on_device) {
  return ConfirmWriteOntoScannedSource(front_end, recovery_path, "the recovered data", scanned, on_device);
}

}  // namespace qm
