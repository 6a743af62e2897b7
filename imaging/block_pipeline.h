#pragma once
// Compressing or inflating a drive image's blocks costs far more than
// reading or writing them, and every block is an independent stream. The
// pipeline runs one transform over a stream of blocks on several threads
// while the caller keeps reading and writing, and hands the results back in
// the order the blocks came in, so the file is written as if by one thread.
//
//   while (more) {
//     while (more && pipeline.HasFreeSlot()) { fill pipeline.Input(); pipeline.Submit(); }
//     const auto result = pipeline.WaitOldest();  // write result.bytes
//     pipeline.ReleaseOldest();
//   }
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace qm {

class BlockPipeline {
 public:
  // Turns one block into its result; false when the block cannot be
  // transformed. `out` keeps its capacity from block to block.
  using Transform = std::function<bool(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out)>;
  // Makes the transform of one thread (a compressor's tables are built once
  // per thread and reused for every block it takes).
  using TransformFactory = std::function<Transform()>;

  // `threads` 0 means one per processor.
  BlockPipeline(TransformFactory factory, unsigned threads = 0);
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // The threads a pipeline gets when asked for `requested` (0: one per processor).
  static unsigned ThreadsFor(unsigned requested);

  bool HasFreeSlot() const;
  // The input buffer of the next block; fill it (resize it to the block)
  // and Submit. Only when HasFreeSlot().
  std::vector<std::uint8_t>& Input();
  void Submit();
  // Blocks submitted and not yet released.
  std::size_t Pending() const;

  struct Result {
    bool ok = false;
    std::span<const std::uint8_t> bytes;  // valid until ReleaseOldest
  };
  // Waits until the oldest pending block is done. Only when Pending() > 0.
  Result WaitOldest();
  void ReleaseOldest();

 private:
  enum class SlotState { Free, Queued, Working, Done };
  struct Slot {
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> output;
    SlotState state = SlotState::Free;
    bool ok = false;
  };

  void Work(const TransformFactory& factory);

  std::vector<Slot> slots_;
  // Slots are used as a ring: oldest_ is the oldest pending block, next_
  // the slot the next block goes into, queued_ the next block a thread takes.
  std::size_t oldest_ = 0;
  std::size_t next_ = 0;
  std::size_t queued_ = 0;
  std::size_t pending_ = 0;
  bool stopping_ = false;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_done_;
  std::vector<std::thread> threads_;
};

// The two transforms of a drive image's blocks: sectors into whole block
// records (length field included), and a block's zlib stream back into at
// most `block_bytes` bytes of sectors.
BlockPipeline::TransformFactory CompressImageBlocks();
BlockPipeline::TransformFactory InflateImageBlocks(std::size_t block_bytes);

}  // namespace qm
