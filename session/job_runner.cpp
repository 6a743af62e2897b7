/*
 * Runs one job at a time, inline or on a worker thread, and keeps the shared operation state in
 * step. Both ways go from busy through an optional finishing phase to idle; after Start, idle is
 * reached only through Finish.
 */
#include "session/job_runner.h"

namespace qm {

JobRunner::JobRunner(JobContext context, OperationState& state) : context_(context), state_(state) {}

JobRunner::~JobRunner() {
  if (!worker_.joinable()) return;
  context_.flags.cancel = true;
  worker_.join();
}

void JobRunner::MarkBusy(JobKind kind) {
  kind_ = kind;
  state_.scanning = kind == JobKind::Scan;
  state_.recovering = kind == JobKind::Recovery;
  state_.imaging = kind == JobKind::Imaging || kind == JobKind::Decompression;
  state_.imaging_worker_running = state_.imaging.load();
  // Busy is set last, so that Running, which tests it first, does not report the previous job's
  // kind.
  state_.busy = true;
}

void JobRunner::MarkFinishing() {
  state_.finishing = true;
  state_.scanning = false;
  state_.recovering = false;
  state_.imaging = false;
}

void JobRunner::MarkIdle() {
  state_.busy = false;
  state_.finishing = false;
  state_.scanning = false;
  state_.recovering = false;
  state_.imaging = false;
  state_.imaging_worker_running = false;
}

std::optional<JobKind> JobRunner::Running() const {
  if (!state_.busy.load()) return std::nullopt;
  return kind_.load();
}

JobEnd JobRunner::RunInline(const Job& job) {
  MarkBusy(job.kind);
  context_.flags.cancel = false;
  context_.finishing = [this] { MarkFinishing(); };
  const JobEnd end = job.run(context_);
  MarkIdle();
  return end;
}

bool JobRunner::Start(Job job, EndNotice on_end, FinishingNotice on_finishing) {
  // An ended worker stays joinable until Finish, and assigning over a joinable std::thread would
  // terminate the program.
  if (Busy() || worker_.joinable()) return false;
  MarkBusy(job.kind);
  context_.flags.cancel = false;
  context_.finishing = [this, on_finishing = std::move(on_finishing)] {
    MarkFinishing();
    if (on_finishing) on_finishing();
  };
  worker_ = std::thread([this, job = std::move(job), on_end = std::move(on_end)] {
    const JobEnd end = job.run(context_);
    // The notice must not call Finish directly, as the worker would then join itself.
    on_end(job.kind, end);
  });
  return true;
}

void JobRunner::Finish() {
  if (worker_.joinable()) worker_.join();
  MarkIdle();
}

}  // namespace qm
