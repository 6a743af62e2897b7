#pragma once
// The command line's front end: nobody is there to answer, so questions take
// the answer given on the command line (--yes) or the safe one, and say so.
// Messages and log lines go to stderr, through the progress line.
#include <cstdio>
#include <string>

#include "cli/progress_line.h"
#include "common/front_end.h"

namespace qm::cli {

class CliFrontEnd : public FrontEnd {
 public:
  explicit CliFrontEnd(bool assume_yes, ProgressDisplay display = ProgressDisplay::None,
                       std::FILE* out = stderr)
      : assume_yes_(assume_yes), line_(display, progress_, out) {}

  Answer Ask(const Question& question) override;
  void ShowMessage(const Message& message) override;
  void SetStatus(std::string_view text) override;
  void SetFilesFound(std::string_view text) override { line_.SetFilesFound(text); }
  void ListCountChanged(std::uint32_t) override {}
  void CallOnMainThread(const std::function<void()>& task) override { task(); }
  ProgressState& Progress() override { return progress_; }
  // A recovery reports each file it has dealt with.
  void RecordChanged(std::uint32_t) override { line_.Nudge(); }

  // Everything for stderr while a job runs goes through it.
  ProgressLine& Line() { return line_; }

 private:
  bool assume_yes_;
  ProgressState progress_;
  ProgressLine line_;
};

// Message texts use CR LF line ends; a terminal wants plain line feeds.
std::string ForTerminal(std::string_view text);

}  // namespace qm::cli
