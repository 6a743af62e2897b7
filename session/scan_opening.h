#pragma once
// Opening a source as a scan opens it, and what became of that for the
// front end to tell: a compressed image to expand first, the system's
// reason for a failure, whether a volume's boot sector was found.
#include <optional>
#include <string>

#include "common/front_end.h"
#include "common/sector_range.h"
#include "disk/sector_source.h"
#include "disk/source_opening.h"

namespace qm {

struct ScanOpening {
  OpenOutcome outcome = OpenOutcome::Abandoned;
  // Not opened because it is a compressed image, whatever the user answered
  // to expanding it.
  bool compressed_image = false;
  // Not opened: why, as the system words it; empty when it gave no reason.
  std::string os_error;
  // Opened: a boot sector lies in the first sectors, and the volume starts there.
  bool volume_found = false;
};

// Opens `path` into `source` with `range` as the manual override (nothing:
// the whole medium), asking the user what opening asks, and finds the
// volume start.
ScanOpening OpenSourceForScan(SectorSource& source, const std::string& path, std::optional<SectorRange> range,
                              FrontEnd& front_end);

}  // namespace qm
