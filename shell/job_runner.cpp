/*
 * Runs one job at a time, inline or on a worker thread, and publishes its kind through the shared
 * state. After Start succeeds, Finish must follow to join the worker and clear the marks.
 */
#include "shell/job_runner.h"

namespace qm {

JobRunner::JobRunner(JobContext context, OperationState& state) : context_(context), state_(state) {}

JobRunner::~JobRunner() {
  if (!worker_.joinable()) return;
  context_.flags.cancel = true;
  worker_.join();
}

void JobRunner::MarkBusy(JobKind kind) {
  running_kind_ = static_cast<int>(kind);
  state_.scanning = kind == JobKind::Scan;
  state_.recovering = kind == JobKind::Recovery;
  state_.busy = true;
}

void JobRunner::MarkIdle() {
  state_.busy = false;
  state_.scanning = false;
  state_.recovering = false;
  running_kind_ = -1;
}

std::optional<JobKind> JobRunner::Running() const {
  const int kind = running_kind_.load();
  if (kind < 0) return std::nullopt;
  return static_cast<JobKind>(kind);
}

JobEnd JobRunner::RunInline(const Job& job) {
  MarkBusy(job.kind);
  context_.flags.cancel = false;
  const JobEnd end = job.run(context_);
  MarkIdle();
  return end;
}

bool JobRunner::Start(Job job, EndNotice on_end) {
  // A worker that has ended stays joinable until Finish, so a new start is refused until then.
  if (Busy() || worker_.joinable()) return false;
  MarkBusy(job.kind);
  context_.flags.cancel = false;
  worker_ = std::thread([this, job = std::move(job), on_end = std::move(on_end)] {
    const JobEnd end = job.run(context_);
    // This runs on the worker thread; calling Finish directly from here would make the thread join
    // itself.
    on_end(job.kind, end);
  });
  return true;
}

void JobRunner::Finish() {
  if (worker_.joinable()) worker_.join();
  MarkIdle();
}

}  // namespace qm
