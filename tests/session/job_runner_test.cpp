/*
 * Runs small jobs through the runner and watches the shared state flags from the job, from its
 * notices and from the test's own thread. Start puts a job on another thread, the end notice
 * reports its result, and Finish then makes the runner free again. Gates, not delays, fix the
 * order of events between the threads.
 */
#include "session/job_runner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "common/silent_front_end.h"

namespace qm {
namespace {

// A job that waits until it is let go, so the test sees the runner busy.
class Gate {
 public:
  void Open() {
    // The flag changes under the mutex, so a waiter that has just found it closed cannot miss the
    // notification. The gate stays open: a Wait that comes later returns at once.
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// The runner holds references to the members above it. Being declared last it is destroyed first,
// and its destructor waits for the job, so no job outlives the state it uses.
struct RunnerFixture {
  SilentFrontEnd front_end;
  OperationFlags flags;
  OperationState state;
  JobRunner runner{JobContext{front_end, flags, nullptr, front_end.Progress(), {}}, state};
};

TEST(JobRunnerThreads, OneJobAtATimeWithTheBusyStateAndTheEndNotice) {
  RunnerFixture f;
  Gate release;
  Gate ended;
  // Both start with values other than those expected, so a notice that never arrived could not
  // pass for a correct one.
  JobKind ended_kind = JobKind::Scan;
  JobEnd ended_end = JobEnd::Failed;
  const Job recovery{JobKind::Recovery, [&](JobContext& context) {
                       release.Wait();
                       return context.flags.cancel.load() ? JobEnd::Cancelled : JobEnd::Partial;
                     }};
  ASSERT_TRUE(f.runner.Start(recovery, [&](JobKind kind, JobEnd end) {
    // Written before the gate opens; the gate's mutex makes the values visible to the test once
    // its Wait returns.
    ended_kind = kind;
    ended_end = end;
    ended.Open();
  }));
  EXPECT_TRUE(f.state.busy.load());
  EXPECT_TRUE(f.state.recovering.load());
  EXPECT_FALSE(f.state.scanning.load());
  EXPECT_EQ(f.runner.Running(), JobKind::Recovery);
  EXPECT_FALSE(f.runner.Start(Job{JobKind::Scan, [](JobContext&) { return JobEnd::Completed; }}, {}))
      << "a second job waits for the first";

  release.Open();
  ended.Wait();
  // Until the front end has taken the end notice, commands stay refused.
  EXPECT_TRUE(f.runner.Busy());
  f.runner.Finish();
  EXPECT_EQ(ended_kind, JobKind::Recovery);
  EXPECT_EQ(ended_end, JobEnd::Partial);
  EXPECT_FALSE(f.state.busy.load());
  EXPECT_FALSE(f.state.recovering.load());
  EXPECT_FALSE(f.runner.Running());
}

TEST(JobRunnerThreads, DestroyingTheRunnerCancelsAndWaitsForItsJob) {
  // Both variables live outside the block because the job still uses them while the fixture is
  // being destroyed.
  Gate started;
  bool saw_cancel = false;
  {
    RunnerFixture f;
    ASSERT_TRUE(f.runner.Start(Job{JobKind::Scan,
                                   [&](JobContext& context) {
                                     started.Open();
                                     while (!context.flags.cancel.load()) std::this_thread::yield();
                                     saw_cancel = true;
                                     return JobEnd::Cancelled;
                                   }},
                               [](JobKind, JobEnd) {}));
    // Makes sure that the job is really running when the destructor begins, so that it is stopped
    // through the cancel flag and not before its start.
    started.Wait();
  }
  EXPECT_TRUE(saw_cancel);
}

TEST(JobRunnerThreads, AFinishingJobLeavesItsKindButStaysBusyUntilItEnds) {
  RunnerFixture f;
  Gate ended;
  // The starting values are the opposite of what is expected, so the checks fail if the notice is
  // never called.
  bool recovering_at_notice = true;
  bool busy_at_notice = false;
  bool noticed_before_return = false;
  bool notice_returned = false;
  const Job recovery{JobKind::Recovery, [&](JobContext& context) {
                       // Calls the third argument of Start and returns only after it has, which
                       // the next assignment records.
                       context.finishing();
                       // The job's closing words come after the notice has returned.
                       noticed_before_return = notice_returned;
                       return JobEnd::Completed;
                     }};
  ASSERT_TRUE(f.runner.Start(
      recovery, [&](JobKind, JobEnd) { ended.Open(); },
      [&] {
        recovering_at_notice = f.state.recovering.load();
        busy_at_notice = f.state.busy.load();
        notice_returned = true;
      }));
  ended.Wait();
  EXPECT_FALSE(recovering_at_notice) << "the controls see no recovery while the closing message is up";
  EXPECT_TRUE(busy_at_notice);
  EXPECT_TRUE(noticed_before_return);
  // Another recovery is refused until the end has been taken.
  EXPECT_EQ(GateCommand(Command::Recover, f.state, 1).action, qm::Gate::Action::Refuse);
  f.runner.Finish();
  EXPECT_FALSE(f.state.finishing.load());
  // The qualifier is needed: inside this unnamed namespace, plain Gate means the helper class
  // above.
  EXPECT_EQ(GateCommand(Command::Recover, f.state, 1).action, qm::Gate::Action::Proceed);
}

TEST(JobRunner, InlineJobsRunOnTheCallingThreadWithACleanCancelFlag) {
  RunnerFixture f;
  f.flags.cancel = true;  // left over from an earlier job
  bool busy_inside = false;
  const JobEnd end = f.runner.RunInline(Job{JobKind::Scan, [&](JobContext& context) {
                                              // Evaluated inside the job, so it shows that the old
                                              // cancel request was cleared before the job began; a
                                              // check after RunInline could not tell.
                                              busy_inside = context.flags.cancel.load() == false &&
                                                            f.state.busy.load() && f.state.scanning.load();
                                              return JobEnd::Completed;
                                            }});
  EXPECT_EQ(end, JobEnd::Completed);
  EXPECT_TRUE(busy_inside);
  EXPECT_FALSE(f.state.busy.load());
}

}  // namespace
}  // namespace qm
