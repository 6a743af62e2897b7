// Arbitrary bytes as a compressed image file: the header, then every block
// read and inflated until the file ends or a block is refused. The reader is
// kept across inputs, as a decompression keeps it across blocks, so its
// buffers are reused and any state one image leaves behind meets the next.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "disk/compressed_image.h"
#include "disk/medium.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qm::CompressedImageReader reader;
  const std::span<const std::uint8_t> bytes(data, size);
  const std::optional<qm::ImageHeader> header = qm::ParseImageHeader(bytes);
  if (!header) return 0;
  const qm::MemoryMedium medium(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  reader.Start(medium, *header);
  std::uint64_t sectors = 0;
  while (reader.NextBlock() == qm::ImageBlockStatus::Block) {
    // A block never inflates beyond one block, and the reader never reads
    // past the end of the file.
    if (reader.Sectors().size() > header->BlockBytes() || reader.Consumed() > size) std::abort();
    sectors += reader.Sectors().size() / header->bytes_per_sector;
    if (sectors > header->sector_count) break;  // the decompression stops here too
  }
  if (reader.Consumed() > size) std::abort();
  return 0;
}
