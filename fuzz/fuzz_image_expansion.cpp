// Arbitrary bytes as a compressed image on its way through the expansion's
// multi-threaded inflate: its blocks' records read one after another and
// inflated by the block transform the expansion's pipeline threads run, the
// first ones by those threads, handed back in the order they went in. Every
// block must come back as the reader alone inflates it. Starting threads
// per input would cost more than the inflating, so one pipeline serves
// every input; each thread keeps one transform per block size it met.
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

constexpr unsigned kThreads = 2;
// A block through the pipeline costs two hand-overs between threads, more
// than its inflating: an image's first blocks go through the pipeline, two
// at once so that they may finish out of order, and the rest through the
// same transform on this thread. The pipeline's ring moves on from input
// to input, so its slots wrap all the same.
constexpr std::size_t kPipelinedBlocks = 2;
constexpr std::size_t kMaxBlocks = 8;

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

  bool checking = true;
  const auto compare = [&](bool ok, std::span<const std::uint8_t> inflated) {
    if (inflated.size() > header->BlockBytes()) std::abort();
    if (!checking) return;
    const bool expected_ok = check.NextBlock() == qm::ImageBlockStatus::Block;
    const std::span<const std::uint8_t> expected = check.Sectors();
    if (ok != expected_ok || !std::equal(inflated.begin(), inflated.end(), expected.begin(), expected.end()))
      std::abort();
    checking = expected_ok;
  };
  std::size_t blocks = 0;
  for (; blocks < kPipelinedBlocks && reader.NextRecord() == qm::ImageBlockStatus::Block; ++blocks) {
    pipeline.Input().assign(reader.Record().begin(), reader.Record().end());
    pipeline.Submit();
  }
  // Every block is collected, so the pipeline is empty for the next input.
  for (; pipeline.Pending() > 0; pipeline.ReleaseOldest()) {
    const qm::BlockPipeline::Result block = pipeline.WaitOldest();
    compare(block.ok, block.bytes);
  }
  static const qm::BlockPipeline::Transform inflate = InflateCurrentBlockSize()();
  static std::vector<std::uint8_t> out;
  for (; blocks < kMaxBlocks && reader.NextRecord() == qm::ImageBlockStatus::Block; ++blocks)
    compare(inflate(reader.Record(), out), out);
  return 0;
}
