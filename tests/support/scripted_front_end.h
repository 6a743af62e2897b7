#pragma once
// A front end for tests: it records every question, message and status text
// the engine produces and answers questions from a prepared script. A
// question with no scripted answer gets the safe answer, and is recorded too,
// so a test can assert both the exact words and the order.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/front_end.h"

namespace qm::test {

class ScriptedFrontEnd : public FrontEnd {
 public:
  void Script(Reply reply, std::string character = {}) {
    std::lock_guard lock(mutex_);
    answers_.push_back(Answer{reply, std::move(character)});
  }

  Answer Ask(const Question& question) override {
    std::lock_guard lock(mutex_);
    questions.push_back(question);
    if (answers_.empty()) return Answer{SafeReply(question.buttons), {}};
    Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  void ShowMessage(const Message& message) override {
    std::lock_guard lock(mutex_);
    messages.push_back(message);
  }
  void SetStatus(std::string_view text) override {
    std::lock_guard lock(mutex_);
    statuses.emplace_back(text);
  }
  void SetFilesFound(std::string_view text) override {
    std::lock_guard lock(mutex_);
    files_found = text;
  }
  void ListCountChanged(std::uint32_t count) override { list_count = count; }
  void CallOnMainThread(const std::function<void()>& task) override {
    ++main_thread_calls;
    task();
  }
  ProgressState& Progress() override { return progress; }

  std::size_t UnusedAnswers() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

  std::vector<Question> questions;
  std::vector<Message> messages;
  std::vector<std::string> statuses;
  std::string files_found;
  std::atomic<std::uint32_t> list_count{0};
  std::atomic<int> main_thread_calls{0};
  ProgressState progress;

 private:
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
};

}  // namespace qm::test
