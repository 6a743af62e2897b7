#pragma once
// A recognised file system on a sector source: its kind and layout, the
// reader that walks it, and where its files' bytes come from. A volume is
// made either from the boot sector a scan reads (OpenVolume) or from what
// retained results recorded about it (ReopenVolume); both give the same
// object, so recovery and previews never care which.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/log_sink.h"
#include "common/operation_flags.h"
#include "common/progress_state.h"
#include "disk/sector_source.h"
#include "scan/fat_reader.h"
#include "scan/file_data.h"
#include "scan/ntfs_reader.h"
#include "scan/result_store.h"

namespace qm {

// What is kept about a volume so that it can be reopened later without
// reading its boot sector again.
struct VolumeRecord {
  FileSystemKind file_system = FileSystemKind::None;
  std::uint32_t sectors_per_cluster = 0;
  std::uint64_t volume_start = 0;
  // FAT: the sector where cluster 0 would begin (it may lie before the volume).
  std::int64_t fat_data_base = 0;
  std::uint64_t total_clusters = 0;
  std::uint32_t reserved_sectors = 0;
  // NTFS: where the master file table starts and its record size.
  std::uint64_t mft_start_cluster = 0;
  std::uint32_t mft_record_size = 0;
  // How a deep scan found the files: it decides how FAT clusters are followed.
  bool deep_scan = false;
  bool fat_usable = false;
};

// What a volume's reader reports to and writes into.
struct VolumeContext {
  const SectorSource& source;
  ResultStore& store;
  OperationFlags& flags;
  LogSink* log = nullptr;
  // The folder a scan is limited to (empty: the whole volume).
  std::string folder_restriction;
  ProgressState* progress = nullptr;
};

class Volume {
 public:
  Volume(std::unique_ptr<FatReader> fat, ClusterFollow follow);
  // `deep`: the files were found by a deep scan.
  explicit Volume(std::unique_ptr<NtfsReader> ntfs, bool deep = false);

  FileSystemKind Kind() const;
  std::uint32_t BytesPerSector() const;
  std::uint32_t SectorsPerCluster() const;
  // Reads the file system's own structures into the store and grades what
  // it found.
  void Walk();
  // Where the files' bytes are read from. Valid while the volume and its
  // source live.
  FileDataSource Data() const;
  VolumeRecord Record() const;

  const FatReader* Fat() const { return fat_.get(); }

 private:
  const SectorSource& Source() const;

  std::unique_ptr<FatReader> fat_;
  ClusterFollow follow_ = ClusterFollow::FreeRunOrChain;
  std::unique_ptr<NtfsReader> ntfs_;
  bool ntfs_deep_ = false;
};

enum class VolumeFailure {
  None,
  DamagedLayout,  // the boot sector's figures cannot describe a volume
  NoMftLayout,    // NTFS: the master file table's own record is unusable
};

struct VolumeOpening {
  std::unique_ptr<Volume> volume;
  VolumeFailure failure = VolumeFailure::None;
};

// Makes the volume of `kind` from its boot sector; a sectors-per-cluster
// override above 0 replaces the boot sector's value.
VolumeOpening OpenVolume(const VolumeContext& context, FileSystemKind kind,
                         std::span<const std::uint8_t> boot, std::uint32_t override_sectors_per_cluster);

// Makes the volume a record describes on a source opened as the scan saw it
// (the same volume start and override). Nothing when the record cannot
// describe one (no file system, or clusters of no size or beyond any file
// system's); an MFT record size NTFS does not use counts as 1024.
std::unique_ptr<Volume> ReopenVolume(const VolumeContext& context, const VolumeRecord& record);

}  // namespace qm
