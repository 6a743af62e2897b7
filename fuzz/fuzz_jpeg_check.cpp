// Arbitrary bytes as the start of a JPEG file: the marker walk and the scan
// of entropy-coded data must stay inside the data and end. The first byte
// chooses whether the file is taken to be held whole or only in part.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/picture_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const std::uint64_t file_size = (data[0] & 1) != 0 ? bytes.size() : bytes.size() + data[0];
  qm::JpegCheckPasses(bytes, file_size);
  return 0;
}
