#pragma once
// The Advanced and Complete scans, for volumes whose file-system structures
// cannot be trusted (damaged, reformatted, repartitioned, boot sector gone).
// The Advanced scan assumes NTFS first: it probes for MFT records, works back
// from the first one to the MFT's own record and reads the whole MFT through
// its runs. Where that finds nothing, or on FAT volumes, the Complete scan
// reads every sector in large chunks and hands each chunk to the signature
// carver and to the directory parser of the guessed file system (FAT
// directory sectors or NTFS records, anywhere on the volume). The cluster
// size and where cluster 0 lies are learned on the way, so that the files
// found can be read back.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/front_end.h"
#include "disk/sector_source.h"
#include "scan/fast_scan.h"
#include "scan/result_store.h"
#include "scan/volume.h"

namespace qm {

class LogSink;
class Carver;
class FatReader;
class NtfsReader;

// What a deep scan learned about the volume; kept with its results, since
// recovery, previews and retained results read the files through it.
struct DeepScanState {
  bool complete = false;  // an Advanced scan that fell back sets it
  std::uint64_t total_sectors = 0;
  FileSystemKind kind = FileSystemKind::None;
  bool fat_usable = false;         // an allocation table was found
  std::uint64_t fat_start = 0;     // its first sector
  std::int64_t mft_location = -1;  // where the sweep starts; -1: none
  bool mft_walked = false;         // an MFT was read through its own runs
  std::uint64_t mft_start_cluster = 0;
  std::uint32_t mft_record_size = 1024;
  std::int64_t sectors_per_cluster = 1;  // -1 while unknown
  std::int64_t cluster0_sector = 0;      // the sector where cluster 0 would begin; 0: unknown
  std::uint64_t root_sector = 0;         // where the fixed root area or a volume label was met
};

// The kind of an allocation table whose first sector this is: FAT32 or
// FAT16 by the width of its entries. Nothing when the sector does not begin
// one (media byte F8, then FF FF and FF or 0F).
std::optional<FileSystemKind> AllocationTableKind(std::span<const std::uint8_t> sector);

// The file system a volume of `total_sectors` would most likely carry.
FileSystemKind KindBySize(std::uint64_t total_sectors);

enum class DeepScanOutcome {
  Completed,  // the volume was searched (with or without files)
  Aborted,    // the first sector could not be read
};

class DeepScan {
 public:
  // Sectors a probe position steps over.
  static constexpr std::uint64_t kProbeStep = 32;
  // Bytes a sweep reads at a time (16 sectors on FAT12 volumes).
  static constexpr std::uint32_t kChunkBytes = 512 * 1024;

  // `source_label` names the source in the log ("... Selected"). The source
  // is open, with the settings' override and its volume start set. The
  // settings' type is Advanced or Complete.
  DeepScan(const SectorSource& source, ResultStore& store, OperationFlags& flags, LogSink* log,
           FrontEnd& front_end, ScanSettings settings, std::string source_label, bool filters_enabled = false);
  ~DeepScan();
  DeepScan(const DeepScan&) = delete;
  DeepScan& operator=(const DeepScan&) = delete;

  DeepScanOutcome Run();

  bool Cancelled() const { return cancelled_; }
  const DeepScanState& State() const { return state_; }
  // The highest sector read so far (the cluster map follows it); the whole
  // volume once the scan ends.
  std::uint64_t HighestSector() const { return highest_sector_.load(); }
  // The volume the files are read back through; nothing after an abort.
  std::unique_ptr<Volume> TakeVolume();

 private:
  void Log(const std::string& line) const;
  // The sweep or probe has read up to `sector` (the cluster map follows it).
  void Reached(std::uint64_t sector);
  void LogStart();
  bool OverrideForcesFat() const;
  bool OverrideForcesKind() const;
  void SearchAllocationTable();
  void ProbeForNtfs();
  bool ProbeRecordAt(std::uint64_t sector, std::span<std::uint8_t> record, const char* fallback_line);
  void FindMft(std::uint64_t sector, std::span<std::uint8_t> first_record);
  void WalkMftAt(std::uint64_t sector, std::span<const std::uint8_t> mft_record);
  void Sweep();
  std::uint32_t NextChunk(std::uint64_t& w, std::uint32_t chunk_sectors, bool tail_zero) const;
  void SweepChunk(std::uint64_t first, std::span<std::uint8_t> chunk);
  void ParseNtfsRecords(std::uint64_t first, std::span<std::uint8_t> chunk);
  void LearnClusterSizeFromMft(std::uint64_t sector, std::span<const std::uint8_t> record);
  void ReadChunk(std::uint64_t first, std::span<std::uint8_t> chunk);
  void SettleClusterSize();
  void Analyse();
  void MakeResultVolume();
  void Announce();
  DeepScanOutcome Abort();
  std::string ScanName() const;

  const SectorSource& source_;
  ResultStore& store_;
  OperationFlags& flags_;
  LogSink* log_;
  FrontEnd& front_end_;
  ScanSettings settings_;
  std::string source_label_;
  bool filters_enabled_;
  bool cancelled_ = false;
  std::uint32_t bytes_per_sector_ = 512;
  DeepScanState state_;
  std::atomic<std::uint64_t> highest_sector_{8};
  std::unique_ptr<Carver> carver_;
  // The readers of the MFT walk or the sweep; afterwards they keep the
  // directory tables the paths are rebuilt from.
  std::unique_ptr<FatReader> fat_;
  std::unique_ptr<NtfsReader> ntfs_;
  std::unique_ptr<Volume> volume_;
  // The end of the previous chunk, for an NTFS record that begins in its
  // last sector and goes on into the next chunk.
  std::vector<std::uint8_t> record_tail_;
  std::vector<std::uint8_t> joined_record_;
  // Sectors per cluster the MFT's own record gave during the sweep; 0: not met.
  std::uint32_t mft_sectors_per_cluster_ = 0;
};

}  // namespace qm
