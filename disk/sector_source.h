#pragma once
// The one read path to the medium being examined. Every reader addresses
// sectors relative to the start of the scanned volume; the sector source adds
// the volume start found at scan start and the manual override's start, and
// turns the result into a byte offset on the medium. Sources are opened
// read-only and only ever read; writing an image has a sink of its own.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/sector_range.h"
#include "disk/medium.h"

namespace qm {

enum class SourceKind { None, Image, Device };

// What a read makes of the part of a request beyond the end of the medium.
enum class PastEnd {
  Zeros,       // scans: nothing but zero sectors lie there, and they count as read
  // Copies of data (recovery, imaging): those sectors are missing, and so
  // are the sectors of a medium that has become shorter since it was opened.
  Unreadable,
};

// What opening a source found. The front end's questions and messages for
// each are asked one layer up (disk/source_opening.h).
enum class OpenStatus {
  Opened,
  Unopenable,        // the system refused the file or device (LastOsError says why)
  EmptyImage,
  CompressedImage,   // to be expanded before it can be scanned
  NotReady,          // no medium, a missing or busy device
  AccessDenied,
  TooShort,          // the device ended before its first sectors
  Unreadable,        // its first sectors could not be read
};

// A sector size a drive or an image's trailer reports, made usable: none,
// one below 512 (no drive has had smaller sectors) or one above
// SectorSource::kMaxSectorSize counts as 512.
std::uint32_t UsableSectorSize(std::optional<std::uint32_t> reported);

// The last-sector figure of a block device: the partition length in sectors,
// rounded down to an even count, minus 1; failing that the legacy geometry
// product minus 1 (only when the sector size query worked); else 0. A missing
// or zero sector size counts as 512.
std::uint64_t DeviceLastSector(std::optional<std::uint32_t> sector_size,
                               std::optional<std::uint64_t> partition_length,
                               std::optional<std::uint64_t> geometry_sectors);

class SectorSource {
 public:
  static constexpr std::uint32_t kDefaultSectorSize = 512;
  // Boot sectors are looked for in the first 2049 sectors of the source.
  static constexpr std::uint64_t kLastVolumeStartCandidate = 2048;
  // A sector size a drive or an image reports is untrusted; larger values
  // are ignored so that no caller sizes a buffer from garbage.
  static constexpr std::uint32_t kMaxSectorSize = 65536;

  explicit SectorSource(MediumOpener opener = OpenFileMedium);

  // A block device is opened as a drive, anything else as an image. The
  // sector size is decided here, once: an image's recorded size (its
  // trailer), a drive's logical sector size. Opening closes the previous
  // medium whatever the outcome.
  OpenStatus Open(const std::string& path);
  OpenStatus OpenImage(const std::string& path);
  // A drive counts as opened when its first 16 sectors of 512 bytes read.
  OpenStatus OpenDevice(const std::string& path);
  // Opens a source to be copied sector by sector (an image of a drive): a
  // drive counts as opened as soon as the system opens it, because a
  // failing drive whose first sectors cannot be read is the one most in
  // need of a copy. Its unreadable sectors are the copier's business.
  OpenStatus OpenToCopy(const std::string& path);
  void Close();

  // Reads `count` sectors at a volume-relative sector into the buffer and
  // returns the bytes placed (0 on failure). `past_end` says what becomes of
  // the part of a request beyond the end of the medium: zeros that count as
  // read (the whole request is placed), or missing sectors (only the whole
  // sectors before the end are placed, and counted).
  std::size_t ReadSectors(std::uint64_t sector, std::uint32_t count, std::span<std::uint8_t> buffer,
                          std::uint32_t bytes_per_sector, PastEnd past_end = PastEnd::Zeros) const;

  // The first volume-relative sector at or after `sector` that may hold
  // data (sparse image files have holes that read as zeros); `limit` when
  // only holes lie before it.
  std::uint64_t NextDataSector(std::uint64_t sector, std::uint64_t limit) const;
  // The sectors will be read soon: the medium may start reading them now.
  void WillRead(std::uint64_t sector, std::uint32_t count) const;

