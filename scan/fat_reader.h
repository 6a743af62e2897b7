#pragma once
// Turns a FAT12, FAT16 or FAT32 volume into found-file records. The Fast
// scan walks the directory tree from the root and records deleted files and
// everything in recycle-bin folders; the deep scans hand over raw sector
// buffers that may hold directory data, and every plausible entry is kept.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "disk/sector_source.h"
#include "scan/directory_queue.h"
#include "scan/fat_directory.h"
#include "scan/fat_layout.h"
#include "scan/fat_table.h"
#include "scan/result_store.h"

namespace qm {

class LogSink;

struct FatReaderOptions {
  // Only folders whose path (without its leading '\') starts with this text,
  // compared without case, are recorded. Empty: everything.
  std::string folder_restriction;
  int current_year = 0;  // 0: the year of the local clock
};

// What deep mode learns about the volume for the scans that follow.
struct DeepFatFindings {
  std::int64_t dot_cluster = -1;  // the first "." entry seen: its cluster
  std::int64_t dot_sector = -1;   // and the sector where its parse started
  std::int64_t sectors_per_cluster = -1;
  std::int64_t data_base = 0;
  std::uint64_t first_directory_sector = 0;
  std::uint64_t root_sector = 0;
};

class FatReader {
 public:
  FatReader(const SectorSource& source, FatLayout layout, ResultStore& store, OperationFlags& flags,
            LogSink* log, FatReaderOptions options = {});

  // The Fast scan: walks from the root and records what it finds.
  void FatWalk();
  // Grades every record by its first cluster: Moderate when the FAT shows it
  // free (or last in a chain, or bad), Poor when it is linked into a chain.
  // Records whose size was cut to what their clusters hold stay Poor.
  void FatGrade();

  // Fast mode: reads the directory cluster (0: the FAT12/16 root area) and
  // parses it. False when the data is not a directory.
  bool FatParseDirectory(std::uint64_t cluster);
  // Deep mode: parses every directory sector found in a buffer that begins
  // at `first_sector`. True when any sector was accepted.
  bool FatParseDeep(std::span<const std::uint8_t> buffer, std::uint64_t first_sector);

  FatTable& Table() { return table_; }
  const FatLayout& Layout() const { return layout_; }
  const SectorSource& Source() const { return source_; }
  const DeepFatFindings& Findings() const { return findings_; }
  DirectoryQueue& Queue() { return queue_; }
  std::uint64_t EntriesParsed() const { return entries_parsed_; }

 private:
  void ParseEntries(std::span<const std::uint8_t> block, std::uint64_t first_sector, bool deep);
  void ParseShortEntry(std::span<const std::uint8_t> entry, bool deep);
  void QueueSubdirectory(std::span<const std::uint8_t> entry, const std::string& name, bool deep);
  void RecordFile(std::span<const std::uint8_t> entry, const std::string& name, bool deep);
  // The bytes of `size` that the file's clusters can hold: its chain when it
  // exists, the free clusters from its first one when it is deleted; in
  // deep mode, where the cluster size is not known yet, the volume.
  std::uint64_t BytesHeld(std::uint64_t first_cluster, bool deleted, bool deep, std::uint64_t size);
  void LearnClusterSize(std::uint64_t cluster, std::uint64_t sector);
  void RememberDotEntry(std::span<const std::uint8_t> block, std::uint64_t first_sector);
  void EnterDirectory(const QueuedDirectory& directory);
  std::int64_t NextDirectory();
  std::uint64_t EntryCluster(std::span<const std::uint8_t> entry) const;

  const SectorSource& source_;
  FatLayout layout_;
  ResultStore& store_;
  OperationFlags& flags_;
  LogSink* log_;
  FatReaderOptions options_;
  DirectoryChecks checks_;
  FatTable table_;
  DirectoryQueue queue_;
  DeepFatFindings findings_;

  std::string current_path_ = "\\";
  bool path_in_scope_ = true;
  bool in_recycle_bin_ = false;
  // The parent of files found in deep mode: for folders beyond the root,
  // the first cluster in the directory's "." entry.
  static constexpr std::uint32_t kUnknownFolder = 0;
  static constexpr std::uint32_t kRootFolder = 1;
  std::uint32_t current_cluster_ = 0;  // from the directory's "." entry
  std::uint64_t next_deep_sector_ = UINT64_MAX;
  LongNameAssembly long_name_;
  std::unordered_set<std::uint64_t> visited_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t entries_parsed_ = 0;
  // The records of the walk whose size was cut, in rising order.
  std::vector<std::uint32_t> cut_records_;
};

}  // namespace qm
