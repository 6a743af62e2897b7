#pragma once
// After a deep scan: the folder paths of the files it found. The deep scans
// find directory data anywhere on the disk, so they record each file under
// its parent folder's number only (the FAT folder's first cluster, the NTFS
// folder's MFT record) and keep every folder they saw, with its name and its
// own parent, in a directory table. A file's path is the chain of names from
// its parent up that table to the root.
#include "common/log_sink.h"
#include "common/operation_flags.h"
#include "common/progress_state.h"
#include "scan/directory_queue.h"
#include "scan/result_store.h"

namespace qm {

// Gives every record that has a parent folder the path "\a\b\" of that
// folder, built from the table (FAT: at most 7 folders; NTFS: at most 12).
// A chain that stops before the root (a folder missing from the table, a
// loop, too many folders) gives the folders found behind the cut-path mark;
// a record whose parent folder is not in the table at all keeps its path.
// FAT records under cluster 0 and NTFS records under records 0-4 keep their
// paths; files in the root get "\" (FAT: parent 1, or 2 when the table has
// no folder there; NTFS: record 5).
// Records that share a parent share one stored path text. Progress runs
// 0-20, or 0-100 when the store ran out of memory during the scan. Waits
// while held or paused and stops when cancelled; the records keep their
// order either way. Runs as one rewrite phase of the store.
void VerifyFatPaths(ResultStore& store, const DirectoryQueue& directories,
                    ProgressState* progress, const OperationFlags& flags, LogSink* log);
void VerifyNtfsPaths(ResultStore& store, const DirectoryQueue& directories,
                     ProgressState* progress, const OperationFlags& flags, LogSink* log);

}  // namespace qm
