#pragma once
// The "Operation in progress" window and the controller that keeps it up to
// date. A worker fills the ProgressState and marks it active; the main window
// then calls ProgressController::Start, whose 500-ms timer asks TickProgress
// what to show and shows exactly that. When the worker clears `active`, the
// next tick closes the window and hands the main window its status line and
// title back.
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "common/front_end.h"
#include "common/operation_flags.h"
#include "common/progress.h"
#include "common/progress_state.h"

class QProgressBar;
class QPushButton;

namespace qm {

// A small picture that moves on one step per tick while the work goes on: a
// platter with a lit sector sweeping round under a reading arm.
class ProgressAnimation : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFrames = 11;

  explicit ProgressAnimation(QWidget* parent = nullptr);
  int Frame() const { return frame_; }
  void SetFrame(int frame);
  // The next frame, back to the first after the last.
  void Advance() { SetFrame((frame_ + 1) % kFrames); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int frame_ = 0;
};

// A label that shows each line of its text cut in the middle when it is
// wider than the label, so a long path neither widens the window nor loses
// its file name.
class FittedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit FittedLabel(QWidget* parent = nullptr);
  void SetFullText(const QString& text);
  const QString& FullText() const { return full_text_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Refit();
  QString full_text_;
};

class ProgressWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ProgressWindow(QWidget* parent = nullptr);

  void SetCaption(const QString& text);
  void SetDetail(const QString& text);
  void SetSource(const QString& text);
  void SetProgressText(const QString& text);
  void SetBar(int percent);
  // Back to the look of a fresh operation: empty texts, first frame, Cancel enabled.
  void Reset();

  QString CaptionText() const { return caption_->text(); }
  QString DetailText() const { return detail_->FullText(); }
  QString SourceText() const { return source_->FullText(); }
  QString ProgressText() const { return progress_text_->text(); }
  int BarValue() const;
  ProgressAnimation& Animation() { return *animation_; }
  QPushButton& HideButton() { return *hide_; }
  QPushButton& CancelButton() { return *cancel_; }

 signals:
  // The Hide button, Escape and the window's close box all hide the window;
  // the operation goes on.
  void hideRequested();
  void cancelRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QLabel* caption_ = nullptr;
  FittedLabel* detail_ = nullptr;
  FittedLabel* source_ = nullptr;
  QProgressBar* bar_ = nullptr;
  ProgressAnimation* animation_ = nullptr;
  QLabel* progress_text_ = nullptr;
  QPushButton* hide_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

class ProgressController : public QObject {
  Q_OBJECT

 public:
  // `owner` is the main window: the progress window is one of its windows and
  // the cancel question is asked over it when the progress window is hidden.
  ProgressController(ProgressState& state, OperationFlags& flags, QWidget* owner);
  ~ProgressController() override;

  // Call once the worker has run StartProgress: resets the window, shows it
  // centred over the placement area unless the state says hidden (then
  // hiddenChanged(true) asks for the "Show Progress Window" button), and
  // starts the 500-ms timer.
  void Start();
  // One tick now; the timer calls it every 500 ms.
  void Tick();
  bool Running() const { return timer_.isActive(); }

  // The Hide button.
  void Hide();
  // The main window's "Show Progress Window" button.
  void ShowAgain();
  // The Cancel button: asks the question (ask_cancel) and reports the outcome.
  void Cancel();

  // The window is centred over this widget (the result list) when it opens;
  // over the owner when none is set.
  void SetPlacementArea(QWidget* area) { area_ = area; }
  ProgressWindow& Window() { return *window_; }

  // What a tick reads besides the state. By default: the flags' hold and
  // pause, an operation busy, no lack of memory.
  std::function<ProgressFlags()> read_flags;
  // Seconds since the epoch; time(nullptr) by default.
  std::function<std::int64_t()> clock;
  // True while a deep scan links files to their folders, which changes the
  // cancel question. False by default.
  std::function<bool()> linking_phase;
  // Asks the cancel question and returns true for Yes. By default a modal
  // warning box with Yes and No.
  std::function<bool(const Question&)> ask_cancel;
  // True while a worker's box is open, which keeps the window hidden; a tick
  // after it closes shows the window again unless the user hid it. False by default.
  std::function<bool()> box_open;

 signals:
  void statusLineChanged(const QString& text);
  void windowTitleChanged(const QString& text);
  // The window was hidden (show the "Show Progress Window" button) or shown again.
  void hiddenChanged(bool hidden);
  // The worker has finished: the timer stopped and the window closed. The
  // "Show Progress Window" button goes away and the layout may change back.
  void closed();
  // The cancel question is about to open: disable Scan and Recover.
  void cancelQuestionOpened();
  // The question was answered. On No the operation goes on; the buttons
  // named come back.
  void cancelOutcome(bool cancelled, bool enableRecover, bool enableScan);

 private:
  void Apply(const ProgressTick& tick);
  void ShowWindow();
  bool AskInBox(const Question& question);

  ProgressState& state_;
  OperationFlags& flags_;
  QPointer<QWidget> owner_;
  QPointer<QWidget> area_;
  ProgressWindow* window_ = nullptr;  // owned by owner_ (or by this when none)
  QTimer timer_;
};

}  // namespace qm
