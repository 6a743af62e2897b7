// Arbitrary bytes as the start of a GIF file: the block walk must stay
// inside the data and end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/picture_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qm::GifCheckPasses(std::span(data, size));
  return 0;
}
