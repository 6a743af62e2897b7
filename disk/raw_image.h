#pragma once
// The raw drive image: the imaged sectors as they are, followed by a 4-byte
// trailer that records the bytes per sector of the drive they came from.
// Such a file is n × s + 4 bytes long, so its length modulo 512 is 4; a file
// of any other length (a plain copy of a disk) has no trailer and counts as
// 512-byte sectors.
#include <array>
#include <cstdint>
#include <span>

#include "disk/medium.h"

namespace qm {

inline constexpr std::size_t kImageTrailerBytes = 4;

// The trailer written after the last sector of a raw image.
std::array<std::uint8_t, kImageTrailerBytes> ImageTrailer(std::uint32_t bytes_per_sector);

// True when a file of this length ends with a trailer.
bool HasImageTrailer(std::uint64_t file_length);

// The sector size a trailer records, made usable (see UsableSectorSize).
std::uint32_t TrailerSectorSize(std::span<const std::uint8_t, kImageTrailerBytes> trailer);

// The sector size of a raw image of `file_length` bytes on `medium`: its
// trailer's when it has one that can be read, else 512.
std::uint32_t RawImageSectorSize(const Medium& medium, std::uint64_t file_length);

// Whole sectors in a raw image; the trailer never makes up a sector of its own.
std::uint64_t RawImageSectorCount(std::uint64_t file_length, std::uint32_t bytes_per_sector);

}  // namespace qm
