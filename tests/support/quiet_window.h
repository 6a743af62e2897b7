#pragma once
// The main window as the window tests drive it, its boxes answered by the
// test's BoxAnswerer: tips are declined and Open Image picks the file `image` names when it is asked, and scans are
// Fast unless the test chooses another kind in `choosers`, which outlives
// the window; shown and active.
#include <QString>
#include <memory>
#include <string>

#include "shell/ui/main_window.h"
#include "support/menus.h"
#include "support/test_choosers.h"

namespace qm::test {

inline std::unique_ptr<MainWindow> QuietWindow(Session& session, TestChoosers& choosers, const std::string& image) {
  choosers.image = [&image] { return QString::fromStdString(image); };
  choosers.scan_type = ScanType::Fast;
  auto window = std::make_unique<MainWindow>(session, &choosers);
  window->show();
  window->activateWindow();
  return window;
}

}  // namespace qm::test
