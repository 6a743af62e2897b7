#pragma once
// Reads a found file's bytes back from the source, in the order the file
// system (or the carving) says they lie, and hands them over in chunks.
// Previews collect the first megabytes; recovery writes every chunk out.
// Runs of adjacent clusters are read with one request each.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "disk/sector_source.h"
#include "scan/fat_layout.h"
#include "scan/found_file.h"
#include "scan/ntfs_reader.h"

namespace qm {

// How the clusters after a FAT file's first one are found.
enum class ClusterFollow {
  // Fast scans: a deleted file's chain is gone from the FAT, so when its
  // first cluster is free the file is taken to have used the free clusters
  // that follow; otherwise its chain.
  FreeRunOrChain,
  Chain,  // deep scans that found a usable FAT
  Next,   // deep scans without one: the clusters that follow
};

// Where found files' bytes come from: the source and what the scan that
// found them knows about the volume. One of `fat` and `ntfs` is set; carved
// files need neither.
struct FileDataSource {
  const SectorSource* source = nullptr;
  std::uint32_t bytes_per_sector = SectorSource::kDefaultSectorSize;
  // Some devices only answer reads of several sectors at once.
  int read_granularity = 1;
  const FatLayout* fat = nullptr;
  ClusterFollow fat_follow = ClusterFollow::FreeRunOrChain;
  const NtfsReader* ntfs = nullptr;
};

// Receives the bytes in file order; returns false to stop the reading.
using DataSink = std::function<bool(std::span<const std::uint8_t>)>;

enum class FileDataOutcome {
  Delivered,    // the bytes asked for went to the sink; unreadable parts as zeros
  Stopped,      // the sink asked to stop
  NoData,       // the file's record is unusable or has no data
  Unsupported,  // no reader for the file's file system
};

// The largest read the copy makes; a cluster (times the read granularity)
// larger than this is read whole.
inline constexpr std::size_t kFileDataChunkBytes = std::size_t{1} << 20;

// True for the records signature carving makes: no directory entry, so the
// data is one run from the first sector on.
bool IsCarvedRecord(const FoundFile& record);

// Hands the first `max_bytes` of the file's data (at most its size) to the
// sink. Read errors of the source give zeros, so the copy keeps its length.
FileDataOutcome ReadFoundFileData(const FoundFile& record, const FileDataSource& from,
                                  std::uint64_t max_bytes, const DataSink& sink);

// The same bytes collected in memory; nothing when the data cannot be found.
std::optional<std::vector<std::uint8_t>> LoadFoundFileData(const FoundFile& record,
                                                           const FileDataSource& from,
                                                           std::uint64_t max_bytes);

}  // namespace qm
