#pragma once
// An event log for tests: it keeps every line a worker appends.
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/log_sink.h"

namespace qm::test {

class LogLines final : public LogSink {
 public:
  void AppendLogLine(std::string_view message) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(message);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // How many lines contain the text.
  std::size_t CountContaining(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace qm::test
