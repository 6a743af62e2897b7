// PNG: after the 8-byte signature, chunks of a big-endian length, a type,
// the data and a CRC, up to the IEND chunk.
#include "scan/carving/carve_formats.h"

#include <algorithm>

namespace qm {

namespace {

constexpr std::uint64_t kSignatureSize = 8;
constexpr std::uint64_t kWalkLimit = 16'384'000;
// A chunk larger than this is taken for garbage.
constexpr std::uint64_t kLargestChunk = 8'192'000;
constexpr std::uint32_t kIend = 0x49454E44;

}  // namespace

bool PngMatches(Sector sector) {
  return sector[0] == 0x89 && sector[1] == 'P' && sector[2] == 'N' && sector[3] == 'G';
}

std::optional<Carved> PngMeasure(CarveReader& reader) {
  std::uint64_t x = kSignatureSize;
  while (x < kWalkLimit) {
    const std::optional<std::uint32_t> length = reader.U32Be(x);
    const std::optional<std::uint32_t> type = reader.U32Be(x + 4);
    if (!length || !type) break;
    const bool at_sector_start = x % reader.SectorSize() == 0;
    const std::uint64_t step = std::uint64_t{*length} + 12;
    x += step;
    // IEND is the file's true end, however large the file.
    if (*type == kIend) return Carved{CarvedType::Png, x};
    if (step > kLargestChunk || at_sector_start) break;
  }
  return Carved{CarvedType::Png, std::min(x, kCarveDefaultSize)};
}

}  // namespace qm
