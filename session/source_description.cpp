#include "session/source_description.h"

namespace qm {

SourceDescription DescribeSource(const std::string& path, std::optional<SectorRange> range, FrontEnd& front_end,
                                 const MediumOpener& opener) {
  SectorSource source(opener);
  SourceDescription description;
  description.opening = OpenSourceForScan(source, path, range, front_end);
  if (description.opening.outcome != OpenOutcome::Opened) return description;
  description.image = source.IsImage();
  description.bytes_per_sector = source.BytesPerSector();
  description.sectors = source.LastSector(false);
  if (description.opening.volume_found) description.volume_start = source.VolumeStart();
  return description;
}

}  // namespace qm
