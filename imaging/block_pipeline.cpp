/*
 * Runs a transform over blocks on several threads and returns the results in the order submitted.
 * The caller fills Input, calls Submit, and later pairs WaitOldest with ReleaseOldest. The slots
 * form a ring: next_ marks where the caller fills, queued_ what a worker takes, oldest_ what is
 * handed back. One mutex guards these indexes and the slot states, but the transforms run outside
 * it.
 */
#include "imaging/block_pipeline.h"

#include <algorithm>
#include <memory>

#include "disk/compressed_image.h"

namespace qm {
namespace {

// Each thread can have one block in hand and one waiting, and the caller
// fills or writes two more meanwhile.
constexpr std::size_t kSlotsPerThread = 2;
constexpr std::size_t kCallerSlots = 2;
constexpr unsigned kMaxThreads = 16;

}  // namespace

unsigned BlockPipeline::ThreadsFor(unsigned requested) {
  // hardware_concurrency may return 0, which the clamp turns into one thread.
  if (requested == 0) requested = std::thread::hardware_concurrency();
  return std::clamp(requested, 1u, kMaxThreads);
}

BlockPipeline::BlockPipeline(TransformFactory factory, unsigned threads) {
  const unsigned count = ThreadsFor(threads);
  // Four threads get 4 * 2 + 2 = 10 slots. Sized before the threads start, as they hold references
  // into the vector.
  slots_.resize(std::size_t{count} * kSlotsPerThread + kCallerSlots);
  threads_.reserve(count);
  for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this, factory] { Work(factory); });
}

BlockPipeline::~BlockPipeline() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool BlockPipeline::HasFreeSlot() const {
  std::lock_guard lock(mutex_);
  return pending_ < slots_.size();
}

std::vector<std::uint8_t>& BlockPipeline::Input() {
  std::lock_guard lock(mutex_);
  // The reference outlives the lock: workers leave the slot alone until Submit queues it. Needs a
  // free slot, or it names one still in use.
  return slots_[next_].input;
}

void BlockPipeline::Submit() {
  {
    std::lock_guard lock(mutex_);
    slots_[next_].state = SlotState::Queued;
    next_ = (next_ + 1) % slots_.size();
    ++pending_;
  }
  work_ready_.notify_one();
}

std::size_t BlockPipeline::Pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

BlockPipeline::Result BlockPipeline::WaitOldest() {
  std::unique_lock lock(mutex_);
  Slot& slot = slots_[oldest_];
  // Later blocks may finish sooner, so this waits for the oldest one itself; a block must have
  // been submitted.
  block_done_.wait(lock, [&] { return slot.state == SlotState::Done; });
  return Result{slot.ok, slot.output};
}

void BlockPipeline::ReleaseOldest() {
  std::lock_guard lock(mutex_);
  slots_[oldest_].state = SlotState::Free;
  oldest_ = (oldest_ + 1) % slots_.size();
  --pending_;
}

void BlockPipeline::Work(const TransformFactory& factory) {
  const Transform transform = factory();
  std::unique_lock lock(mutex_);
  while (true) {
    work_ready_.wait(lock, [&] { return stopping_ || slots_[queued_].state == SlotState::Queued; });
    // Blocks still queued at shutdown are dropped; one being transformed is finished first.
    if (stopping_) return;
    Slot& slot = slots_[queued_];
    // Advanced under the lock, so no two workers take the same block.
    queued_ = (queued_ + 1) % slots_.size();
    slot.state = SlotState::Working;
    lock.unlock();
    const bool ok = transform(slot.input, slot.output);
    lock.lock();
    slot.ok = ok;
    slot.state = SlotState::Done;
    block_done_.notify_one();
  }
}

BlockPipeline::TransformFactory CompressImageBlocks() {
  return [] {
    auto compressor = std::make_shared<ImageBlockCompressor>();
    return [compressor](std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
      return compressor->Compress(in, out);
    };
  };
}

BlockPipeline::TransformFactory InflateImageBlocks(std::size_t block_bytes) {
  return [block_bytes] {
    auto inflater = std::make_shared<ImageBlockInflater>();
    return [inflater, block_bytes](std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
      // Gives the inflater a full block to write into; afterwards the output is cut to the real
      // length, or to nothing on failure.
      out.resize(block_bytes);
      const std::optional<std::size_t> inflated = inflater->Inflate(in, out);
      out.resize(inflated.value_or(0));
      return inflated.has_value();
    };
  };
}

}  // namespace qm
