/*
 * Parses the typed scan limits into a ManualOverride and copies an active one into the scan
 * settings.
 */
#include "shell/manual_override.h"

#include <charconv>
#include <limits>

namespace qm {
namespace {

// An unsigned 32-bit number: digits only, no sign, at most 4,294,967,295.
std::optional<std::uint32_t> ReadUnsigned32(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first non-digit, so "12a" is refused because the end is not reached;
  // 4294967296 is refused as out of range.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void ManualOverride::ApplyTo(ScanSettings& settings) const {
  settings.override_active = active;
  // An inactive override leaves the other override fields as they were.
  if (!active) return;
  settings.override_file_system = file_system;
  settings.override_sectors_per_cluster = sectors_per_cluster;
  settings.override_range = SectorRange::Make(start, last);
}

std::optional<ManualOverride> ReadManualOverride(std::string_view sectors_per_cluster, std::string_view start,
                                                 std::string_view last, FileSystemKind file_system,
                                                 int partition_choice, std::uint64_t disk_last) {
  const std::optional<std::uint32_t> first = ReadUnsigned32(start);
  const std::optional<std::uint32_t> final = ReadUnsigned32(last);
  // Start must lie below last: 5 to 5 is refused, 5 to 6 accepted.
  if (!first || !final || *final > disk_last || *first >= *final) return std::nullopt;
  ManualOverride override;
  // Unlike the two limits, an empty or unreadable cluster size is not an error and becomes 0.
  override.sectors_per_cluster = ReadUnsigned32(sectors_per_cluster).value_or(0);
  override.start = *first;
  override.last = *final;
  override.file_system = file_system;
  override.partition_choice = partition_choice;
  // On a disk whose last sector is 999, the range 0 to 999 with no cluster size or file system
  // counts as no override. The partition choice plays no part.
  const bool defaults = override.sectors_per_cluster == 0 && override.start == 0 && override.last == disk_last &&
                        file_system == FileSystemKind::None;
  override.active = !defaults;
  return override;
}

}  // namespace qm
