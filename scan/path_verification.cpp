#include "scan/path_verification.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {
namespace {

constexpr std::chrono::milliseconds kHoldPoll{500};
constexpr char kVerifyingCaption[] = "Verifying directory structures...";
constexpr char kVerifyingLine[] = "Verifying directory structures\r\n";

// What a file system's folder numbers mean to the walk up the table.
struct FolderNumbers {
  // A file whose parent is at most this was recorded before any folder
  // could be told: it keeps its path.
  std::uint32_t highest_unknown;
  // Numbers below this are never a folder of the table; those up to
  // `highest_root` stand for the root unless the table has a folder there.
  std::uint32_t lowest_folder;
  std::uint32_t highest_root;
  std::size_t max_folders;
};

// FAT: a file's parent is the cluster in its folder's "." entry, 0 before
// any was seen. The root has no "." entry. A first-level folder's ".." and
// the place where it was found read 0 on FAT12/16 (the fixed root area) and
// the root cluster on FAT32, normally 2; but 2 is also the first data
// cluster, where FAT12/16 put their first folder.
constexpr FolderNumbers kFatNumbers{0, 2, 2, 7};
// NTFS: records 0-4 are the volume's own files ($MFT, $MFTMirr, $LogFile,
// $Volume, $AttrDef), none of them a folder; record 5 is the root.
constexpr FolderNumbers kNtfsNumbers{4, 6, 5, 12};

// The path of `folder` from the names up the table. A chain that ends before
// the root keeps the folders found behind the cut-path mark; nothing when
// the folder itself is neither in the table nor the root.
std::optional<std::string> PathFromTable(std::uint32_t folder, const DirectoryQueue& directories,
                                         const FolderNumbers& numbers) {
  std::vector<std::string_view> names;  // nearest first
  std::vector<std::uint32_t> passed;
  bool reaches_root = false;
  for (std::uint32_t at = folder;;) {
    const QueuedDirectory* directory =
        at >= numbers.lowest_folder ? directories.Find(at) : nullptr;
    if (directory == nullptr) {
      reaches_root = at <= numbers.highest_root;
      break;
    }
    // A folder met a second time leads round in a loop: the path stops before it.
    if (names.size() == numbers.max_folders || std::ranges::find(passed, at) != passed.end())
      break;
    names.push_back(directory->path);
    passed.push_back(at);
    at = directory->parent;
  }
  if (names.empty() && !reaches_root) return std::nullopt;
  return FolderPath(names, reaches_root);
}

void VerifyPaths(ResultStore& store, const DirectoryQueue& directories,
                 const FolderNumbers& numbers, ProgressState* progress,
                 const OperationFlags& flags, LogSink* log) {
  if (progress != nullptr) {
    progress->percent = 0;
    progress->SetCaption(kVerifyingCaption);
  }
  if (log != nullptr) log->AppendLogLine(kVerifyingLine);
  // Without memory for linking and the overlap check, this is all that follows the search.
  const std::uint64_t share = store.OutOfMemory() ? 100 : 20;
  // The paths change on records that are on show already.
  const RecordRewrite rewrite(store);
  // One stored text per parent folder, shared by all of its files; kNoText
  // for a folder the table does not know (or a full pool).
  std::unordered_map<std::uint32_t, TextRef> paths;
  const std::uint32_t count = store.Count();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (progress != nullptr)
      progress->percent = static_cast<double>(std::uint64_t{i} * 100 / count * share) / 100;
    if (!flags.WaitWhileHeld(kHoldPoll)) return;
    FoundFile& record = store.MutableRecord(i);
    const std::uint32_t parent = record.parent_ref;
    if (parent <= numbers.highest_unknown) continue;
    const auto [cached, added] = paths.try_emplace(parent, kNoText);
    if (added) {
      if (const std::optional<std::string> path = PathFromTable(parent, directories, numbers))
        cached->second = store.Pool().PoolAddText(*path, false, false);
    }
    if (cached->second != kNoText) record.path = cached->second;
  }
}

}  // namespace

void VerifyFatPaths(ResultStore& store, const DirectoryQueue& directories,
                    ProgressState* progress, const OperationFlags& flags, LogSink* log) {
  VerifyPaths(store, directories, kFatNumbers, progress, flags, log);
}

void VerifyNtfsPaths(ResultStore& store, const DirectoryQueue& directories,
                     ProgressState* progress, const OperationFlags& flags, LogSink* log) {
  VerifyPaths(store, directories, kNtfsNumbers, progress, flags, log);
}

}  // namespace qm
