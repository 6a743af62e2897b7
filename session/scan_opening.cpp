#include "session/scan_opening.h"

namespace qm {

ScanOpening OpenSourceForScan(SectorSource& source, const std::string& path, std::optional<SectorRange> range,
                              FrontEnd& front_end) {
  source.SetOverride(range);
  ScanOpening opening;
  opening.outcome = OpenScanSource(source, path, front_end);
  if (opening.outcome != OpenOutcome::Opened) {
    opening.compressed_image = source.LastFailure() == OpenStatus::CompressedImage;
    opening.os_error = source.LastOsError();
    return opening;
  }
  opening.volume_found = source.FindVolumeStart();
  return opening;
}

}  // namespace qm
