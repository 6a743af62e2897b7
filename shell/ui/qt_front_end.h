#pragma once
// The desktop program's side of the seam between the engine and the user.
// Workers call it from their threads; every question and message becomes a
// modal box on the GUI thread while the worker waits for the answer: a
// top-level box of the main window, modal for the whole program and raised
// above every other window.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

#include "common/front_end.h"

class QWidget;

namespace qm {

class QtFrontEnd : public QObject, public FrontEnd {
  Q_OBJECT

 public:
  // `window` owns the boxes; it may be set later, when the main window exists.
  explicit QtFrontEnd(QWidget* window = nullptr);
  void SetWindow(QWidget* window) { window_ = window; }
  // The progress window: hidden while a worker's question or message is
  // open, so that the box is never left beneath it. Its controller shows it
  // again at its next tick if the work goes on (see WorkerBoxOpen).
  void SetProgressWindow(QWidget* window) { progress_window_ = window; }
  // True while a worker waits on a box (GUI thread only).
  bool WorkerBoxOpen() const { return worker_boxes_ > 0; }

  Answer Ask(const Question& question) override;
  void ShowMessage(const Message& message) override;
  void SetStatus(std::string_view text) override;
  void SetFilesFound(std::string_view text) override;
  void ListCountChanged(std::uint32_t count) override;
  void CallOnMainThread(const std::function<void()>& task) override;
  ProgressState& Progress() override { return progress_; }
  void RecordChanged(std::uint32_t index) override;
  void SetCollatingStatus(bool open) override;

  // The latest files-found text and list count. A scan reports them for
  // every file it adds; the window hears of them at most once per visit of
  // its event loop and takes the latest here (GUI thread).
  QString TakeFilesFound();
  void TakeListCount();

  // Stand-ins for the boxes, for the programs that drive the window
  // unattended (the screens tool, the benchmarks): when set they answer instead.
  std::function<Answer(const Question&)> answer_questions;
  std::function<void(const Message&)> see_messages;

 signals:
  void statusChanged(const QString& text);
  // At most one of each waits on the GUI thread; the receiver takes the
  // news with TakeFilesFound / TakeListCount.
  void filesFoundChanged();
  void listCountChanged();
  void recordChanged(quint32 index);
  void collatingStatus(bool open);

 private:
  Answer AskHere(const Question& question);
  void ShowHere(const Message& message);
  // Runs `task` on the GUI thread and waits for it.
  void OnGuiThread(const std::function<void()>& task);
  // Runs a box on the GUI thread; a worker's comes with the progress window hidden.
  void InBox(const std::function<void()>& box);

  QWidget* window_;
  QPointer<QWidget> progress_window_;
  int worker_boxes_ = 0;
  ProgressState progress_;
  std::mutex files_found_mutex_;
  QString files_found_;
  std::atomic<bool> files_found_pending_{false};
  std::atomic<bool> list_count_pending_{false};
};

// Texts with CR LF line ends as a window shows them.
QString WindowText(std::string_view text);

}  // namespace qm
