#pragma once
// A long operation: a scan, a recovery, imaging, the expansion of an image
// or the update check. A job is a kind and a run function over
// what every worker talks to; the runner (session/job_runner.h) owns the one
// worker thread, and the command-line tool runs jobs inline.
#include <functional>

#include "common/front_end.h"
#include "common/log_sink.h"
#include "common/operation_flags.h"
#include "common/progress_state.h"

namespace qm {

enum class JobKind { Scan, Recovery, Imaging, Decompression, UpdateCheck };

// How a job ended.
enum class JobEnd {
  Completed,  // everything asked was done
  Partial,    // done, but some of it could not be (files skipped or failed,
              // sectors unreadable, an image only partly written)
  Failed,     // the operation could not be done
  Cancelled,  // the user stopped it
};

// What a running job reports to and is steered by.
struct JobContext {
  FrontEnd& front_end;
  OperationFlags& flags;
  LogSink* log = nullptr;
  ProgressState& progress;
  // Called on the job's thread when only its closing words are left (a
  // recovery's closing message): the runner marks the operation over for
  // the controls while the job still runs. Empty when nobody listens.
  std::function<void()> finishing;
};

struct Job {
  JobKind kind = JobKind::Scan;
  std::function<JobEnd(JobContext&)> run;
};

}  // namespace qm
