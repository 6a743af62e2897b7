#pragma once
// The progress record of the running long operation. A worker writes it, the
// front end reads it on its own timer (every 500 ms in the desktop program),
// so the numbers are atomics and the texts sit behind a small lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace qm {

class ProgressState {
 public:
  std::atomic<bool> active{false};
  std::atomic<bool> hidden{false};
  // 0-100; a negative value means the amount of work is not known.
  std::atomic<double> percent{-1.0};
  // Seconds since the epoch when the operation started.
  std::atomic<std::int64_t> start_time{0};
  std::atomic<int> pulse_counter{0};
  std::atomic<int> cancel_phase_counter{0};

  void SetCaption(std::string text) { Set(caption_, std::move(text)); }
  void SetDetail(std::string text) { Set(detail_, std::move(text)); }
  void SetSourceText(std::string text) { Set(source_text_, std::move(text)); }
  std::string Caption() const { return Get(caption_); }
  std::string Detail() const { return Get(detail_); }
  std::string SourceText() const { return Get(source_text_); }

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
};

}  // namespace qm
