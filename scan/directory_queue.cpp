#include "scan/directory_queue.h"

#include "common/text.h"

namespace qm {

void DirectoryQueue::Clear() {
  entries_.clear();
  index_.clear();
  next_ = 0;
}

void DirectoryQueue::QueueDirectory(QueuedDirectory directory) {
  // A deleted folder's short name keeps the deletion mark; in a path it shows as '_'.
  for (std::size_t i = 0; i < directory.path.size(); ++i) {
    if (IsDeletionMarkAt(directory.path, i)) directory.path[i] = '_';
  }
  const auto [found, added] = index_.try_emplace(Key(directory), entries_.size());
  if (added) {
    entries_.push_back(std::move(directory));
    return;
  }
  // The same folder seen again: the newer entry wins.
  QueuedDirectory& stored = entries_[found->second];
  if (directory.created >= stored.created) {
    stored.path = std::move(directory.path);
    stored.created = directory.created;
    stored.parent = directory.parent;
  }
}

std::optional<QueuedDirectory> DirectoryQueue::NextQueuedDirectory() {
  if (next_ >= entries_.size()) return std::nullopt;
  return entries_[next_++];
}

}  // namespace qm
