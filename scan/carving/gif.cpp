// GIF: the logical screen descriptor and its optional global colour table,
// then image descriptors and extensions, each followed by data sub-blocks
// (a size byte, that many bytes, ended by a size of 0), up to the trailer
// byte 3B.
#include "scan/carving/carve_formats.h"

namespace qm {

namespace {

constexpr std::uint64_t kHeaderSize = 13;
constexpr std::uint8_t kImageDescriptor = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
// Past this the walk gives up: it bounds a walk through data that only
// looks like blocks.
constexpr std::uint64_t kWalkLimit = 8'192'000;

// The size of the colour table a packed field announces (none without bit 7).
std::uint64_t ColourTableSize(std::uint8_t packed) {
  return (packed & 0x80) != 0 ? 3u << ((packed & 7) + 1) : 0;
}

}  // namespace

bool GifMatches(Sector sector) {
  return sector[0] == 'G' && sector[1] == 'I' && sector[2] == 'F' && sector[3] == '8';
}

std::optional<Carved> GifMeasure(CarveReader& reader) {
  const Carved unknown{CarvedType::Gif, kCarveDefaultSize};
  const std::optional<std::uint8_t> screen = reader.Byte(10);
  if (!screen) return unknown;
  std::uint64_t x = kHeaderSize + ColourTableSize(*screen);
  while (x <= kWalkLimit) {
    const std::optional<std::uint8_t> block = reader.Byte(x);
    if (!block) return unknown;
    if (*block == kTrailer) return Carved{CarvedType::Gif, x + 1};
    if (*block == kImageDescriptor) {
      const std::optional<std::uint8_t> packed = reader.Byte(x + 9);
      if (!packed) return unknown;
      // The descriptor, its colour table and the LZW code size byte.
      x += 10 + ColourTableSize(*packed) + 1;
    } else {
      // An extension: introducer and label. Its data follows as sub-blocks
      // like an image's; most have one (a graphic control's four bytes),
      // application and comment extensions often several.
      x += 2;
    }
    for (;;) {
      const std::optional<std::uint8_t> size = reader.Byte(x);
      if (!size) return unknown;
      x += *size + 1u;
      if (*size == 0 || x > kWalkLimit) break;
    }
  }
  return unknown;
}

}  // namespace qm
