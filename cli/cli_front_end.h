#pragma once
// The command line's front end: nobody is there to answer, so questions take
// the answer given on the command line (--yes) or the safe one, and say so.
// Messages and log lines go to stderr.
#include <cstdio>
#include <string>

#include "common/front_end.h"

namespace qm::cli {

class CliFrontEnd : public FrontEnd {
 public:
  CliFrontEnd(bool assume_yes, std::FILE* out = stderr) : assume_yes_(assume_yes), out_(out) {}

  Answer Ask(const Question& question) override;
  void ShowMessage(const Message& message) override;
  void SetStatus(std::string_view text) override;
  void SetFilesFound(std::string_view text) override { files_found_ = text; }
  void ListCountChanged(std::uint32_t) override {}
  void CallOnMainThread(const std::function<void()>& task) override { task(); }
  ProgressState& Progress() override { return progress_; }

  const std::string& FilesFound() const { return files_found_; }

 private:
  bool assume_yes_;
  std::FILE* out_;
  std::string files_found_;
  ProgressState progress_;
};

// Message texts use CR LF line ends; a terminal wants plain line feeds.
std::string ForTerminal(std::string_view text);

}  // namespace qm::cli
