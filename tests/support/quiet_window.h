#pragma once
// The main window as the window tests drive it: every question gets the
// reply that changes nothing, messages are dropped, tips are declined and
// Open Image picks the file `image` names when it is asked, and scans are
// Fast unless the test chooses another kind; shown and active.
#include <QString>
#include <memory>
#include <string>

#include "shell/ui/main_window.h"

namespace qm::test {

inline std::unique_ptr<MainWindow> QuietWindow(Session& session, const std::string& image) {
  session.front_end.answer_questions = [](const Question& question) {
    return Answer{SafeReply(question.buttons), {}};
  };
  session.front_end.see_messages = [](const Message&) {};
  auto window = std::make_unique<MainWindow>(session);
  window->open_tip = [](const TipOffer&) { return false; };
  window->choose_image = [&image] { return QString::fromStdString(image); };
  window->choose_scan_type = [](const DriveEntry&) { return std::optional<ScanType>(ScanType::Fast); };
  window->show();
  window->activateWindow();
  return window;
}

}  // namespace qm::test
