#include "session/scan_session.h"

#include <system_error>

namespace qm {

ScanSession::ScanSession(FrontEnd& front_end_in, std::filesystem::path log_dir, MediumOpener opener)
    : front_end(front_end_in),
      log(std::move(log_dir)),
      store(front_end, flags, &log),
      opener_(std::move(opener)),
      source_(NewSource()) {
  store.SetHooks(&catalogues);
}

std::unique_ptr<SectorSource> ScanSession::NewSource() const { return std::make_unique<SectorSource>(opener_); }

// The old volume reads through the old source, so both go together, and
// with them the results they describe.
void ScanSession::Adopt(std::unique_ptr<SectorSource> source) {
  volume_.reset();
  results_.reset();
  reloaded_ = false;
  source_ = std::move(source);
}

std::unique_ptr<SectorSource> ScanSession::OpenSource(const std::string& path, const ScanSettings& settings,
                                                     FrontEnd& asker, ScanOpening& opening) const {
  std::unique_ptr<SectorSource> source = NewSource();
  opening = OpenSourceForScan(*source, path, settings.override_active ? settings.override_range : std::nullopt, asker);
  if (opening.outcome != OpenOutcome::Opened) return nullptr;
  return source;
}

ScanOpening ScanSession::OpenForScan(const std::string& path, const ScanSettings& settings) {
  ScanOpening opening;
  std::unique_ptr<SectorSource> source = OpenSource(path, settings, front_end, opening);
  if (!source) return opening;
  Adopt(std::move(source));
  settings_ = settings;
  return opening;
}

JobEnd ScanSession::RunScan(JobContext& context, const std::string& label) {
  // Named as the scan compares the folders' paths with it.
  if (!settings_.folder_restriction.empty() && context.log)
    context.log->AppendLogLine(settings_.folder_restriction + " selected for fast scan.\r\n");
  if (settings_.type != ScanType::Fast) return RunDeepScan(context, label, settings_.type);
  bool hand_over = false;
  const JobEnd end = RunFastScan(context, label, hand_over);
  if (!hand_over) return end;
  return RunDeepScan(context, label, ScanType::Advanced);
}

JobEnd ScanSession::RunFastScan(JobContext& context, const std::string& label, bool& hand_over) {
  // The total of bytes found is this scan's alone.
  store.ResetBytesFound();
  FastScan scan(*source_, store, context.flags, context.log, context.front_end, settings_, label,
                catalogues.FiltersEnabled());
  const FastScanOutcome outcome = scan.Run();
  hand_over = outcome == FastScanOutcome::HandOver;
  volume_ = scan.TakeVolume();
  // A volume read without finding anything still gives its (empty) list.
  const bool read = outcome == FastScanOutcome::Completed || scan.VolumeRead();
  if (read && volume_) results_ = HeaderForResults(*source_, *volume_, settings_);
  if (!read) return scan.Cancelled() ? JobEnd::Cancelled : JobEnd::Failed;
  return scan.Cancelled() ? JobEnd::Cancelled : JobEnd::Completed;
}

JobEnd ScanSession::RunDeepScan(JobContext& context, const std::string& label, ScanType type) {
  ScanSettings settings = settings_;
  settings.type = type;
  DeepScan scan(*source_, store, context.flags, context.log, context.front_end, settings, label,
                catalogues.FiltersEnabled());
  const DeepScanOutcome outcome = scan.Run();
  volume_ = scan.TakeVolume();
  results_.reset();
  if (outcome == DeepScanOutcome::Aborted || !volume_) return JobEnd::Failed;
  results_ = HeaderForResults(*source_, *volume_, settings_);
  return scan.Cancelled() ? JobEnd::Cancelled : JobEnd::Completed;
}

Job ScanSession::ScanJob(std::string label) {
  return Job{JobKind::Scan, [this, label = std::move(label)](JobContext& context) { return RunScan(context, label); }};
}

Job ScanSession::OpenJob(std::string path, ScanSettings settings, std::shared_ptr<OpenedSource> opened) {
  return Job{JobKind::Scan, [this, path = std::move(path), settings = std::move(settings),
                             opened = std::move(opened)](JobContext& context) {
               ScanOpening opening;
               std::unique_ptr<SectorSource> source = OpenSource(path, settings, context.front_end, opening);
               opened->outcome = opening.outcome;
               if (!source) return JobEnd::Failed;
               // A cancel while the device was opening keeps the results on show.
               if (context.flags.cancel.load()) return JobEnd::Cancelled;
               opened->source = std::move(source);
               opened->settings = settings;
               return JobEnd::Completed;
             }};
}

bool ScanSession::AdoptOpened(OpenedSource& opened) {
  if (!opened.source || flags.cancel.load()) return false;
  Adopt(std::move(opened.source));
  settings_ = opened.settings;
  return true;
}

bool ScanSession::ReopenFor(const RetainedHeader& header) {
  std::unique_ptr<SectorSource> source = NewSource();
  if (header.override_active) source->SetOverride(SectorRange::From(header.override_start));
  if (OpenScanSource(*source, header.source_path, front_end) != OpenOutcome::Opened) return false;
  source->SetVolumeStart(header.volume_start);
  // Reopening repeats nothing in the log: the reloaded log already tells the scan.
  const VolumeContext context{*source, store, flags, nullptr, {}, nullptr};
  std::unique_ptr<Volume> volume = ReopenVolume(context, VolumeRecordOf(header));
  if (!volume) return false;
  pending_source_ = std::move(source);
  pending_volume_ = std::move(volume);
  return true;
}

RetainedLoad ScanSession::ReloadRetained(const std::filesystem::path& dir, bool ask) {
  const RetainedLoad load = LoadRetainedResults(
      dir, front_end, store, log, [this](const RetainedHeader& header) { return ReopenFor(header); }, ask);
  std::unique_ptr<SectorSource> source = std::move(pending_source_);
  std::unique_ptr<Volume> volume = std::move(pending_volume_);
  if (!load.loaded || !volume) return load;
  Adopt(std::move(source));
  volume_ = std::move(volume);
  results_ = load.header;
  reloaded_ = true;
  // The file keeps the records, not the trees: file them again.
  catalogues.RebuildTypeTree();
  catalogues.RebuildFolderTree(nullptr, flags.cancel);
  return load;
}

std::uint64_t ScanSession::VolumeSectors() const {
  if (!source_) return 0;
  const std::uint64_t count = source_->SectorCount();
  return count > source_->VolumeStart() ? count - source_->VolumeStart() : 0;
}

std::optional<FileDataSource> ScanSession::FileData() const {
  if (!volume_ || !source_->IsOpen()) return std::nullopt;
  return volume_->Data();
}

bool ScanSession::SourceAvailable() {
  if (FileData()) return true;
  front_end.ShowMessage(Message{std::string(kSourceGoneText), std::string(kSourceGoneCaption), Icon::Warning});
  return false;
}

std::optional<Job> ScanSession::RecoveryJobFor(RecoverySetup setup, std::shared_ptr<RecoverySummary> summary) {
  if (!SourceAvailable()) return std::nullopt;
  const std::optional<FileDataSource> data = FileData();
  return Job{JobKind::Recovery, [this, data = *data, setup = std::move(setup), summary](JobContext& context) {
               RecoverySetup run_setup = setup;
               run_setup.on_finishing = context.finishing;
               RecoveryJob job(store, data, context.flags, context.front_end, context.log, run_setup);
               *summary = job.RunRecoveryJob();
               return RecoveryEnd(*summary);
             }};
}

void ScanSession::ClearResults() {
  store.BeginScan(ScanLimits{});
  results_.reset();
}

RetainedHeader HeaderForResults(const SectorSource& source, const Volume& volume, const ScanSettings& settings) {
  const VolumeRecord record = volume.Record();
  RetainedHeader header;
  header.source_identity = source.IsImage() ? kImageIdentity : kDeviceIdentity;
  // Absolute, so that the results can be reloaded from any folder.
  std::error_code error;
  const auto absolute = std::filesystem::absolute(source.Path(), error);
  header.source_path = error ? source.Path() : absolute.string();
  header.file_system = record.file_system;
  header.sectors_per_cluster = record.sectors_per_cluster;
  header.volume_start = record.volume_start;
  // Stored in 32 bits; the sector of cluster 0 may lie before the volume.
  header.fat_data_base = static_cast<std::uint32_t>(record.fat_data_base);
  header.total_clusters = static_cast<std::uint32_t>(record.total_clusters);
  header.reserved_sectors = record.reserved_sectors;
  header.mft_start_cluster = record.mft_start_cluster;
  header.mft_record_size = record.mft_record_size;
  header.deep_scan = record.deep_scan;
  header.fat_usable = record.fat_usable;
  header.override_active = settings.override_active;
  header.override_file_system = static_cast<std::uint8_t>(settings.override_file_system);
  header.override_sectors_per_cluster = settings.override_sectors_per_cluster;
  header.override_start = settings.override_range ? settings.override_range->First() : 0;
  header.override_choice = settings.override_choice;
  return header;
}

VolumeRecord VolumeRecordOf(const RetainedHeader& header) {
  VolumeRecord record;
  record.file_system = header.file_system;
  record.sectors_per_cluster = header.sectors_per_cluster;
  record.volume_start = header.volume_start;
  record.fat_data_base = static_cast<std::int32_t>(header.fat_data_base);
  record.total_clusters = header.total_clusters;
  record.reserved_sectors = header.reserved_sectors;
  record.mft_start_cluster = header.mft_start_cluster;
  record.mft_record_size = header.mft_record_size;
  record.deep_scan = header.deep_scan;
  record.fat_usable = header.fat_usable;
  return record;
}

JobEnd RecoveryEnd(const RecoverySummary& summary) {
  if (summary.cancelled) return JobEnd::Cancelled;
  if (!summary.checks_passed) return JobEnd::Failed;
  const bool whole = summary.failed == 0 && summary.skipped == 0 && summary.unreadable == 0 && summary.cut == 0;
  return whole ? JobEnd::Completed : JobEnd::Partial;
}

}  // namespace qm
