/*
 * Runs one scan from boot sector to closing message and tells the caller whether deeper scans
 * should follow. Run reads sector 0, settles the file system kind, and passes the boot bytes to
 * the FAT or NTFS branch, which opens a volume, walks it into the shared result store and ends in
 * Complete. Failures before the walk mostly go through HandOverOrStop, where the shared cancel
 * flag decides between handing over and stopping. The opened volume stays in volume_, which
 * supplies the cluster size for the overlap check and can be taken by the caller afterwards.
 */
#include "scan/fast_scan.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "common/log_sink.h"
#include "common/progress.h"
#include "common/text.h"
#include "disk/boot_sector_kind.h"
#include "scan/overlaps.h"
#include "scan/scan_log.h"

namespace qm {
namespace {

constexpr char kSearchingCaption[] = "Searching for files - Fast Scan";
constexpr char kNoFilesLine[] = "Scan has completed but no files were found\r\n";
constexpr char kInsufficientCaption[] = "Insufficient file system data";
// Media this small without a label are floppies, and floppies are FAT12.
constexpr std::uint64_t kLargestUnlabelledFloppy = 4999;

}  // namespace

FastScan::FastScan(const SectorSource& source, ResultStore& store, OperationFlags& flags, LogSink* log,
                   FrontEnd& front_end, ScanSettings settings, std::string source_label,
                   bool filters_enabled)
    : source_(source),
      store_(store),
      flags_(flags),
      log_(log),
      front_end_(front_end),
      settings_(std::move(settings)),
      source_label_(std::move(source_label)),
      filters_enabled_(filters_enabled) {
  // A restriction of fewer than two characters counts as none. The FAT reader matches it as a path
  // prefix, so a lone letter would admit each folder starting with it, while an empty one admits
  // all.
  if (CountCharsUpTo(settings_.folder_restriction, 2) < 2) settings_.folder_restriction.clear();
}

void FastScan::Log(const std::string& line) const {
  if (log_ != nullptr) log_->AppendLogLine(line);
}

void FastScan::LogStart() {
  Log(source_label_ + " Selected\r\n");
  if (filters_enabled_) Log("Filters Enabled\r\n");
  Log("Fast scan started\r\n");
  LogOverrides(log_, settings_, source_);
}

// An active override with kind None still leaves the choice to the boot sector; from_override then
// stays false, so the log does not credit the user's setting.
FileSystemKind FastScan::Recognise(std::span<const std::uint8_t> boot, bool& from_override) const {
  from_override = settings_.override_active && settings_.override_file_system != FileSystemKind::None;
  if (from_override) return settings_.override_file_system;
  return NamedFileSystem(boot);
}

VolumeOpening FastScan::Open(std::span<const std::uint8_t> boot) {
  // 0 means no override: the boot sector's own cluster size is used.
  const std::uint32_t override_spc =
      settings_.override_active ? settings_.override_sectors_per_cluster : 0;
  const VolumeContext context{source_, store_, flags_, log_, settings_.folder_restriction,
                              &front_end_.Progress()};
  return OpenVolume(context, kind_, boot, override_spc);
}

FastScanOutcome FastScan::Run() {
  LogStart();
  total_sectors_ = source_.LastSector(false);
  bytes_per_sector_ = source_.BytesPerSector();
  store_.BeginScan(ScanLimits{total_sectors_, bytes_per_sector_,
                              (settings_.progress_options & kOptionSkipZeroLength) != 0});
  front_end_.SetFilesFound(FilesFoundText(0));

  std::vector<std::uint8_t> boot(bytes_per_sector_);
  const std::size_t read = source_.ReadSectors(0, 1, boot, bytes_per_sector_);
  Log(FormatLine("Bytes per sector %llu\r\n", bytes_per_sector_));
  // The read must cover a whole granule: a granularity of 8 needs 8 * 512 = 4096 bytes. The second
  // test matters for a granularity of 0, where the first would accept an empty read.
  const bool read_in_full =
      read >= static_cast<std::size_t>(source_.ReadGranularity()) * 512 && read >= 512;
  // A short read is ruled out first, so the frame test sees only a buffer that was filled.
  if (!read_in_full || !HasBootSectorFrame(boot)) return NoBootSector(read_in_full);

  bool from_override = false;
  kind_ = Recognise(boot, from_override);
  if (kind_ == FileSystemKind::None) {
    // A 1.44 MB floppy has 2880 sectors, so it falls through and is tried as FAT12; from 5000 on,
    // an unrecognised volume goes to the deep scans.
    if (total_sectors_ > kLargestUnlabelledFloppy) {
      Log(kNoFilesLine);
      if (!flags_.cancel.load()) return HandOverOrStop(nullptr);
      Log("Scan aborted - insufficient file system data\r\n");
      return FastScanOutcome::Stopped;
    }
    kind_ = FileSystemKind::Fat12;
  }
  return kind_ == FileSystemKind::Ntfs ? ScanNtfs(boot, from_override) : ScanFat(boot, from_override);
}

FastScanOutcome FastScan::ScanFat(std::span<const std::uint8_t> boot, bool from_override) {
  front_end_.SetStatus(FileSystemStatus(kind_));
  Log(FileSystemLine(kind_, from_override));
  VolumeOpening opening = Open(boot);
  if (!opening.volume) return Damaged();
  volume_ = std::move(opening.volume);
  if (kind_ != FileSystemKind::Fat32) {
    Log(FormatLine("Total clusters %llu\r\n", volume_->Fat()->Layout().total_clusters));
    Log(FormatLine("Sectors per cluster %llu\r\n", volume_->SectorsPerCluster()));
  }
  StartProgress(front_end_.Progress(), Operation::Scan, kSearchingCaption, std::time(nullptr), -1,
                settings_.progress_options);
  // A cancel during the walk is not handled here: Complete finds it in the flag and keeps the
  // files found so far.
  volume_->Walk();
  return Complete(true);
}

FastScanOutcome FastScan::ScanNtfs(std::span<const std::uint8_t> boot, bool from_override) {
  Log(FileSystemLine(FileSystemKind::Ntfs, from_override));
  front_end_.SetStatus(FileSystemStatus(FileSystemKind::Ntfs));
  VolumeOpening opening = Open(boot);
  if (opening.failure == VolumeFailure::DamagedLayout) return Damaged();
  if (opening.failure == VolumeFailure::NoMftLayout) {
    front_end_.SetStatus(source_label_);
    Log("Scan aborted - insufficient data to determine NTFS file system layout\r\n");
    if (!flags_.cancel.load()) return HandOverOrStop(nullptr);
    front_end_.ShowMessage(Message{
        "Insufficent information to determine the NTFS file system layout. The disk could "
        "possibly have a corrupted file table or not be an NTFS file system. Try using an "
        "Advanced scan or manually overriding the file system.",
        kInsufficientCaption, Icon::Warning});
    // Called for its clean-up: it records and clears the cancel and ends the progress. false
    // leaves volume_read_ unset, and its Completed result is dropped in favour of Stopped.
    Complete(false);
    return FastScanOutcome::Stopped;
  }
  volume_ = std::move(opening.volume);
  StartProgress(front_end_.Progress(), Operation::Scan, kSearchingCaption, std::time(nullptr), 0,
                settings_.progress_options);
  volume_->Walk();
  return Complete(true);
}

FastScanOutcome FastScan::Damaged() {
  front_end_.SetStatus(source_label_);
  Log("Scan aborted - a damaged file system was detected\r\n");
  // The text is shown only if the user has cancelled; otherwise the scan hands over without a
  // message box.
  return HandOverOrStop(settings_.override_active
                            ? "Unknown file system found!  Cannot proceed with data\r\nrecovery. "
                              "Modify or remove the manual override settings."
                            : "Unknown file system found!\r\nCannot proceed with undelete");
}

FastScanOutcome FastScan::NoBootSector(bool read_in_full) {
  front_end_.SetStatus(source_label_);
  Log("Scan aborted - the disks boot sector not detected\r\n");
  if (!flags_.cancel.load()) return HandOverOrStop(nullptr);
  const FastScanOutcome outcome = HandOverOrStop(
      settings_.override_active
          ? "Unable to locate boot sector! Select an Advanced or\r\nComplete scan type or modify "
            "the manual override settings."
          : "Unable to locate the boot sector! Cannot proceed with recovery.");
  if (!read_in_full) Log("Scan aborted - insufficient file system data\r\n");
  return outcome;
}

// Where the file system's own structures cannot be used, the deep scans
// search the whole volume instead, unless the user has cancelled.
FastScanOutcome FastScan::HandOverOrStop(const char* cancelled_message) {
  front_end_.Progress().active = false;
  // The flag is only read here. On this path it stays set for the caller, unlike in Complete,
  // which clears it.
  if (flags_.cancel.load()) {
    if (cancelled_message != nullptr)
      front_end_.ShowMessage(Message{cancelled_message, kInsufficientCaption, Icon::Warning});
    return FastScanOutcome::Stopped;
  }
  Log("Attempting Advanced Scan\r\n");
  return FastScanOutcome::HandOver;
}

FastScanOutcome FastScan::Complete(bool closing_messages) {
  volume_read_ = closing_messages;
  // The cancel is saved before the flag is cleared, since CheckOverlaps is given the same flags: a
  // cancel that ended the walk must not also end the check of the files already found. Cancelled()
  // reports this saved value.
  cancelled_ = flags_.cancel.load();
  flags_.cancel = false;
  const std::uint32_t count = store_.Count();
  // The walk has added its last file: the window shows them all before it says so.
  store_.AnnounceCounts();
  if (count > 0) {
    if (!CheckOverlaps(store_, SectorsPerCluster(), false, &front_end_.Progress(), flags_))
      Log(kOverlapsNotCheckedLine);
  }
  // Room for the longest line below: with two ten-digit counts the filtered line takes 67
  // characters and its terminator.
  char text[96];
  std::snprintf(text, sizeof text, "Files Scanned: %u", count);
  front_end_.SetStatus(text);
  if (cancelled_) Log("Scan cancelled by user\r\n");
  front_end_.Progress().active = false;
  if (closing_messages) {
    if (count == 0) {
      Log(kNoFilesLine);
      // A volume that was read but held no files is also handed over, with volume_read_ already
      // true. After a cancel the outcome is Completed instead, and only Cancelled() tells the
      // difference.
      if (!cancelled_) return HandOverOrStop(nullptr);
    } else {
      const std::uint32_t shown = store_.FilesShown();
      const char* files = count == 1 ? "File" : "Files";
      // The number in brackets is what the filters leave on show, not what they hide: 12 files
      // with 5 shown gives "12 Files found (5 Filtered)".
      if (filters_enabled_) {
        std::snprintf(text, sizeof text, "Scan has completed - %u %s found (%u Filtered)\r\n", count,
                      files, shown);
      } else {
        std::snprintf(text, sizeof text, "Scan has completed - %u %s found\r\n", count, files);
      }
      Log(text);
      Log(FormatSize(static_cast<double>(store_.BytesFound())) + " of data found\r\n");
      front_end_.ShowMessage(
          filters_enabled_ && shown == 0
              ? Message{"No filtered file types found. Remove filters to view ALL scanned files.",
                        "Scan for files complete", Icon::Information}
              : Message{"You may now select the files you wish to recover.",
                        "Scan for files complete", Icon::Information});
    }
  }
  return FastScanOutcome::Completed;
}

}  // namespace qm
