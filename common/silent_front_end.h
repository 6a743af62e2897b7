#pragma once
// A front end for runs that nobody watches (benchmarks, fuzzing): every
// question takes the safe answer and nothing is shown.
#include "common/front_end.h"

namespace qm {

class SilentFrontEnd : public FrontEnd {
 public:
  Answer Ask(const Question& question) override { return {SafeReply(question.buttons), {}}; }
  void ShowMessage(const Message&) override {}
  void SetStatus(std::string_view) override {}
  void SetFilesFound(std::string_view) override {}
  void ListCountChanged(std::uint32_t) override {}
  void CallOnMainThread(const std::function<void()>& task) override { task(); }
  ProgressState& Progress() override { return progress_; }

 private:
  ProgressState progress_;
};

}  // namespace qm
