#pragma once
// The small "Status" window of a short wait ("Collating Data...", "Scanning
// for drives...", "Checking for updates..."). StatusWindow decides everything: the
// window appears only once the wait has lasted two seconds, its text blinks,
// and it goes at the first tick after the close request. This widget ticks
// it every 100 ms and shows the frame it returns.
//
// The timer runs in the GUI thread's event loop, so the wait itself must
// leave that loop running (work on a worker thread, or in slices).
#include <QDialog>
#include <QTimer>
#include <functional>

#include "shell/status_window.h"

class QLabel;

namespace qm {

class ProgressAnimation;

class StatusWindowWidget : public QDialog {
  Q_OBJECT

 public:
  // `owner` is the window the status window is centred over.
  explicit StatusWindowWidget(StatusWindow& status, QWidget* owner = nullptr);

  // Starts a wait of the given kind. False, and nothing changes, while a
  // status window is already open.
  bool Open(StatusKind kind);
  // Asks the window to go; it does at the next tick.
  void Close();
  // One tick now; the timer calls it every 100 ms.
  void Tick();

  bool Ticking() const { return timer_.isActive(); }
  QString Text() const;

  // The time the ticks read; the steady clock by default.
  std::function<StatusWindow::Clock::time_point()> clock;

 signals:
  // The wait is over and the window has gone.
  void statusClosed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}

 private:
  void PlaceOverOwner();

  StatusWindow& status_;
  QWidget* owner_;
  QLabel* text_ = nullptr;
  ProgressAnimation* picture_ = nullptr;
  QTimer timer_;
  int ticks_ = 0;
};

}  // namespace qm
