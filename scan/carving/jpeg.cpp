// JPEG: a marker walk from the start-of-image marker to end-of-image. Each
// marker segment carries a 16-bit big-endian length; after a start-of-scan
// segment the entropy-coded data runs until the next marker, where 0xFF is
// stuffed as FF 00 and the restart markers FF D0..FF D7 (which carry no
// length) may appear between intervals.
#include <algorithm>
#include <cstring>

#include "scan/carving/carve_formats.h"

namespace qm {
namespace {

constexpr std::uint64_t kJpegLimit = 16'384'000;

// Moves x to the next marker that ends the entropy-coded data, or to the
// limit. False when a byte cannot be had; x is then where the walk stopped.
bool SkipEntropyCoded(CarveReader& reader, std::uint64_t& x) {
  while (x < kJpegLimit) {
    const auto run = reader.BytesFrom(x);
    if (run.empty()) return false;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(run.size(), kJpegLimit - x));
    const auto* ff = static_cast<const std::uint8_t*>(std::memchr(run.data(), 0xFF, take));
    if (ff == nullptr) {
      x += take;
      continue;
    }
    x += static_cast<std::uint64_t>(ff - run.data());
    const auto next = reader.Byte(x + 1);
    if (!next) return false;
    const bool restart = *next >= 0xD0 && *next <= 0xD7;
    if (*next != 0x00 && !restart) return true;
    x += 2;
  }
  x = kJpegLimit;
  return true;
}

}  // namespace

bool JpegMatches(Sector p) {
  if (p.size() < 10 || p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF || (p[3] != 0xE0 && p[3] != 0xE1)) {
    return false;
  }
  return std::memcmp(p.data() + 6, "JFIF", 4) == 0 || std::memcmp(p.data() + 6, "Exif", 4) == 0;
}

std::optional<Carved> JpegMeasure(CarveReader& reader) {
  std::uint64_t x = 2;
  while (x < kJpegLimit) {
    const auto lead = reader.Byte(x);
    const auto marker = reader.Byte(x + 1);
    if (!lead || *lead != 0xFF || !marker) break;
    if (*marker == 0xD9) {
      x += 2;
      break;
    }
    // A marker may be preceded by any number of FF fill bytes.
    if (*marker == 0xFF) {
      x += 1;
      continue;
    }
    const auto length = reader.U16Be(x + 2);
    if (!length) break;
    x += 2 + *length;
    if (*marker == 0xDA && x < kJpegLimit && !SkipEntropyCoded(reader, x)) break;
  }
  return Carved{CarvedType::Jpg, x};
}

}  // namespace qm
