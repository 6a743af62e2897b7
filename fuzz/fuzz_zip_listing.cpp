// Arbitrary bytes as the start of a ZIP file: the local header walk must
// stay inside the data and end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "preview/archive_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qm::PreviewGrid grid;
  qm::ZipListing(std::span(data, size), 640, grid);
  return 0;
}
