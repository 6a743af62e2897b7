// Windows bitmap: "BM", the file size at byte 2, and at byte 14 the size of
// the info header; only the common 40-byte BITMAPINFOHEADER is accepted.
#include "scan/carving/carve_formats.h"

namespace qm {

namespace {

constexpr std::uint8_t kInfoHeaderSize = 0x28;
// Larger sizes are taken for chance matches of the two-byte signature.
constexpr std::uint32_t kLargestBitmap = 8'388'608;

}  // namespace

bool BmpMatches(Sector sector) { return sector[0] == 'B' && sector[1] == 'M' && sector[14] == kInfoHeaderSize; }

std::optional<Carved> BmpMeasure(CarveReader& reader) {
  const std::optional<std::uint32_t> size = reader.U32Le(2);
  if (!size || *size >= kLargestBitmap) return std::nullopt;
  return Carved{CarvedType::Bmp, *size};
}

}  // namespace qm
