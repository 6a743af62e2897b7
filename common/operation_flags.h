#pragma once
// Flags by which the main window steers the running worker. Workers poll
// them: they stop at the next check once cancel is set, and wait while hold
// or pause is raised.
#include <atomic>
#include <chrono>
#include <thread>

namespace qm {

struct OperationFlags {
  std::atomic<bool> cancel{false};
  // Raised while the main window shows a modal question or rearranges itself.
  std::atomic<bool> hold{false};
  // Raised while the cancel question is open or the result views are rebuilt.
  std::atomic<bool> pause{false};
  // Raised while a reader keeps pointers into the record array across a
  // possible growth; the worker then does not ask for growth.
  std::atomic<bool> array_busy{false};

  // Waits while hold or pause is raised. Returns false when cancelled.
  bool WaitWhileHeld(std::chrono::milliseconds poll) const {
    while ((hold.load() || pause.load()) && !cancel.load()) std::this_thread::sleep_for(poll);
    return !cancel.load();
  }
  // Waits while a reader holds the array. Returns false when cancelled.
  bool WaitWhileArrayBusy(std::chrono::milliseconds poll) const {
    while (array_busy.load() && !cancel.load()) std::this_thread::sleep_for(poll);
    return !cancel.load();
  }
};

}  // namespace qm
