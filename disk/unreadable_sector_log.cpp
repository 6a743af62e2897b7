/*
 * Merges adjacent unreadable stretches into one pending run and logs it when a gap or Flush ends
 * it, so the last run needs a closing Flush.
 */
#include "disk/unreadable_sector_log.h"

#include <cstdio>

#include "common/log_sink.h"

namespace qm {

UnreadableSectorLog::UnreadableSectorLog(LogSink* log, const char* consequence)
    : log_(log), consequence_(consequence) {}

void UnreadableSectorLog::Add(std::uint64_t first, std::uint64_t sectors) {
  if (sectors == 0) return;
  total_ += sectors;
  // With 8 sectors pending from 100, Add(108, 4) extends the run to 12, while Add(120, 4) logs 100
  // to 107 first.
  if (count_ > 0 && first_ + count_ == first) {
    count_ += sectors;
    return;
  }
  Flush();
  first_ = first;
  count_ = sectors;
}

void UnreadableSectorLog::Flush() {
  if (count_ == 0) return;
  if (log_ != nullptr) {
    char line[160];
    std::snprintf(line, sizeof line, "Sectors %llu to %llu could not be read - %s\r\n",
                  static_cast<unsigned long long>(first_), static_cast<unsigned long long>(first_ + count_ - 1),
                  consequence_);
    log_->AppendLogLine(line);
  }
  count_ = 0;
}

}  // namespace qm
