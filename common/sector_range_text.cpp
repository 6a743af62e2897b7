/*
 * Reads the two ends of a typed sector range and accepts them only as a pair that fits the disk.
 */
#include "common/sector_range_text.h"

#include <charconv>

namespace qm {

std::optional<std::uint32_t> ReadUnsigned32(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit, so "12a" yields 12 and only the end check refuses it.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<TypedSectorRange> ReadTypedSectorRange(std::string_view start, std::string_view last,
                                                     std::uint64_t disk_last) {
  const std::optional<std::uint32_t> first = ReadUnsigned32(start);
  const std::optional<std::uint32_t> final = ReadUnsigned32(last);
  // Equal ends fail too: 5 to 5 gives nothing.
  if (!first || !final || *final > disk_last || *first >= *final) return std::nullopt;
  return TypedSectorRange{*first, *final};
}

}  // namespace qm
