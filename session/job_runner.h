#pragma once
// Runs the program's long operations one at a time. The runner owns the
// worker thread and the busy part of the operation state that decides
// which commands are allowed; a front end with a thread of its own (the
// desktop program) starts jobs on the worker, the command-line tool runs
// them inline on its only thread.
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "common/job.h"
#include "session/operation_state.h"

namespace qm {

class JobRunner {
 public:
  // Called on the worker thread when a job has returned. The front end
  // moves it to its own thread and calls Finish there.
  using EndNotice = std::function<void(JobKind kind, JobEnd end)>;
  // Called on the worker thread once a job has reached its closing words
  // and the state no longer names its kind (see JobContext::finishing);
  // the job waits until it returns.
  using FinishingNotice = std::function<void()>;

  JobRunner(JobContext context, OperationState& state);
  // Asks a running job to stop and waits for it.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Runs `job` on the calling thread, with the state marked busy meanwhile.
  JobEnd RunInline(const Job& job);
  // Starts `job` on the worker thread; false (nothing started) while a
  // job is running or has not been finished.
  bool Start(Job job, EndNotice on_end, FinishingNotice on_finishing = {});
  // Joins the worker of an ended job and marks the state idle; call it
  // from the end notice's thread before acting on the end.
  void Finish();

  bool Busy() const { return state_.busy.load(); }
  std::optional<JobKind> Running() const;

 private:
  void MarkBusy(JobKind kind);
  void MarkIdle();
  // Busy still, but no longer running its kind: the controls are idle
  // again, and commands stay refused until the job has ended.
  void MarkFinishing();

  JobContext context_;
  OperationState& state_;
  std::atomic<JobKind> kind_{JobKind::Scan};
  std::thread worker_;
};

}  // namespace qm
