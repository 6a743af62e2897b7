#include "shell/ui/background_reads.h"

#include <future>
#include <mutex>
#include <thread>

namespace qm {

// How a read's thread reaches the window thread. Closed (on the window
// thread) when the read is replaced or its owner goes; from then on nothing
// more is sent, and what was sent and not yet run finds it closed.
struct BackgroundReads::Door {
  std::mutex mutex;
  QObject* receiver = nullptr;

  // Sends `task` to run on the window thread while the door is still open
  // then; false, and nothing sent, when it is closed already.
  bool Send(const std::shared_ptr<Door>& self, std::function<void()> task) {
    std::lock_guard lock(mutex);
    if (!receiver) return false;
    QMetaObject::invokeMethod(
        receiver, [self, task = std::move(task)] { if (self->IsOpen()) task(); }, Qt::QueuedConnection);
    return true;
  }
  bool IsOpen() {
    std::lock_guard lock(mutex);
    return receiver != nullptr;
  }
  void Close() {
    std::lock_guard lock(mutex);
    receiver = nullptr;
  }
};

namespace {

using Door = BackgroundReads::Door;

// The front end a read talks to on its thread: each call becomes a task on
// the window thread that calls the owner's front end, and the read waits
// for a question's answer or a message's close.
class RelayFrontEnd : public FrontEnd {
 public:
  RelayFrontEnd(std::shared_ptr<Door> door, FrontEnd& window) : door_(std::move(door)), window_(&window) {}

  Answer Ask(const Question& question) override {
    const Answer unchanged{SafeReply(question.buttons), {}};
    // The task alone holds the promise, so that dropping it unrun breaks it.
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = answer->get_future();
    FrontEnd* window = window_;
    if (!door_->Send(door_, [answer = std::move(answer), window, question] {
          answer->set_value(window->Ask(question));
        }))
      return unchanged;
    return Await(future).value_or(unchanged);
  }
  void ShowMessage(const Message& message) override {
    RunThere([message](FrontEnd& window) { window.ShowMessage(message); });
  }
  void CallOnMainThread(const std::function<void()>& task) override {
    RunThere([&task](FrontEnd&) { task(); });
  }
  void SetStatus(std::string_view text) override {
    Tell([text = std::string(text)](FrontEnd& window) { window.SetStatus(text); });
  }
  void SetFilesFound(std::string_view text) override {
    Tell([text = std::string(text)](FrontEnd& window) { window.SetFilesFound(text); });
  }
  void ListCountChanged(std::uint32_t count) override {
    Tell([count](FrontEnd& window) { window.ListCountChanged(count); });
  }
  void RecordChanged(std::uint32_t index) override {
    Tell([index](FrontEnd& window) { window.RecordChanged(index); });
  }
  void SetCollatingStatus(bool open) override {
    Tell([open](FrontEnd& window) { window.SetCollatingStatus(open); });
  }
  // A read's progress is its own: no progress window follows it.
  ProgressState& Progress() override { return progress_; }

 private:
  // A task dropped unrun (its owner went) breaks its promise: nothing then.
  template <typename T>
  static std::optional<T> Await(std::future<T>& future) {
    try {
      return future.get();
    } catch (const std::future_error&) {
      return std::nullopt;
    }
  }
  // Runs `call` on the window thread and waits for it; not at all once the
  // door is closed.
  void RunThere(std::function<void(FrontEnd&)> call) {
    auto finished = std::make_shared<std::promise<bool>>();
    std::future<bool> future = finished->get_future();
    FrontEnd* window = window_;
    if (!door_->Send(door_, [finished = std::move(finished), window, call = std::move(call)] {
          call(*window);
          finished->set_value(true);
        }))
      return;
    Await(future);
  }
  void Tell(std::function<void(FrontEnd&)> call) {
    FrontEnd* window = window_;
    door_->Send(door_, [window, call = std::move(call)] { call(*window); });
  }

  std::shared_ptr<Door> door_;
  // Only touched on the window thread, while the door is open.
  FrontEnd* window_;
  ProgressState progress_;
};

}  // namespace

BackgroundReads::BackgroundReads(FrontEnd& front_end) : front_end_(front_end) {}

BackgroundReads::~BackgroundReads() { Drop(); }

void BackgroundReads::Drop() {
  if (!door_) return;
  door_->Close();
  door_.reset();
}

void BackgroundReads::Launch(std::function<std::function<void()>(FrontEnd&)> read) {
  Drop();
  auto door = std::make_shared<Door>();
  door->receiver = &receiver_;
  door_ = door;
  std::thread([this, door, window = &front_end_, read = std::move(read)] {
    RelayFrontEnd relay(door, *window);
    std::function<void()> deliver = read(relay);
    // `this` is only touched on the window thread, in a task that runs
    // while this object and its receiver live.
    door->Send(door, [this, door, deliver = std::move(deliver)] {
      door_.reset();
      door->Close();
      deliver();
    });
  }).detach();
}

}  // namespace qm
