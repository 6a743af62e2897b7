#pragma once
// Ctrl-C (SIGINT) and SIGTERM on the command line: the first one cancels the
// running job, which then ends the way a cancel ends it (the log says so,
// an image cut short stays usable, the files saved so far stay), and the
// command exits with status 1. It also restores the signal's default, so
// that a second one ends the program at once.
#include <atomic>

namespace qm::cli {

class CancelOnInterrupt {
 public:
  // Signals raise `cancel` while the object lives; only one lives at a time.
  explicit CancelOnInterrupt(std::atomic<bool>& cancel);
  // Signals end the program again.
  ~CancelOnInterrupt();
  CancelOnInterrupt(const CancelOnInterrupt&) = delete;
  CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

  // A signal came: no job is to start or to go on.
  bool Interrupted() const;
};

}  // namespace qm::cli
