#pragma once
// What a front end shows of a source before a scan: it is opened as a scan
// opens it, and its kind, sector size, size and volume start are read.
#include <cstdint>
#include <optional>
#include <string>

#include "common/front_end.h"
#include "common/sector_range.h"
#include "disk/medium.h"
#include "session/scan_opening.h"

namespace qm {

// The sectors at the start of a source in which its volume's boot sector is looked for.
inline constexpr std::uint64_t kVolumeStartSearchSectors = SectorSource::kLastVolumeStartCandidate + 1;

struct SourceDescription {
  ScanOpening opening;
  // The rest holds once the source has opened.
  bool image = false;  // an image file, not a block device
  std::uint32_t bytes_per_sector = 0;
  // The sectors a scan reads: up to the manual override's last one, if any.
  std::uint64_t sectors = 0;
  // The sector the volume starts at; nothing when no boot sector was found.
  std::optional<std::uint64_t> volume_start;
};

// Describes the source at `path`, with `range` as the manual override.
SourceDescription DescribeSource(const std::string& path, std::optional<SectorRange> range, FrontEnd& front_end,
                                 const MediumOpener& opener = OpenFileMedium);

}  // namespace qm
