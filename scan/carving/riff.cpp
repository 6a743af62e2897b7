// RIFF containers (AVI video, RIFF MIDI, WAVE audio): the form type at byte 8
// names the kind and the RIFF chunk's length at byte 4 covers all but the
// 8-byte chunk header.
#include "scan/carving/carve_formats.h"

#include <algorithm>
#include <string_view>

namespace qm {

namespace {

bool HasTag(Sector bytes, std::size_t at, std::string_view tag) {
  return std::equal(tag.begin(), tag.end(), bytes.begin() + at,
                    [](char t, std::uint8_t b) { return static_cast<std::uint8_t>(t) == b; });
}

std::optional<CarvedType> FormType(Sector sector) {
  if (HasTag(sector, 8, "AVI ")) return CarvedType::Avi;
  if (HasTag(sector, 8, "RMID")) return CarvedType::Rmi;
  if (HasTag(sector, 8, "WAVE")) return CarvedType::Wav;
  return std::nullopt;
}

}  // namespace

// Other form types have no name of their own and are left alone.
bool RiffMatches(Sector sector) {
  return HasTag(sector, 0, "RIFF") && FormType(sector).has_value();
}

std::optional<Carved> RiffMeasure(CarveReader& reader) {
  const std::span<const std::uint8_t> head = reader.BytesFrom(0);
  const std::optional<std::uint32_t> length = reader.U32Le(4);
  if (head.size() < 12 || !length) return std::nullopt;
  const std::optional<CarvedType> type = FormType(head);
  if (!type) return std::nullopt;
  return Carved{*type, std::uint64_t{*length} + 8};
}

}  // namespace qm
