#pragma once
// Copying a drive into an image file, or an image onto a drive, as both
// front ends start it: the media are opened as the session opens its
// sources.
#include <memory>

#include "common/job.h"
#include "imaging/imaging_job.h"
#include "session/scan_session.h"

namespace qm {

// The copy `request` asks for; `summary` learns how it went.
Job ImagingJob(const ScanSession& session, ImagingRequest request, std::shared_ptr<ImagingSummary> summary);

}  // namespace qm
