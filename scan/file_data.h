#pragma once
// Reads a found file's bytes back from the source, in the order the file
// system (or the carving) says they lie, and hands them over in chunks.
// Previews collect the first megabytes; recovery writes every chunk out.
// Runs of adjacent clusters are read with one request each.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/sector_range.h"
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

// The sectors of one file that could not be read and went to the sink as
// zeros, in file order. Runs that describe no sectors at all (sparse parts,
// a chain or run list that ends early) are not read failures and are not
// counted here.
struct UnreadableSectors {
  // Ranges listed; the count covers all of them. A disk failing sector by
  // sector would otherwise make the list as long as the file.
  static constexpr std::size_t kMaxRanges = 8;

  std::uint64_t count = 0;
  std::vector<SectorRange> ranges;  // volume-relative, the first kMaxRanges
  bool more_ranges = false;         // ranges beyond the listed ones

  // Adds `sectors` sectors from `first`, joining a range that ends just before.
  void Add(std::uint64_t first, std::uint64_t sectors);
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

class ChunkPump;  // a reader's buffers and read-ahead thread (file_data.cpp)

// Reads found files' bytes, one file after another. Its two chunk buffers
// are made at the first read and its read-ahead thread at the first file of
// more than one chunk; both then serve every later file, so a recovery of
// many files allocates and starts them once. One thread uses a reader at a
// time.
class FileReader {
 public:
  explicit FileReader(const FileDataSource& from);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Hands the first `max_bytes` of the file's data (at most its size) to the
  // sink. Read errors of the source give zeros, so the copy keeps its length;
  // a read that fails is tried again in smaller reads, so only the sectors
  // that fail are lost, and those are counted in Unreadable(). Sectors beyond
  // the end of the source (a cut-short image, a drive pulled meanwhile) are
  // lost and counted the same way. When the sink
  // stops, nothing of this file is still being read on return.
  FileDataOutcome Read(const FoundFile& record, std::uint64_t max_bytes, const DataSink& sink);
  // The sectors the last Read could not read.
  const UnreadableSectors& Unreadable() const { return unreadable_; }

  const FileDataSource& From() const { return from_; }
  // Reads from another source from now on, with the same buffers and worker.
  void SetSource(const FileDataSource& from) { from_ = from; }
  // The granularity a probe of the device found, for the reads that follow.
  void SetReadGranularity(int units) { from_.read_granularity = units; }

 private:
  FileDataSource from_;
  std::unique_ptr<ChunkPump> pump_;
  UnreadableSectors unreadable_;
};

// One file's first `max_bytes` collected in memory through a reader of its
// own; nothing when the data cannot be found.
std::optional<std::vector<std::uint8_t>> LoadFoundFileData(const FoundFile& record,
                                                           const FileDataSource& from,
                                                           std::uint64_t max_bytes);

}  // namespace qm
