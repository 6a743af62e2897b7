// Arbitrary bytes as a compressed image on its way through the expansion's
// multi-threaded inflate: its blocks' records read one after another, each
// inflated by the block transform the expansion's pipeline threads run, and
// handed back by the pipeline in the order they went in. Every block must
// come back as the reader alone inflates it. Starting threads per input
// would cost more than the inflating, so one pipeline serves every input;
// its threads keep one block transform per block size they met.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "disk/compressed_image.h"
#include "disk/medium.h"
#include "imaging/block_pipeline.h"

namespace {

// Enough blocks to fill the pipeline's slots and wrap its ring once.
constexpr std::size_t kMaxBlocks = 12;
constexpr unsigned kThreads = 2;

// The block size of the image being expanded; set before its blocks are
// submitted, which hands it to the threads.
std::atomic<std::size_t> current_block_bytes{0};

qm::BlockPipeline::TransformFactory InflateCurrentBlockSize() {
  return [] {
    auto by_size = std::make_shared<std::map<std::size_t, qm::BlockPipeline::Transform>>();
    return [by_size](std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
      const std::size_t block_bytes = current_block_bytes.load();
      qm::BlockPipeline::Transform& transform = (*by_size)[block_bytes];
      if (!transform) transform = qm::InflateImageBlocks(block_bytes)();
      return transform(in, out);
    };
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::optional<qm::ImageHeader> header = qm::ParseImageHeader(bytes);
  if (!header) return 0;
  const qm::MemoryMedium medium(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  static qm::BlockPipeline pipeline(InflateCurrentBlockSize(), kThreads);
  static qm::CompressedImageReader reader;  // reads the records the pipeline inflates
  static qm::CompressedImageReader check;   // reads and inflates on its own
  current_block_bytes = header->BlockBytes();
  reader.Start(medium, *header);
  check.Start(medium, *header);

  std::size_t submitted = 0;
  bool reading = true;
  bool checking = true;
  while (true) {
    while (reading && submitted < kMaxBlocks && pipeline.HasFreeSlot()) {
      if (reader.NextRecord() != qm::ImageBlockStatus::Block) {
        reading = false;
        break;
      }
      pipeline.Input().assign(reader.Record().begin(), reader.Record().end());
      pipeline.Submit();
      ++submitted;
    }
    // Every block is collected, so the pipeline is empty for the next input.
    if (pipeline.Pending() == 0) break;
    const qm::BlockPipeline::Result block = pipeline.WaitOldest();
    if (block.bytes.size() > header->BlockBytes()) std::abort();
    if (checking) {
      const bool inflated = check.NextBlock() == qm::ImageBlockStatus::Block;
      if (inflated != block.ok || !std::ranges::equal(block.bytes, check.Sectors())) std::abort();
      checking = inflated;
    }
    pipeline.ReleaseOldest();
  }
  return 0;
}
