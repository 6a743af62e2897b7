#pragma once
// Sector numbers as the user types them into the range boxes of the scan
// settings and of imaging: unsigned 32-bit numbers, digits only; and the
// ranges their Auto Settings list offers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Digits only, no sign, at most 4,294,967,295.
std::optional<std::uint32_t> ReadUnsigned32(std::string_view text);

struct TypedSectorRange {
  std::uint64_t start = 0;
  std::uint64_t last = 0;
};

// Nothing when either box holds no number, last lies beyond `disk_last` or
// start is not below last.
std::optional<TypedSectorRange> ReadTypedSectorRange(std::string_view start, std::string_view last,
                                                     std::uint64_t disk_last);

// An entry of the Auto Settings list: Entire Disk, a partition or free
// space. Entries that are not offered keep their place, so that an entry's
// index is that of the medium's partition it stands for.
struct SectorRangeChoice {
  std::string label;
  std::uint64_t start = 0;
  std::uint64_t last = 0;
  bool offered = true;
};

}  // namespace qm
