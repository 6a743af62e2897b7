#pragma once
// Reads of media for a window, each on a thread of its own, so that a slow
// or failing medium keeps only that thread waiting while the window goes on
// drawing and answering. A read talks to the user through a front end that
// hands its questions and messages to the window thread and waits there for
// the answer; its result comes back on the window thread too.
//
// A read that was replaced by another, or whose owner has gone, gets the
// answer that changes nothing to every question, and its result is dropped.
// Its thread is not waited for: it holds everything it uses, and reaches
// the owner's front end only through tasks run on the window thread while
// the owner lives.
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/front_end.h"

namespace qm {

class BackgroundReads {
 public:
  // `front_end` hears the reads' questions and messages on the window
  // thread; it must outlive this object.
  explicit BackgroundReads(FrontEnd& front_end);
  // Drops the read under way.
  ~BackgroundReads();
  BackgroundReads(const BackgroundReads&) = delete;
  BackgroundReads& operator=(const BackgroundReads&) = delete;

  // Starts `read` in place of the read under way; `done` gets its result
  // on the window thread.
  template <typename Result>
  void Start(std::function<Result(FrontEnd&)> read, std::function<void(Result)> done) {
    Launch([read = std::move(read), done = std::move(done)](FrontEnd& relay) -> std::function<void()> {
      return [done, result = read(relay)]() { done(result); };
    });
  }

  // Drops the read under way, if any.
  void Drop();

  struct Door;

 private:
  // `read` runs on its thread and gives what to run on the window thread.
  void Launch(std::function<std::function<void()>(FrontEnd&)> read);

  FrontEnd& front_end_;
  // The window thread's end of every read: tasks are sent to it.
  QObject receiver_;
  std::shared_ptr<Door> door_;
};

// Runs `read` off the window thread and waits for it there, serving every
// event but the user's input (which waits for the end): the windows draw
// and the read's questions open, and no other command starts meanwhile.
// Nothing when the wait ended without a result (the program quits).
template <typename Result>
std::optional<Result> WaitForRead(FrontEnd& front_end, std::function<Result(FrontEnd&)> read) {
  std::optional<Result> result;
  QEventLoop loop;
  BackgroundReads reads(front_end);
  reads.Start<Result>(std::move(read), [&](Result found) {
    result = std::move(found);
    loop.quit();
  });
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  QGuiApplication::restoreOverrideCursor();
  return result;
}

}  // namespace qm
