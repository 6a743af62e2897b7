#pragma once
// The benchmark images are read into memory once, so that the figures
// measure parsing rather than the disk.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "disk/medium.h"
#include "disk/sector_source.h"

namespace qm::bench {

// A sector source over the whole image file held in memory; null when it
// cannot be opened as an image.
inline std::unique_ptr<SectorSource> OpenImageInMemory(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  auto source = std::make_unique<SectorSource>(MemoryOpener(std::move(bytes)));
  if (source->OpenImage("memory") != OpenStatus::Opened) return nullptr;
  return source;
}

}  // namespace qm::bench
