#pragma once
// Sector numbers as the user types them into the range boxes of the scan
// settings and of imaging: unsigned 32-bit numbers, digits only.
#include <cstdint>
#include <optional>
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

}  // namespace qm
