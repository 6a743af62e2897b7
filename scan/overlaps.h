#pragma once
// The closing step of every scan: compares the disk areas of all found files
// and marks each file whose data another file also claims (and so was
// probably overwritten) with the number of such files and the largest one.
#include <cstdint>

#include "common/operation_flags.h"
#include "common/progress_state.h"
#include "scan/result_store.h"

namespace qm {

// An extent owner that belongs to no record.
inline constexpr std::uint32_t kNoOwner = 0xFFFFFFFF;

// Scales extent figures still counted in clusters to sectors (when
// `sectors_per_cluster` is above 0: starts, and the lengths of NTFS runs;
// a FAT file's first cluster is placed from `cluster0_sector`, the sector
// where cluster 0 would begin, when that is known, so that it compares with
// carved files, which are placed by sector),
// then marks every pair of records whose
// extents overlap: overlap count + 1 each, and the other's name and size when
// it is the largest so far. Two extents starting at the same place whose
// owners share an extension are one file found twice and are not marked; a
// file of Excellent condition (resident data) is never marked but still marks
// the others. Progress runs 95-100 with `deep`, 0-100 without. Waits while
// held or paused, stops when cancelled, and leaves the records in the order
// it found them either way. Runs as one rewrite phase of the store. False
// when there was no memory to compare them: the records keep their marks.
bool CheckOverlaps(ResultStore& store, std::int64_t sectors_per_cluster, bool deep,
                   ProgressState* progress, const OperationFlags& flags, std::int64_t cluster0_sector = 0);

}  // namespace qm
