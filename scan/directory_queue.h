#pragma once
// The folders still to be visited, in order of discovery. The FAT reader
// keys them by first cluster, the NTFS reader by record number (with a key
// extension). A folder seen twice keeps its newer entry; a folder already
// taken is not taken again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scan/found_file.h"

namespace qm {

// A folder path is a stored text like any other: at most kMaxTextChars
// characters, its leading and closing backslashes included. When the whole
// path does not fit, or the way up to the root is not known (a parent that
// cannot be read, parents that lead round in a loop), the folders nearest the
// file that fit are kept behind this mark. A path that lost its first folders
// must not pass for a path from the root: files would be shown, and recovered
// into folders, in a wrong folder that may well exist. "..." is no folder name
// Windows writes on FAT or NTFS (it drops trailing dots), so the mark cannot be
// a real first folder, and recovery with folders puts such files in a folder
// named "..." of the target, apart from every real one.
inline constexpr std::string_view kCutPathMark = "\\...\\";

// The path "\a\b\c\" of folders given nearest first (c, b, a); cut as above
// when `reaches_root` is false or the whole path is too long.
std::string FolderPath(std::span<const std::string_view> nearest_first, bool reaches_root);
// The path of the folder `name` inside the folder whose path is `parent`
// ("\" for the root, or a path made by FolderPath).
std::string SubfolderPath(std::string_view parent, std::string_view name);

struct QueuedDirectory {
  std::uint32_t key = 0;            // FAT: first cluster; NTFS: record number
  std::uint32_t key_extension = 0;  // 0 for FAT
  // The Fast scan's FAT walk: the folder's path, which begins and ends with
  // '\'. FAT deep mode and NTFS: the folder's own name.
  std::string path;
  FileTime created = 0;
  std::uint32_t parent = 0;  // the directory in which the entry was found
  // For a cut path, whose first folder is gone: what the folder it was found
  // in was (in a recycle bin, inside the folder restriction).
  bool in_recycle_bin = false;
  bool in_scope = false;
};

class DirectoryQueue {
 public:
  void Clear();
  void QueueDirectory(QueuedDirectory directory);
  // The next folder to visit, or nothing at the end of the queue.
  std::optional<QueuedDirectory> NextQueuedDirectory();

  std::size_t Size() const { return entries_.size(); }
  const QueuedDirectory& operator[](std::size_t index) const { return entries_[index]; }
  // The entry of a folder, taken or not; null when it was never queued.
  const QueuedDirectory* Find(std::uint32_t key, std::uint32_t key_extension = 0) const;

 private:
  static std::uint64_t Key(std::uint32_t key, std::uint32_t key_extension) {
    return (std::uint64_t{key_extension} << 32) | key;
  }

  std::vector<QueuedDirectory> entries_;
  std::unordered_map<std::uint64_t, std::size_t> index_;
  std::size_t next_ = 0;
};

}  // namespace qm
