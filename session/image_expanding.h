#pragma once
// Expanding a compressed image into a plain one that can be scanned, as
// both front ends start it: the image is opened as the session opens its
// sources, and a front end learns what an image that is not a compressed
// one is instead.
#include <memory>
#include <optional>
#include <string>

#include "common/job.h"
#include "imaging/image_expansion.h"
#include "session/scan_session.h"

namespace qm {

// What the image to expand turned out to be.
enum class ExpansionImage {
  Compressed,
  Plain,       // scanned as it is, with nothing to expand
  Unopenable,  // not opened, or empty
};

struct ExpansionStart {
  ExpansionImage image = ExpansionImage::Unopenable;
  // Nothing when the expansion did not start: the image is not a compressed
  // one, or the user has been told why where there is a reason.
  std::optional<Job> job;
  // Unopenable: why, as the system words it; empty when it gave no reason.
  std::string os_error;
};

// The expansion of the compressed image `request.image_path` into the file
// `choose_output` names; `summary` learns how it went.
ExpansionStart StartExpansion(const ScanSession& session, const ExpansionRequest& request,
                              const ChooseOutputPath& choose_output, std::shared_ptr<ExpansionSummary> summary);

}  // namespace qm
