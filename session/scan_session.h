#pragma once
// A scan session: the source being examined, the volume recognised on it,
// the results found there, and everything the workers report to (front end,
// flags, event log). The command-line tool, the desktop program and the
// reload of retained results all scan, reload and recover through it, so a
// source is opened and wired to its readers in one place.
//
// Results never outlive their source: a new source replaces the old one
// only once it has opened, and the old results go with the old source. A
// source that fails to open leaves the previous results and their source
// as they were.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/catalogues.h"
#include "browser/type_associations.h"
#include "common/front_end.h"
#include "common/job.h"
#include "common/operation_flags.h"
#include "disk/device_identity.h"
#include "disk/source_opening.h"
#include "recovery/recovery_job.h"
#include "scan/deep_scan.h"
#include "scan/fast_scan.h"
#include "scan/result_store.h"
#include "scan/volume.h"
#include "session/event_log.h"
#include "session/retained_results.h"
#include "session/scan_opening.h"

namespace qm {

// The message recovery gives when the results' source is no longer open.
inline constexpr std::string_view kSourceGoneText =
    "The drive or image these files were found on is no longer open.\r\n"
    "Scan it again to recover files from it.";
inline constexpr std::string_view kSourceGoneCaption = "Source not available";

// What an open job hands back (see ScanSession::OpenJob).
struct OpenedSource {
  OpenOutcome outcome = OpenOutcome::Abandoned;
  std::unique_ptr<SectorSource> source;
  ScanSettings settings;
};

class ScanSession {
 public:
  // `log_dir` holds the event log's copy.
  ScanSession(FrontEnd& front_end, std::filesystem::path log_dir, MediumOpener opener = OpenFileMedium);
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  FrontEnd& front_end;
  OperationFlags flags;
  EventLog log;
  ResultStore store;
  // Give each record its type and folder as the store takes it.
  MimeTypeAssociations associations;
  Catalogues catalogues{store, associations};

  // What every job of this session reports to.
  JobContext Context() { return JobContext{front_end, flags, &log, front_end.Progress(), {}}; }

  // Opens `path` for a scan with `settings` (override, folder, options):
  // the source's questions are asked, its volume start is found, and on
  // success it replaces the previous source and the previous results are
  // dropped. On any other outcome nothing changes.
  ScanOpening OpenForScan(const std::string& path, const ScanSettings& settings);
  // The scan of the type the settings chose, of the source OpenForScan
  // opened or AdoptOpened took; `label` names it in the log, and so does
  // the folder the scan is limited to. A Fast scan that finds no usable
  // file system hands over to the Advanced scan. Completed when the volume
  // was read or searched (with or without files).
  Job ScanJob(std::string label);
  // The opening of OpenForScan as a job of its own, so that a slow or
  // failing device keeps only the worker waiting: the source is opened and
  // its volume start found on the job's thread, into `opened`, and nothing
  // of the session changes there. Completed when it opened; Cancelled when
  // the user cancelled meanwhile (the source is dropped); Failed when it did
  // not open, and `opened->outcome` then says what the user asked for
  // instead (expanding a compressed image, imaging a drive). Once the job
  // has ended, AdoptOpened takes the source on the main thread, where the
  // views read the source and the results.
  Job OpenJob(std::string path, ScanSettings settings, std::shared_ptr<OpenedSource> opened);
  // The source an open job opened replaces the previous one, whose results
  // go with it. False, and nothing changes, when it holds none or a cancel
  // came since it opened: the results on show stay.
  bool AdoptOpened(OpenedSource& opened);

  // Loads the retained results kept in `dir` and reopens their source; asks
  // first unless `ask` is false. Nothing changes unless both work.
  RetainedLoad ReloadRetained(const std::filesystem::path& dir, bool ask);

  // True when the results' files can be read; otherwise says so (the
  // source is gone) and returns false.
  bool SourceAvailable();
  // A recovery of the checked files into `setup.recovery_path`, its
  // summary written to `summary` when it ends. Nothing (after a message
  // saying so) when the results' source is gone.
  std::optional<Job> RecoveryJobFor(RecoverySetup setup, std::shared_ptr<RecoverySummary> summary);

  // Forgets the results (the store is emptied); the source stays open.
  void ClearResults();

  // The header that describes the results on show; nothing without results.
  const std::optional<RetainedHeader>& Results() const { return results_; }
  bool Reloaded() const { return reloaded_; }
  // Where the results' files are read from; nothing when their source is gone.
  std::optional<FileDataSource> FileData() const;
  // 0 while no volume is known.
  std::uint32_t SectorsPerCluster() const { return volume_ ? volume_->SectorsPerCluster() : 0; }
  // The sectors of the volume the results lie on (from its start to the
  // source's end); 0 without a source.
  std::uint64_t VolumeSectors() const;
  ScannedSource Scanned() const { return ScannedSource{source_->Path(), source_->IsImage()}; }

  // How this session opens media (tests give one that reads memory).
  const MediumOpener& Opener() const { return opener_; }

 private:
  std::unique_ptr<SectorSource> NewSource() const;
  // A source opened for a scan with `settings`, its volume start found;
  // null (with `opening` telling why) when it did not open.
  std::unique_ptr<SectorSource> OpenSource(const std::string& path, const ScanSettings& settings,
                                           FrontEnd& asker, ScanOpening& opening) const;
  void Adopt(std::unique_ptr<SectorSource> source);
  JobEnd RunScan(JobContext& context, const std::string& label);
  JobEnd RunFastScan(JobContext& context, const std::string& label, bool& hand_over);
  JobEnd RunDeepScan(JobContext& context, const std::string& label, ScanType type);
  bool ReopenFor(const RetainedHeader& header);

  MediumOpener opener_;
  std::unique_ptr<SectorSource> source_;
  std::unique_ptr<Volume> volume_;
  ScanSettings settings_;
  std::optional<RetainedHeader> results_;
  bool reloaded_ = false;
  // A source and volume reopened for retained results that are still loading.
  std::unique_ptr<SectorSource> pending_source_;
  std::unique_ptr<Volume> pending_volume_;
};

// The header for results found on `volume` of `source` with `settings`.
RetainedHeader HeaderForResults(const SectorSource& source, const Volume& volume, const ScanSettings& settings);
// The volume a header describes.
VolumeRecord VolumeRecordOf(const RetainedHeader& header);
// How a job ended, by a recovery's summary.
JobEnd RecoveryEnd(const RecoverySummary& summary);

}  // namespace qm
