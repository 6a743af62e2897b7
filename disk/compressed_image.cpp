#include "disk/compressed_image.h"

#include "common/le_reader.h"

namespace qm {

bool IsCompressedImageHeader(std::span<const std::uint8_t> header) {
  LeReader reader(header);
  const std::uint32_t magic = reader.U32(0);
  const std::uint32_t version = reader.U32(12);
  return reader.ok() && magic == kCompressedImageMagic && (version >> 16) == kCompressedImageTag;
}

}  // namespace qm
