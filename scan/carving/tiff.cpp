// TIFF: a walk over the chain of image file directories. Each directory is a
// 16-bit entry count, 12-byte entries (tag, type, count, value or offset) and
// the offset of the next directory (0 ends the chain). A value array that
// does not fit in an entry's 4 bytes lies at the offset the entry gives; the
// image data lies in strips or tiles, whose offsets and byte counts are two
// such arrays. The file ends with the furthest of these structures.
#include <algorithm>

#include "scan/carving/carve_formats.h"

namespace qm {
namespace {

// A completed walk is trusted this far.
constexpr std::uint64_t kTiffLimit = std::uint64_t{1} << 30;
// A walk that broke off gives an estimate of at most this.
constexpr std::uint64_t kTiffEstimateLimit = 9'000'000;
constexpr std::uint16_t kMaxEntries = 100;
// Longer chains are taken for loops.
constexpr int kMaxDirectories = 1024;
// More strips or tiles than this (a file of the limit in 32x32 tiles of one
// byte per pixel) break the walk off, so a corrupt count costs little.
constexpr std::uint64_t kMaxPieces = 1 << 20;
constexpr std::uint64_t kEntrySize = 12;

constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;

// The size of one value of a field type (BYTE, ASCII, SHORT, LONG, RATIONAL,
// SBYTE, UNDEFINED, SSHORT, SLONG, SRATIONAL, FLOAT, DOUBLE, IFD).
std::uint64_t TypeSize(std::uint16_t type) {
  switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
  }
}

class TiffWalk {
 public:
  TiffWalk(CarveReader& reader, bool big_endian) : reader_(reader), big_endian_(big_endian) {}

  std::optional<std::uint16_t> U16(std::uint64_t x) { return big_endian_ ? reader_.U16Be(x) : reader_.U16Le(x); }
  std::optional<std::uint32_t> U32(std::uint64_t x) { return big_endian_ ? reader_.U32Be(x) : reader_.U32Le(x); }

  // An entry's values: where they lie and how many there are.
  struct Array {
    std::uint64_t at = 0;
    std::uint64_t count = 0;
    std::uint64_t unit = 0;
    bool in_place = true;
  };
  Array ArrayOf(std::uint64_t entry, std::uint16_t type, std::uint32_t count, std::uint32_t value) const {
    const std::uint64_t unit = TypeSize(type);
    const bool in_place = count * unit <= 4;
    return {in_place ? entry + 8 : value, count, unit, in_place};
  }
  std::optional<std::uint64_t> ValueAt(const Array& array, std::uint64_t i) {
    const std::uint64_t x = array.at + i * array.unit;
    if (array.unit == 2) return U16(x);
    if (array.unit == 4) return U32(x);
    return std::nullopt;
  }

  // Takes in a structure [at, at + length); false when it lies beyond the limit.
  bool Reach(std::uint64_t at, std::uint64_t length) {
    if (at > kTiffLimit || length > kTiffLimit - at) return false;
    end_ = std::max(end_, at + length);
    return true;
  }

  // Strips or tiles: offset i plus byte count i, for every pair.
  bool ReachPieces(const Array& offsets, const Array& counts) {
    const std::uint64_t pieces = std::min(offsets.count, counts.count);
    if (pieces > kMaxPieces) return false;
    for (std::uint64_t i = 0; i < pieces; ++i) {
      const auto offset = ValueAt(offsets, i);
      const auto count = ValueAt(counts, i);
      if (!offset || !count || !Reach(*offset, *count)) return false;
    }
    return true;
  }

  // One directory at o; the next directory's offset, or nullopt when the
  // walk breaks off here.
  std::optional<std::uint32_t> Directory(std::uint64_t o) {
    const auto entries = U16(o);
    if (!entries || *entries > kMaxEntries) return std::nullopt;
    const std::uint64_t next_at = o + 2 + *entries * kEntrySize;
    if (!Reach(o, next_at + 4 - o)) return std::nullopt;
    Array strip_offsets, strip_counts, tile_offsets, tile_counts;
    for (std::uint64_t entry = o + 2; entry < next_at; entry += kEntrySize) {
      const auto tag = U16(entry);
      const auto type = U16(entry + 2);
      const auto count = U32(entry + 4);
      const auto value = U32(entry + 8);
      if (!tag || !type || !count || !value) return std::nullopt;
      // The estimate for a walk that breaks off counts every value as an
      // offset, in place or not, with a margin.
      const std::uint64_t estimate_unit = *type == 3 ? 2 : *type == 4 ? 4 : *type == 5 ? 8 : 1;
      const std::uint64_t estimate_end = *value + std::uint64_t{*count} * estimate_unit;
      if (estimate_end > estimate_end_ && estimate_end < kTiffEstimateLimit) estimate_end_ = estimate_end + 8;

      const Array array = ArrayOf(entry, *type, *count, *value);
      if (!array.in_place && !Reach(array.at, array.count * array.unit)) return std::nullopt;
      if (*tag == kStripOffsets) strip_offsets = array;
      if (*tag == kStripByteCounts) strip_counts = array;
      if (*tag == kTileOffsets) tile_offsets = array;
      if (*tag == kTileByteCounts) tile_counts = array;
    }
    if (!ReachPieces(strip_offsets, strip_counts) || !ReachPieces(tile_offsets, tile_counts)) return std::nullopt;
    return U32(next_at);
  }

  std::uint64_t Measure() {
    Reach(0, 8);
    auto o = U32(4);
    int directories = 0;
    for (; o && *o != 0; ++directories) {
      if (directories == kMaxDirectories) {
        o.reset();
        break;
      }
      o = Directory(*o);
    }
    if (o && directories > 0) return end_;
    const std::uint64_t s = reader_.SectorSize();
    return std::min((estimate_end_ + s) / 256 * 256, kTiffEstimateLimit);
  }

 private:
  CarveReader& reader_;
  bool big_endian_;
  std::uint64_t end_ = 0;
  std::uint64_t estimate_end_ = 0;
};

}  // namespace

bool TiffMatches(Sector p) {
  if (p.size() < 4) return false;
  return (p[0] == 0x49 && p[1] == 0x49 && p[2] == 0x2A) || (p[0] == 0x4D && p[1] == 0x4D && p[3] == 0x2A);
}

std::optional<Carved> TiffMeasure(CarveReader& reader) {
  TiffWalk walk(reader, reader.Byte(0) == std::uint8_t{0x4D});
  return Carved{CarvedType::Tif, walk.Measure()};
}

}  // namespace qm
