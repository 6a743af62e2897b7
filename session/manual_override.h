#pragma once
// The manual override the user sets before a scan: a file system, a cluster
// size and a sector range (typed, or taken from a partition or free-space
// range of the medium), checked as the dialog's OK button checks them.
#include <cstdint>
#include <optional>
#include <string_view>

#include "scan/found_file.h"
#include "scan/scan_settings.h"

namespace qm {

struct ManualOverride {
  // The values below apply to the next scans.
  bool active = false;
  FileSystemKind file_system = FileSystemKind::None;  // None: recognised as found
  std::uint32_t sectors_per_cluster = 0;              // 0: as the volume says
  std::uint64_t start = 0;
  std::uint64_t last = 0;
  // The entry of the medium's partition list the range was taken from.
  int partition_choice = 0;

  // Puts the override into a scan's settings (nothing when inactive).
  void ApplyTo(ScanSettings& settings) const;
};

// The typed fields read as the dialog's OK does: the sector fields are
// unsigned 32-bit numbers, the cluster size counts as 0 when it cannot be
// read. Nothing when start or last cannot be read, last lies beyond
// `disk_last` or start is not below last. The override is active unless every
// value is its default (cluster size 0, start 0, last `disk_last`, file
// system found automatically).
std::optional<ManualOverride> ReadManualOverride(std::string_view sectors_per_cluster, std::string_view start,
                                                 std::string_view last, FileSystemKind file_system,
                                                 int partition_choice, std::uint64_t disk_last);

}  // namespace qm
