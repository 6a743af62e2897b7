#pragma once
// The folders still to be visited, in order of discovery. The FAT reader
// keys them by first cluster, the NTFS reader by record number (with a key
// extension). A folder seen twice keeps its newer entry; a folder already
// taken is not taken again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "scan/found_file.h"

namespace qm {

struct QueuedDirectory {
  std::uint32_t key = 0;            // FAT: first cluster; NTFS: record number
  std::uint32_t key_extension = 0;  // 0 for FAT
  std::string path;                 // begins and ends with '\'
  FileTime created = 0;
  std::uint32_t parent = 0;  // the directory in which the entry was found
};

class DirectoryQueue {
 public:
  void Clear();
  void QueueDirectory(QueuedDirectory directory);
  // The next folder to visit, or nothing at the end of the queue.
  std::optional<QueuedDirectory> NextQueuedDirectory();

  std::size_t Size() const { return entries_.size(); }
  const QueuedDirectory& operator[](std::size_t index) const { return entries_[index]; }

 private:
  static std::uint64_t Key(const QueuedDirectory& directory) {
    return (std::uint64_t{directory.key_extension} << 32) | directory.key;
  }

  std::vector<QueuedDirectory> entries_;
  std::unordered_map<std::uint64_t, std::size_t> index_;
  std::size_t next_ = 0;
};

}  // namespace qm
