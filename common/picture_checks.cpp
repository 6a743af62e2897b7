#include "common/picture_checks.h"

#include <cstddef>

namespace qm {
namespace {

// Skips data sub-blocks (a length byte and that many bytes) up to the zero
// length that ends them; false when they run past the data.
bool SkipSubBlocks(std::span<const std::uint8_t> data, std::size_t& at) {
  while (at < data.size()) {
    const std::uint8_t length = data[at++];
    if (length == 0) return true;
    at += length;
  }
  return false;
}

// The size of a colour table whose flag and size bits are in `packed`.
std::size_t ColourTableBytes(std::uint8_t packed) {
  return (packed & 0x80) != 0 ? std::size_t{3} << ((packed & 0x07) + 1) : 0;
}

std::uint16_t BigEndian16(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
}

enum class Entropy { EndOfImage, NextScan, Broken };

// Walks entropy-coded data from `at` to the marker that ends it. Restart
// markers must come as RST0, RST1, … RST7, RST0, …; stuffed FF 00 pairs and
// other bytes are scan data.
Entropy WalkEntropyData(std::span<const std::uint8_t> data, std::size_t& at) {
  int next_restart = 0;
  for (; at + 1 < data.size(); ++at) {
    if (data[at] != 0xFF) continue;
    const std::uint8_t marker = data[at + 1];
    if (marker >= 0xD0 && marker <= 0xD7) {
      if (marker - 0xD0 != next_restart) return Entropy::Broken;
      next_restart = (next_restart + 1) % 8;
      ++at;
    } else if (marker == 0xD9) {
      return Entropy::EndOfImage;
    } else if (marker == 0xDA) {
      return Entropy::NextScan;
    }
  }
  return Entropy::Broken;
}

}  // namespace

bool GifCheckPasses(std::span<const std::uint8_t> data) {
  constexpr std::size_t kHeaderBytes = 13;  // signature, version, logical screen descriptor
  if (data.size() < kHeaderBytes) return false;
  std::size_t at = kHeaderBytes + ColourTableBytes(data[10]);
  while (at < data.size()) {
    switch (data[at]) {
      case 0x21:  // extension: introducer, label, data sub-blocks
        at += 2;
        if (!SkipSubBlocks(data, at)) return false;
        break;
      case 0x2C: {  // image: descriptor, local colour table, LZW code size, data sub-blocks
        if (at + 10 > data.size()) return false;
        at += 10 + ColourTableBytes(data[at + 9]) + 1;
        if (!SkipSubBlocks(data, at)) return false;
        break;
      }
      case 0x3B:
        return true;
      default:
        return false;
    }
  }
  return false;
}

bool JpegCheckPasses(std::span<const std::uint8_t> data, std::uint64_t file_size) {
  if (data.size() < 2 || data[0] != 0xFF || data[1] == 0xDB) return false;
  if (file_size <= data.size() && (file_size == 0 || data[file_size - 1] != 0xD9)) return false;
  std::size_t at = 2;
  while (at + 3 < data.size()) {
    if (data[at] != 0xFF || data[at + 1] < 0xC0) return false;
    const std::uint8_t marker = data[at + 1];
    const std::uint16_t length = BigEndian16(data, at + 2);
    if (length == 0) return false;
    at += 2 + std::size_t{length};
    if (marker != 0xDA) continue;
    // A progressive or multi-scan file goes on with its next scan's tables
    // and header after each scan's entropy-coded data.
    switch (WalkEntropyData(data, at)) {
      case Entropy::EndOfImage:
        return true;
      case Entropy::NextScan:
        break;
      case Entropy::Broken:
        return false;
    }
  }
  return false;
}

}  // namespace qm
