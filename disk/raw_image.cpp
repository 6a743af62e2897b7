#include "disk/raw_image.h"

#include "common/le_reader.h"
#include "disk/sector_source.h"

namespace qm {

std::array<std::uint8_t, kImageTrailerBytes> ImageTrailer(std::uint32_t bytes_per_sector) {
  std::array<std::uint8_t, kImageTrailerBytes> trailer{};
  PutLe(trailer.data(), bytes_per_sector, trailer.size());
  return trailer;
}

bool HasImageTrailer(std::uint64_t file_length) {
  return file_length % SectorSource::kDefaultSectorSize == kImageTrailerBytes;
}

std::uint32_t TrailerSectorSize(std::span<const std::uint8_t, kImageTrailerBytes> trailer) {
  return UsableSectorSize(LeReader(trailer).U32(0));
}

std::uint32_t RawImageSectorSize(const Medium& medium, std::uint64_t file_length) {
  if (!HasImageTrailer(file_length)) return SectorSource::kDefaultSectorSize;
  std::array<std::uint8_t, kImageTrailerBytes> trailer{};
  // A length that passed the test above is at least 4, so the subtraction cannot wrap.
  if (medium.ReadAt(file_length - trailer.size(), trailer).bytes != trailer.size()) {
    return SectorSource::kDefaultSectorSize;
  }
  return TrailerSectorSize(trailer);
}

std::uint64_t RawImageSectorCount(std::uint64_t file_length, std::uint32_t bytes_per_sector) {
  // The division drops the trailer, which is smaller than a sector: 40,964 bytes at 4,096 per
  // sector give 10.
  return bytes_per_sector == 0 ? 0 : file_length / bytes_per_sector;
}

}  // namespace qm
