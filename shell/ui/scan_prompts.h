#pragma once
// The questions a scan may ask before it starts, each with a "Do not show
// this again" box: whether to choose another partition of a physical disk
// than its first, and whether to limit a Fast scan to one folder.
#include <QString>

#include "session/scan_session.h"

class QWidget;

namespace qm {

struct PromptAnswer {
  bool yes = false;
  bool never_again = false;  // the box was ticked
};

// The partition prompt for a Fast or an Advanced scan of a physical disk.
PromptAnswer AskPartitionPrompt(QWidget* parent, ScanType type);
// The folder prompt for a Fast scan of the volume mounted at `mount_point`.
PromptAnswer AskFolderPrompt(QWidget* parent, const QString& mount_point);

}  // namespace qm
