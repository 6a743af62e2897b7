#pragma once
// Everything the desktop program's main window works on; made by the
// start-up, which may have reloaded retained results into it.
#include <filesystem>

#include "session/scan_session.h"
#include "session/settings.h"
#include "session/tips.h"
#include "shell/ui/qt_front_end.h"

namespace qm {

struct Session {
  // Sources are opened for scanning through `opener`.
  Session(std::filesystem::path state, std::filesystem::path config, MediumOpener opener = OpenFileMedium);

  std::filesystem::path state_dir;
  std::filesystem::path config_dir;
  QtFrontEnd front_end;
  // The source, its volume and the results on show (scanned or reloaded).
  ScanSession scan;
  OptionBits options;
  TipTable tips;
};

}  // namespace qm
