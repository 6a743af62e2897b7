#pragma once
// What a front end settles before it starts a recovery (ScanSession's
// RecoveryJobFor): which files it takes, when the user names a kind of file
// rather than ticking each, and whether their folder may lie on the
// scanned drive.
#include <string>

#include "recovery/recovery_job.h"
#include "session/scan_session.h"

namespace qm {

enum class FileChoice {
  All,
  Deleted,
  Active,  // the files that were not deleted, such as those of recycle bins
};

// Ticks the found files `choice` takes and unticks the others.
void TickFiles(ScanSession& session, FileChoice choice);

// The same-drive warning: asks before recovering into `folder` on the
// scanned medium. True when the recovery may go ahead. It looks at the
// nearest folder that exists, so it holds for a folder still to be made.
bool MayRecoverInto(const ScanSession& session, const std::string& folder);

}  // namespace qm
