// Arbitrary bytes as the start of a cabinet: the file entry walk must stay
// inside the data and end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "preview/archive_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qm::PreviewGrid grid;
  qm::CabListing(std::span(data, size), 640, grid);
  return 0;
}
