#pragma once
// The program's own toolbar and button icons. Each is drawn from vector paths
// at the size it is asked for, so it stays sharp at any display scaling and
// needs no image files or icon theme.
#include <QIcon>

namespace qm {

enum class IconName {
  Scan,
  Recover,
  ClearScan,
  Refresh,
  OpenImage,
  Export,
  Print,
  EventLog,
  Help,
  Options,
  ToolTip,
  ShowProgress,
  Browse,
  Filter,
  RecoverySettings,
  Imaging,
  Properties,
  Wizard,
  Preview,
};

// Scan and Recover are drawn in the accent blue, the rest in dark slate; the
// disabled look is a flat grey whatever the palette.
QIcon MakeIcon(IconName name);

}  // namespace qm
