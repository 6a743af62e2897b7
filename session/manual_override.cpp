#include "session/manual_override.h"

#include <algorithm>

#include "common/sector_range_text.h"

namespace qm {

void ManualOverride::ApplyTo(ScanSettings& settings) const {
  settings.override_active = active;
  if (!active) return;
  settings.override_file_system = file_system;
  settings.override_sectors_per_cluster = sectors_per_cluster;
  settings.override_range = SectorRange::Make(start, last);
  settings.override_choice = static_cast<std::uint32_t>(std::max(partition_choice, 0));
}

std::optional<ManualOverride> ReadManualOverride(std::string_view sectors_per_cluster, std::string_view start,
                                                 std::string_view last, FileSystemKind file_system,
                                                 int partition_choice, std::uint64_t disk_last) {
  const std::optional<TypedSectorRange> range = ReadTypedSectorRange(start, last, disk_last);
  if (!range) return std::nullopt;
  ManualOverride override;
  override.sectors_per_cluster = ReadUnsigned32(sectors_per_cluster).value_or(0);
  override.start = range->start;
  override.last = range->last;
  override.file_system = file_system;
  override.partition_choice = partition_choice;
  const bool defaults = override.sectors_per_cluster == 0 && override.start == 0 && override.last == disk_last &&
                        file_system == FileSystemKind::None;
  override.active = !defaults;
  return override;
}

}  // namespace qm
