#pragma once
// Turns MFT file records into found-file records. The Fast scan locates the
// MFT from the boot sector and reads it through its own runs; the deep scans
// hand over records found anywhere and collect votes for the cluster size.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/progress_state.h"
#include "disk/sector_source.h"
#include "scan/directory_queue.h"
#include "scan/ntfs_runs.h"
#include "scan/result_store.h"

namespace qm {

class LogSink;

struct NtfsLayout {
  std::uint32_t bytes_per_sector = 512;
  std::uint32_t sectors_per_cluster = 0;
  std::uint64_t total_sectors = 0;
  std::uint64_t mft_start_cluster = 0;
  std::uint32_t clusters_per_mft_record = 0;  // raw boot-sector byte
  std::uint32_t clusters_per_index_block = 0;  // raw boot-sector byte
  std::uint32_t mft_record_size = 1024;
  std::vector<DataRun> mft_runs;
  std::vector<DataRun> bitmap_runs;
  std::uint64_t mft_size = 0;  // bytes
  // Records a deep scan found anywhere on the volume: record n was found at
  // byte n x record size from the first sector, or one sector later (a
  // record at an odd sector when records are larger than sectors).
  bool records_by_sector = false;
};

// The layout values the boot sector gives; the MFT's own record refines them.
std::optional<NtfsLayout> ReadNtfsBootSector(std::span<const std::uint8_t> boot_sector,
                                             std::uint32_t bytes_per_sector,
                                             std::uint32_t override_sectors_per_cluster = 0);

// The data of one file record's unnamed stream.
struct NtfsFileData {
  bool resident = false;
  std::vector<std::uint8_t> content;  // resident data
  std::vector<DataRun> runs;          // non-resident data
  std::uint64_t size = 0;             // non-resident: the real size in bytes
};

struct NtfsReaderOptions {
  // Minutes to subtract from the UTC times of $STANDARD_INFORMATION to get
  // local time (UTC minus local); nothing: the local zone's at construction.
  std::optional<std::int64_t> bias_minutes;
  std::string folder_restriction;  // as for FAT: a prefix of the folder path, any case
  ProgressState* progress = nullptr;  // MFT scan progress, when someone shows it
};

class NtfsReader {
 public:
  NtfsReader(const SectorSource& source, NtfsLayout layout, ResultStore& store, OperationFlags& flags,
             LogSink* log, NtfsReaderOptions options = {});

  // Finds the MFT's runs, record size and the volume bitmap's runs from
  // records 0 and 6. False when the MFT cannot be found.
  bool LoadMftLayout();
  // Every MFT record in order. The Fast scan logs the layout first and
  // records deleted files with their paths; `deep` (the MFT an Advanced
  // scan found) records every file, its folder left to the directory table.
  void MftScan(bool deep = false);
  // Parses one record (fixing it up in place). False when it is not usable.
  bool ParseFileRecord(std::span<std::uint8_t> record, std::uint64_t record_number, bool deep);
  // The folder path "\dir1\dir2\" of the folder record and its parents up
  // to the root, cut as FolderPath does where it is too long or does not
  // reach the root; empty when the record is the root or no folder.
  std::string ResolveNtfsPath(std::uint64_t record_number);

  const NtfsLayout& Layout() const { return layout_; }
  const SectorSource& Source() const { return source_; }
  DirectoryQueue& Directories() { return directories_; }
  // Deep mode's votes for the cluster size, by log2 of sectors per cluster.
  const std::array<std::uint64_t, 16>& ClusterSizeVotes() const { return votes_; }
  void ResetVotes() { votes_.fill(0); }
  std::uint64_t RecordsParsed() const { return records_parsed_; }

  // Where the data of the file in a record lies: its first $DATA attribute's
  // resident content, or its runs and size. Nothing when the record cannot
  // be read or has no usable data attribute.
  std::optional<NtfsFileData> LocateFileData(std::uint64_t record_number) const;

 private:
  struct FolderName {
    bool usable = false;
    std::string name;
    std::uint64_t parent = 0;
  };
  // A stretch of MFT records that could not be read, and their sectors.
  struct UnreadableRecords {
    std::uint64_t first_record, last_record;
    std::uint64_t first_sector, last_sector;
  };
  // A folder's path as ResolveNtfsPath gives it, with whether it lies in a
  // recycle bin. Files of one folder follow each other in the MFT, so the
  // last folder asked for is kept.
  struct ParentFolder {
    bool known = false;
    std::uint64_t record = 0;
    std::string path;
    bool in_recycle_bin = false;
  };
  const FolderName& ReadFolderName(std::uint64_t record_number);
  const ParentFolder& ResolveParent(std::uint64_t record_number);
  // The volume sector that holds a byte of the MFT; nothing beyond its runs.
  std::optional<std::uint64_t> MftSector(std::uint64_t offset) const;
  void LogUnreadable(const UnreadableRecords& records) const;
  bool ReadRecord(std::uint64_t record_number, std::vector<std::uint8_t>& out) const;
  void VoteForClusterSize(std::uint64_t size, std::span<const std::uint8_t> run_list);
  void LogLayout() const;
  // Every byte of the volume; no bound when its size is not known.
  std::uint64_t VolumeBytes() const;

  const SectorSource& source_;
  NtfsLayout layout_;
  ResultStore& store_;
  OperationFlags& flags_;
  LogSink* log_;
  NtfsReaderOptions options_;
  std::int64_t bias_ticks_ = 0;
  DirectoryQueue directories_;
  std::array<std::uint64_t, 16> votes_{};
  std::unordered_map<std::uint64_t, FolderName> folder_names_;
  std::vector<std::uint8_t> path_record_;
  // ResolveNtfsPath's folders, nearest first, and their records; kept
  // between calls so that their room is reused.
  std::vector<std::string_view> path_folders_;
  std::vector<std::uint64_t> path_records_;
  ParentFolder last_parent_;
  std::uint64_t records_parsed_ = 0;
};

}  // namespace qm
