/*
 * Builds folder paths that stay within the text limit, and keeps the list of folders a reader
 * still has to visit. Both path functions share one cutting rule, because SubfolderPath takes its
 * parent apart and lets FolderPath join it again. Queue entries are appended and keep their
 * positions until Clear, so the index can store positions and folders can be queued while others
 * are being taken.
 */
#include "scan/directory_queue.h"

#include <vector>

#include "common/text.h"

namespace qm {

std::string FolderPath(std::span<const std::string_view> nearest_first, bool reaches_root) {
  const auto chars = [](std::string_view name) { return CountCharsUpTo(name, kMaxTextChars) + 1; };
  // The leading backslash, then each folder with its closing one, from the
  // file outwards while they fit.
  std::size_t used = 1;
  std::size_t kept = 0;
  while (kept < nearest_first.size() && used + chars(nearest_first[kept]) <= kMaxTextChars)
    used += chars(nearest_first[kept++]);
  const bool cut = !reaches_root || kept < nearest_first.size();
  // The mark's five characters replace the one backslash already counted, hence four more. The
  // folders farthest from the file are dropped to make room; if none is left, the path is the mark
  // alone.
  if (cut) {
    // The mark stands where the leading backslash was.
    used += kCutPathMark.size() - 1;
    while (kept > 0 && used > kMaxTextChars) used -= chars(nearest_first[--kept]);
  }
  std::string path(cut ? kCutPathMark : std::string_view("\\"));
  for (std::size_t i = kept; i-- > 0;) {
    path += nearest_first[i];
    path += '\\';
  }
  return path;
}

std::string SubfolderPath(std::string_view parent, std::string_view name) {
  const bool cut = parent.starts_with(kCutPathMark);
  parent.remove_prefix(cut ? kCutPathMark.size() : std::min<std::size_t>(parent.size(), 1));
  std::vector<std::string_view> nearest_first{name};
  while (!parent.empty()) {
    // The parent must end with a backslash, which the search skips. For "\a\b\" the text here is
    // "a\b\": the backslash at 1 is found, "b" is pushed and "a\" remains; the next round finds
    // none and takes "a" from 0.
    const std::size_t end = parent.rfind('\\', parent.size() - 2);
    const std::size_t begin = end == std::string_view::npos ? 0 : end + 1;
    nearest_first.push_back(parent.substr(begin, parent.size() - 1 - begin));
    parent.remove_suffix(parent.size() - begin);
  }
  return FolderPath(nearest_first, !cut);
}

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
  // The size before the push is the position the new entry will get.
  const auto [found, added] =
      index_.try_emplace(Key(directory.key, directory.key_extension), entries_.size());
  if (added) {
    entries_.push_back(std::move(directory));
    return;
  }
  // The same folder seen again: the newer entry wins.
  QueuedDirectory& stored = entries_[found->second];
  // On equal times the later call wins. The entry changes in place, so a folder already taken is
  // not visited again, but Find returns the newer data.
  if (directory.created >= stored.created) {
    stored.path = std::move(directory.path);
    stored.created = directory.created;
    stored.parent = directory.parent;
    stored.in_recycle_bin = directory.in_recycle_bin;
    stored.in_scope = directory.in_scope;
  }
}

// The pointer holds only until the queue is next added to or cleared, since adding may move the
// entries.
const QueuedDirectory* DirectoryQueue::Find(std::uint32_t key, std::uint32_t key_extension) const {
  const auto found = index_.find(Key(key, key_extension));
  return found == index_.end() ? nullptr : &entries_[found->second];
}

std::optional<QueuedDirectory> DirectoryQueue::NextQueuedDirectory() {
  if (next_ >= entries_.size()) return std::nullopt;
  // Handed out as a copy, so the caller can queue subfolders while still using it.
  return entries_[next_++];
}

}  // namespace qm
