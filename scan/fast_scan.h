#pragma once
// The Fast scan: reads the volume's boot sector, recognises FAT12, FAT16,
// FAT32 or NTFS, lets the matching reader walk the file system's own
// structures, grades the files and checks them for overlaps.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/front_end.h"
#include "disk/sector_source.h"
#include "scan/result_store.h"
#include "scan/scan_settings.h"
#include "scan/volume.h"

namespace qm {

class LogSink;

enum class FastScanOutcome {
  Completed,  // the file system was read (with or without files)
  HandOver,   // no usable structures: the deep scans should take over
  Stopped,    // no usable structures and the user cancelled
};

class FastScan {
 public:
  // `source_label` names the source in the log ("... Selected"). The source
  // is open, with the settings' override and its volume start set.
  FastScan(const SectorSource& source, ResultStore& store, OperationFlags& flags, LogSink* log,
           FrontEnd& front_end, ScanSettings settings, std::string source_label,
           bool filters_enabled = false);

  FastScanOutcome Run();

  bool Cancelled() const { return cancelled_; }
  // The file system's structures were read (even when they held no files).
  bool VolumeRead() const { return volume_read_; }
  // The volume that was walked, for recovery and previews; nothing when
  // none was recognised.
  std::unique_ptr<Volume> TakeVolume() { return std::move(volume_); }
  std::uint32_t SectorsPerCluster() const { return volume_ ? volume_->SectorsPerCluster() : 0; }

 private:
  void LogStart();
  FileSystemKind Recognise(std::span<const std::uint8_t> boot, bool& from_override) const;
  VolumeOpening Open(std::span<const std::uint8_t> boot);
  FastScanOutcome ScanFat(std::span<const std::uint8_t> boot, bool from_override);
  FastScanOutcome ScanNtfs(std::span<const std::uint8_t> boot, bool from_override);
  FastScanOutcome Damaged();
  FastScanOutcome NoBootSector(bool read_in_full);
  FastScanOutcome HandOverOrStop(const char* cancelled_message);
  FastScanOutcome Complete(bool closing_messages);
  void Log(const std::string& line) const;

  const SectorSource& source_;
  ResultStore& store_;
  OperationFlags& flags_;
  LogSink* log_;
  FrontEnd& front_end_;
  ScanSettings settings_;
  std::string source_label_;
  bool filters_enabled_;
  FileSystemKind kind_ = FileSystemKind::None;
  bool cancelled_ = false;
  bool volume_read_ = false;
  std::uint32_t bytes_per_sector_ = 512;
  std::uint64_t total_sectors_ = 0;
  std::unique_ptr<Volume> volume_;
};

}  // namespace qm
