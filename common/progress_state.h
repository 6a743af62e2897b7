#pragma once
// The progress record of the running long operation. A worker writes it, the
// front end reads it on its own timer (every 500 ms in the desktop program),
// so the numbers are atomics and the texts sit behind a small lock. The texts
// shown for it are computed in common/progress.h.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace qm {

// What the running long operation is; it picks the progress texts.
enum class Operation : std::uint8_t {
  Scan,
  OverlapCheck,  // the closing overlap check of a scan (still a scan)
  Recovery,
  Imaging,
  Decompression,
};

class ProgressState {
 public:
  std::atomic<bool> active{false};
  std::atomic<bool> hidden{false};
  // 0-100; a negative value means the amount of work is not known.
  std::atomic<double> percent{-1.0};
  // Seconds since the epoch when the operation started.
  std::atomic<std::int64_t> start_time{0};
  // 0-99, moved on every tick unless the workers are held; it drives the bar
  // while the percent is not known.
  std::atomic<int> pulse_counter{0};
  // Ticks since the overlap-check or cancel texts started.
  std::atomic<int> cancel_phase_counter{0};

  std::atomic<Operation> operation{Operation::Scan};
  // The user confirmed the cancel question; the texts switch to cancelling.
  std::atomic<bool> cancel_requested{false};
  // The cancel question is open: a second click on Cancel is ignored.
  std::atomic<bool> cancel_question_open{false};
  // Recovery counts for its progress and cancel texts.
  std::atomic<std::uint32_t> files_saved{0};
  std::atomic<std::uint32_t> files_total{0};
  std::atomic<std::uint32_t> files_renamed{0};
  // Bytes read or written so far, for a rate of work (the command line's
  // MB/s). A worker without such a measure leaves it at 0.
  std::atomic<std::uint64_t> bytes_done{0};
  // The volume sector a deep scan has read up to, or the sector imaging has
  // copied up to, for the cluster map; 0 until the work reaches the medium.
  std::atomic<std::uint64_t> position_sector{0};
  // Imaging: the sector the copy runs up to, the size of the cluster map
  // while no scan's volume is on show.
  std::atomic<std::uint64_t> position_end{0};

  void SetCaption(std::string text) { Set(caption_, std::move(text)); }
  void SetDetail(std::string text) { Set(detail_, std::move(text)); }
  void SetSourceText(std::string text) { Set(source_text_, std::move(text)); }
  // The main window's status line as it should read once the progress
  // display goes away (or is shown again after being hidden).
  void SetSavedStatus(std::string text) { Set(saved_status_, std::move(text)); }
  // Imaging and decompression: the short amount done ("%s Saved"), shown in
  // the status line while the detail line carries the long form.
  void SetShortSavedText(std::string text) { Set(short_saved_text_, std::move(text)); }
  std::string Caption() const { return Get(caption_); }
  std::string Detail() const { return Get(detail_); }
  std::string SourceText() const { return Get(source_text_); }
  std::string SavedStatus() const { return Get(saved_status_); }
  std::string ShortSavedText() const { return Get(short_saved_text_); }

 private:
  void Set(std::string& field, std::string text) {
    std::lock_guard lock(mutex_);
    field = std::move(text);
  }
  std::string Get(const std::string& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }

  mutable std::mutex mutex_;
  std::string caption_;
  std::string detail_;
  std::string source_text_;
  std::string saved_status_;
  std::string short_saved_text_;
};

}  // namespace qm
