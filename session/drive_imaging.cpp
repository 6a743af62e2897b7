/*
 * Starts an imaging job with the session's own opener, handing over request and summary.
 */
#include "session/drive_imaging.h"

namespace qm {

Job ImagingJob(const ScanSession& session, ImagingRequest request, std::shared_ptr<ImagingSummary> summary) {
  return ImagingJobFor(std::move(request), std::move(summary), session.Opener());
}

}  // namespace qm
