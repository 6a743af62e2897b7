/*
 * Keeps two containers in step: each stored index has one map entry and one node in the use list,
 * and bytes_ is the sum of the stored images' sizes. Code that adds or drops an entry must update
 * all three.
 */
#include "browser/ui/thumbnail_cache.h"

#include <algorithm>

namespace qm {

ThumbnailCache::ThumbnailCache(std::size_t max_entries, std::size_t max_bytes)
    : max_entries_(std::max<std::size_t>(max_entries, 1)), max_bytes_(max_bytes) {}

const QImage* ThumbnailCache::Find(std::uint32_t store_index) {
  const auto found = entries_.find(store_index);
  if (found == entries_.end()) return nullptr;
  // Splicing moves the node without invalidating the iterator the entry holds.
  uses_.splice(uses_.begin(), uses_, found->second.use);
  return &found->second.image;
}

void ThumbnailCache::Insert(std::uint32_t store_index, QImage image) {
  const auto found = entries_.find(store_index);
  if (found != entries_.end()) {
    bytes_ -= CostOf(found->second.image);
    uses_.splice(uses_.begin(), uses_, found->second.use);
    found->second.image = std::move(image);
    bytes_ += CostOf(found->second.image);
  } else {
    uses_.push_front(store_index);
    bytes_ += CostOf(image);
    entries_.emplace(store_index, Entry{std::move(image), uses_.begin()});
  }
  Trim();
}

void ThumbnailCache::Trim() {
  // The size test spares the front node, so the newest image stays even when it alone exceeds the
  // byte budget.
  while (uses_.size() > 1 && (entries_.size() > max_entries_ || bytes_ > max_bytes_)) {
    const auto oldest = entries_.find(uses_.back());
    bytes_ -= CostOf(oldest->second.image);
    entries_.erase(oldest);
    uses_.pop_back();
  }
}

void ThumbnailCache::Clear() {
  entries_.clear();
  uses_.clear();
  bytes_ = 0;
}

void ThumbnailCache::SetLimits(std::size_t max_entries, std::size_t max_bytes) {
  max_entries_ = std::max<std::size_t>(max_entries, 1);
  max_bytes_ = max_bytes;
  Trim();
}

}  // namespace qm