  std::uint32_t BytesPerSector() const { return bytes_per_sector_; }
  // The total-sectors figure the scans use: whole sectors of an image, the
  // last sector of a device; shortened by the override unless ignored.
  std::uint64_t LastSector(bool ignore_override) const;
  // Every whole sector of the medium, from sector 0: what a copy of the
  // whole drive or image holds. Unaffected by the volume start and the override.
  std::uint64_t SectorCount() const;
  // Looks for the first boot sector in sectors 0..2048 and makes it the
  // volume start; false (volume start 0) when there is none.
  bool FindVolumeStart();
  // Finds the smallest number of 512-byte units that a read of sector 0 must
  // ask for to succeed (1 when no size works). It changes no data, so it may
  // run while others read.
  void ProbeReadGranularity() const;

  // The volume start a scan found earlier (results reloaded from a file).
  void SetVolumeStart(std::uint64_t sector) { volume_start_ = sector; }
  // The manual override: reads are shifted by its first sector and the
  // source ends at its last. Nothing means the whole medium.
  void SetOverride(std::optional<SectorRange> range) { override_ = range; }
  const std::optional<SectorRange>& Override() const { return override_; }

  bool IsOpen() const { return medium_ != nullptr; }
  bool IsImage() const { return kind_ == SourceKind::Image; }
  SourceKind Kind() const { return kind_; }
  const std::string& Path() const { return path_; }
  std::uint64_t VolumeStart() const { return volume_start_; }
  int ReadGranularity() const { return read_granularity_; }
  // The reason the last opening failed, as the system words it.
  const std::string& LastOsError() const { return last_os_error_; }
  // How the last opening failed; Opened while none has failed since the
  // source was last opened or closed.
  OpenStatus LastFailure() const { return last_failure_; }

 private:
  struct SectorRead {
    std::size_t requested = 0;  // 0 when the request itself was unusable
    std::size_t bytes = 0;
    int error = 0;
    bool past_end = false;  // stopped at (or started beyond) the end of the medium
  };

  OpenStatus OpenDevice(const std::string& path, bool check_first_sectors);
  SectorRead ReadRaw(std::uint64_t sector, std::uint32_t count, std::span<std::uint8_t> buffer,
                     std::uint32_t bytes_per_sector) const;
  std::uint64_t OverrideStart() const { return override_ ? override_->First() : 0; }
  std::uint64_t ApplyOverride(std::uint64_t last_sector) const;
  std::optional<std::uint64_t> FirstBootSector(std::uint64_t limit) const;
  void Install(std::unique_ptr<Medium> medium, SourceKind kind, const std::string& path,
               std::uint32_t bytes_per_sector);
  OpenStatus Fail(OpenStatus status, int error);

  MediumOpener opener_;
  std::unique_ptr<Medium> medium_;
  SourceKind kind_ = SourceKind::None;
  std::string path_;
  std::uint32_t bytes_per_sector_ = kDefaultSectorSize;
  std::uint64_t volume_start_ = 0;
  std::optional<SectorRange> override_;
  mutable std::atomic<int> read_granularity_{1};
  std::string last_os_error_;
  OpenStatus last_failure_ = OpenStatus::Opened;
};

// Reads `count` sectors like ReadSectors, but a read that fails is tried
// again `step` sectors at a time, so a bad sector costs only the piece that
// holds it: each piece that still fails becomes zeros and is reported to
// `unreadable` (its first sector and its sector count), and so do the
// sectors past the end with PastEnd::Unreadable. False when any sector was
// lost.
bool ReadSectorsSalvaging(const SectorSource& source, std::uint64_t sector, std::uint32_t count,
                          std::span<std::uint8_t> buffer, std::uint32_t bytes_per_sector, std::uint32_t step,
                          const std::function<void(std::uint64_t first, std::uint32_t sectors)>& unreadable,
                          PastEnd past_end = PastEnd::Zeros);

}  // namespace qm
