#pragma once
// What the main window's parts ask of the window they work in: the
// command gate, the one job runner, the status line and the tips. The
// window implements it; a part holds it instead of the whole window.
#include <QString>
#include <functional>

#include "common/job.h"
#include "session/job_runner.h"
#include "session/operation_state.h"

class QWidget;

namespace qm {

struct TipOffer;

class FlowHost {
 public:
  // The window the parts' dialogs open over.
  virtual QWidget* DialogParent() = 0;
  // Whether `command` may run now; says why not, or asks to cancel the
  // operation the command's button stops.
  virtual bool Allowed(Command command) = 0;
  // Starts a job on the runner's worker; `done` runs on the window's
  // thread once it has ended, `finishing` on the worker when the job
  // reaches its closing words.
  virtual void StartJob(Job job, std::function<void(JobEnd)> done, JobRunner::FinishingNotice finishing = {}) = 0;
  virtual void SetStatus(const QString& text) = 0;
  virtual void OfferTip(const TipOffer& offer) = 0;
  // The buttons and menus follow the operation state and the options again.
  virtual void RefreshButtons() = 0;
  virtual void SyncMenus() = 0;
  // The results and everything shown from them go (Clear Scan without its question).
  virtual void DiscardResults() = 0;

 protected:
  ~FlowHost() = default;
};

}  // namespace qm
