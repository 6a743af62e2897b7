#include "scan/deep_scan.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "common/checked_math.h"
#include "common/le_reader.h"
#include "common/log_sink.h"
#include "common/progress.h"
#include "common/text.h"
#include "disk/boot_sector_kind.h"
#include "disk/unreadable_sector_log.h"
#include "scan/carving/carver.h"
#include "scan/fat_directory.h"
#include "scan/fat_reader.h"
#include "scan/ntfs_reader.h"
#include "scan/ntfs_record.h"
#include "scan/ntfs_runs.h"
#include "scan/overlaps.h"
#include "scan/path_verification.h"
#include "scan/scan_log.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

constexpr char kNoFilesLine[] = "Scan has completed but no files were found\r\n";
constexpr char kCompleteCaption[] = "Scan for files complete";
// The allocation table is looked for in the first sectors only.
constexpr std::uint64_t kFatSearchLimit = 10'000;
// The MFT's own record is looked for this many records back from where the
// first record the probe met says it is.
constexpr int kMftSearchSteps = 32;
constexpr int kMaxLayoutAttributes = 60;
// Chunks the disk is asked to read ahead of the sweep.
constexpr std::uint32_t kReadAheadChunks = 4;
// Sectors per cluster tried when learning the cluster size from the MFT.
constexpr std::uint32_t kLargestProbedCluster = 128;

// Four consecutive increments among the words from `first` to `last`: the
// start of a chain of clusters, which tells the width of the entries.
template <typename Word>
bool HasRisingRun(std::span<const std::uint8_t> sector, std::size_t first, std::size_t last) {
  LeReader r(sector);
  int run = 0;
  for (std::size_t i = first + 1; i <= last && r.Has(i * sizeof(Word), sizeof(Word)); ++i) {
    const std::uint64_t previous = sizeof(Word) == 4 ? r.U32((i - 1) * 4) : r.U16((i - 1) * 2);
    const std::uint64_t word = sizeof(Word) == 4 ? r.U32(i * 4) : r.U16(i * 2);
    run = word == previous + 1 ? run + 1 : 0;
    if (run >= 4) return true;
  }
  return false;
}

// Where the UTF-16 name "$MFT" (not "$MFTMirr") appears in a record.
bool NamesMft(std::span<const std::uint8_t> record) {
  for (std::size_t at = 0; at + 9 <= record.size(); ++at) {
    if (record[at] == '$' && record[at + 2] == 'M' && record[at + 4] == 'F' && record[at + 6] == 'T' &&
        record[at + 8] == 0) {
      return true;
    }
  }
  return false;
}

// The MFT's first cluster, from the first run of the first $DATA attribute
// of its own record; 0 when there is none.
std::uint64_t MftStartCluster(std::span<const std::uint8_t> record) {
  LeReader r(record);
  std::uint64_t start = 0;
  WalkAttributes(record, record.size(), kMaxLayoutAttributes, [&](std::uint32_t type, std::size_t offset, std::size_t length) {
    if (type != kAttrData) return true;
    if (r.U8(offset + 8) == 0) return false;  // resident: no runs
    const std::size_t runs = r.U16(offset + 32);
    if (runs >= length) return false;
    const auto decoded = DecodeRuns(record.subspan(offset + runs, length - runs));
    if (decoded && !decoded->empty() && !decoded->front().sparse) start = decoded->front().start_cluster;
    return false;
  });
  return start;
}

bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

std::optional<FileSystemKind> AllocationTableKind(std::span<const std::uint8_t> sector) {
  if (sector.size() < 512 || sector[0] != 0xF8 || sector[1] != 0xFF || sector[2] != 0xFF ||
      (sector[3] != 0xFF && sector[3] != 0x0F)) {
    return std::nullopt;
  }
  if (HasRisingRun<std::uint32_t>(sector, 2, 127)) return FileSystemKind::Fat32;
  if (HasRisingRun<std::uint16_t>(sector, 9, 254)) return FileSystemKind::Fat16;
  if (sector[4] == 0xFF && sector[5] == 0xFF && sector[6] == 0xFF && sector[7] > 0x40 && sector[8] != 0xFF &&
      sector[9] != 0xFF) {
    return FileSystemKind::Fat32;
  }
  if (sector[3] == 0xFF && ((sector[4] == 0x03 && sector[5] == 0x00 && sector[6] == 0x04 && sector[7] == 0x00) ||
                            (sector[4] == 0x00 && sector[5] == 0x00 && sector[6] == 0x00 && sector[7] == 0x00))) {
    return FileSystemKind::Fat16;
  }
  // Entry 1 of a FAT32 table, 0FFFFFFF: a FAT16 table never has 0F in byte 3.
  if (sector[3] == 0x0F && sector[4] == 0xFF && sector[5] == 0xFF && sector[6] == 0xFF && sector[7] == 0x0F)
    return FileSystemKind::Fat32;
  return FileSystemKind::Fat16;
}

FileSystemKind KindBySize(std::uint64_t total_sectors) {
  if (total_sectors > 4'194'304) return FileSystemKind::Fat32;
  if (total_sectors > 32'768) return FileSystemKind::Fat16;
  return FileSystemKind::Fat12;
}

DeepScan::DeepScan(const SectorSource& source, ResultStore& store, OperationFlags& flags, LogSink* log,
                   FrontEnd& front_end, ScanSettings settings, std::string source_label, bool filters_enabled)
    : source_(source),
      store_(store),
      flags_(flags),
      log_(log),
      front_end_(front_end),
      settings_(std::move(settings)),
      source_label_(std::move(source_label)),
      filters_enabled_(filters_enabled) {
  state_.complete = settings_.type == ScanType::Complete;
}

DeepScan::~DeepScan() = default;

std::unique_ptr<Volume> DeepScan::TakeVolume() { return std::move(volume_); }

void DeepScan::Log(const std::string& line) const {
  if (log_ != nullptr) log_->AppendLogLine(line);
}

std::string DeepScan::ScanName() const { return state_.complete ? "Complete Scan" : "Advanced Scan"; }

bool DeepScan::OverrideForcesKind() const {
  return settings_.override_active && settings_.override_file_system != FileSystemKind::None;
}

bool DeepScan::OverrideForcesFat() const {
  return OverrideForcesKind() && settings_.override_file_system != FileSystemKind::Ntfs;
}

void DeepScan::LogStart() {
  Log(source_label_ + " Selected\r\n");
  if (filters_enabled_) Log("Filters Enabled\r\n");
  front_end_.Progress().SetCaption("Analyzing file system - " + ScanName());
  Log(ScanName() + " Started\r\n");
  LogOverrides(log_, settings_, source_);
  Log(FormatLine("Bytes per sector %llu\r\n", bytes_per_sector_));
  Log(FormatLine("Total disk sectors %llu\r\n", source_.LastSector(false)));
}

DeepScanOutcome DeepScan::Run() {
  bytes_per_sector_ = source_.BytesPerSector();
  // The source's sectors are volume-relative already.
  state_.total_sectors = source_.LastSector(false);
  store_.BeginScan(ScanLimits{state_.total_sectors, bytes_per_sector_,
                              (settings_.progress_options & kOptionSkipZeroLength) != 0});
  store_.ResetBytesFound();
  front_end_.SetFilesFound(FilesFoundText(0));
  LogStart();
  state_.kind = FileSystemKind::Fat12;

  std::vector<std::uint8_t> first(bytes_per_sector_);
  if (source_.ReadSectors(0, 1, first, bytes_per_sector_) == 0) return Abort();
  StartProgress(front_end_.Progress(), Operation::Scan, "Analyzing file system - " + ScanName(),
                std::time(nullptr), 0, settings_.progress_options);

  state_.kind = KindBySize(state_.total_sectors);
  if (state_.kind != FileSystemKind::Fat12 && !OverrideForcesKind()) SearchAllocationTable();
  const bool forces_fat = OverrideForcesFat();
  // A Complete scan only learns from the probe that the volume is NTFS;
  // once the allocation-table search has said so, the sweep reads every
  // sector anyway, and a probe finding nothing would read the disk twice.
  const bool known_ntfs = state_.complete && state_.kind == FileSystemKind::Ntfs;
  if (!state_.fat_usable && !forces_fat && !state_.mft_walked && state_.total_sectors > 0 && !known_ntfs)
    ProbeForNtfs();

  state_.cluster0_sector = 0;
  if (!state_.complete && store_.Count() == 0) {
    Log(kNoFilesLine);
    Log("Attempting Complete Scan\r\n");
    state_.complete = true;
  }
  const bool walked_files = state_.mft_walked && state_.mft_location == -1 && !state_.complete && store_.Count() > 0;
  if (!walked_files) Sweep();
  if (state_.sectors_per_cluster == -1) SettleClusterSize();

  cancelled_ = flags_.cancel.load();
  if (cancelled_) {
    front_end_.SetStatus("Cancelling Operation...");
    Log("Scan cancelled by user\r\n");
  } else {
    front_end_.SetStatus("Checking for file overlaps...");
  }
  // The analysis and the announcement run on what was found, cancelled or not.
  flags_.cancel = false;
  Analyse();
  MakeResultVolume();
  Announce();
  return DeepScanOutcome::Completed;
}

DeepScanOutcome DeepScan::Abort() {
  front_end_.SetStatus(source_label_);
  front_end_.ShowMessage(Message{settings_.override_active
                                     ? "Unable to locate boot sector! Select an Advanced or\r\nComplete scan type or "
                                       "modify the manual override settings."
                                     : "Unable to locate the boot sector! Cannot proceed with recovery.",
                                 "Insufficient file system data", Icon::Warning});
  Log("Scan aborted - insufficient file system data\r\n");
  front_end_.Progress().active = false;
  return DeepScanOutcome::Aborted;
}

void DeepScan::SearchAllocationTable() {
  const std::uint64_t limit = std::min(state_.total_sectors / 100, kFatSearchLimit);
  const std::uint32_t s = bytes_per_sector_;
  // Read in large pieces; a sector that cannot be read is searched as zeros.
  const std::uint32_t piece = std::max<std::uint32_t>(kChunkBytes / s, 1);
  std::vector<std::uint8_t> sectors(std::size_t{piece} * s);
  for (std::uint64_t first = 0; first < limit && !flags_.cancel.load(); first += piece) {
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(piece, limit - first));
    ReadSectorsSalvaging(source_, first, count, sectors, s, 1, {});
    for (std::uint32_t j = 0; j < count; ++j) {
      const std::optional<FileSystemKind> kind = AllocationTableKind(std::span(sectors).subspan(std::size_t{j} * s, s));
      if (!kind) continue;
      state_.fat_usable = true;
      state_.fat_start = first + j;
      state_.kind = *kind;
      return;
    }
  }
  state_.kind = FileSystemKind::Ntfs;
}

void DeepScan::ProbeForNtfs() {
  const std::uint32_t s = bytes_per_sector_;
  const std::uint32_t record_size = std::max<std::uint32_t>(1024, s);
  std::vector<std::uint8_t> sectors(4 * std::size_t{s});
  std::vector<std::uint8_t> record(record_size);
  ProgressState& progress = front_end_.Progress();
  progress.percent = 0;
  const std::uint64_t total = state_.total_sectors;
  for (std::uint64_t w = 0; w < total; w += kProbeStep) {
    // The holes of a sparse image hold no record: on to the first position
    // whose sectors may hold data.
    const std::uint64_t data = source_.NextDataSector(w, total);
    if (data >= total) break;
    if (data >= w + 4) w = std::max(w, data - data % kProbeStep);
    if (data >= w + 4) continue;
    Reached(w);
    if (!flags_.WaitWhileHeld(500ms)) return;
    progress.percent = static_cast<double>(w) * 100.0 / static_cast<double>(total);
    if (source_.ReadSectors(w, 4, sectors, s) == 0) continue;
    if (!flags_.WaitWhileHeld(100ms)) return;
    // The record at w, then the one at w + 1 (records of 1024 bytes may
    // start at an odd sector when the MFT does).
    for (std::uint64_t shift = 0; shift < 2; ++shift) {
      const std::size_t at = static_cast<std::size_t>(shift) * s;
      if (at + record_size > sectors.size()) break;
      std::memcpy(record.data(), sectors.data() + at, record_size);
      if (ProbeRecordAt(w + shift, record, shift == 0 ? "Attempting Complete Scan \r\n" : "Attempting Complete Scan\r\n"))
        return;
    }
    if (state_.mft_walked || state_.mft_location != -1) return;
  }
}

// A record passing the checks at `sector` makes the volume NTFS. True when
// the probe should stop.
bool DeepScan::ProbeRecordAt(std::uint64_t sector, std::span<std::uint8_t> record, const char* fallback_line) {
  if (!CheckFileRecord(record)) return false;
  state_.kind = FileSystemKind::Ntfs;
  front_end_.SetStatus(FileSystemStatus(FileSystemKind::Ntfs));
  if (state_.complete) {
    state_.mft_location = 1;
    return true;
  }
  state_.mft_location = -1;
  FindMft(sector, record);
  if (state_.mft_walked) {
    if (store_.Count() > 0) return true;
    Log(kNoFilesLine);
    Log(fallback_line);
    state_.mft_location = 1;
    state_.mft_walked = false;
    state_.complete = true;
    return true;
  }
  return state_.mft_location != -1;
}

void DeepScan::FindMft(std::uint64_t sector, std::span<std::uint8_t> first_record) {
  const std::uint32_t s = bytes_per_sector_;
  const std::uint32_t record_size = std::max<std::uint32_t>(1024, s);
  const std::uint64_t k = record_size / s;
  // The record knows its own number (NTFS 3.1): record 0 lies that many
  // records before it.
  const std::uint64_t own = LeReader(first_record).U32(44);
  if (own * k > sector) return;
  std::uint64_t p = sector - own * k;
  std::vector<std::uint8_t> record(record_size);
  for (int step = 0; step < kMftSearchSteps; ++step) {
    if (source_.ReadSectors(p, static_cast<std::uint32_t>(k), record, s) == 0) return;
    if (CheckFileRecord(record) && NamesMft(record)) {
      WalkMftAt(p, record);
      return;
    }
    if (p < k) return;
    p -= k;
  }
}

// The MFT's own record found at `sector`: learns the cluster size from where
// its first run says the MFT begins, then reads the whole MFT through its
// runs. Where that cannot be done, the sweep starts at `sector`.
void DeepScan::WalkMftAt(std::uint64_t sector, std::span<const std::uint8_t> mft_record) {
  Log(FileSystemLine(FileSystemKind::Ntfs, OverrideForcesKind()));
  Log(FormatLine("MFT Located at Sector offset %llu\r\n", sector));
  const std::uint64_t start_cluster = MftStartCluster(mft_record);
  const std::uint32_t s = bytes_per_sector_;
  const std::uint32_t record_size = std::max<std::uint32_t>(1024, s);
  std::vector<std::uint8_t> record(record_size);
  std::uint32_t sectors_per_cluster = 0;
  for (std::uint32_t c = 1; start_cluster > 0 && c <= kLargestProbedCluster; c *= 2) {
    const std::optional<std::uint64_t> at = CheckedMul(start_cluster, c);
    if (!at || *at >= state_.total_sectors) break;
    if (source_.ReadSectors(*at, record_size / s, record, s) != 0 && CheckFileRecord(record)) {
      sectors_per_cluster = c;
      break;
    }
  }
  if (sectors_per_cluster == 0) {
    state_.mft_location = static_cast<std::int64_t>(sector);
    return;
  }
  state_.sectors_per_cluster = sectors_per_cluster;
  Log(FormatLine("Total clusters %llu\r\n", state_.total_sectors / sectors_per_cluster));
  Log(FormatLine("Sectors per cluster %llu\r\n", sectors_per_cluster));

  NtfsLayout layout;
  layout.bytes_per_sector = s;
  layout.sectors_per_cluster = sectors_per_cluster;
  layout.total_sectors = state_.total_sectors;
  layout.mft_start_cluster = start_cluster;
  layout.mft_record_size = record_size;
  NtfsReaderOptions options;
  options.progress = &front_end_.Progress();
  auto reader = std::make_unique<NtfsReader>(source_, layout, store_, flags_, log_, options);
  if (!reader->LoadMftLayout()) {
    state_.mft_location = static_cast<std::int64_t>(sector);
    return;
  }
  StartProgress(front_end_.Progress(), Operation::Scan, "Searching for files - Advanced Scan", std::time(nullptr), 0,
                settings_.progress_options);
  reader->MftScan(true);
  state_.mft_start_cluster = reader->Layout().mft_start_cluster;
  state_.mft_record_size = reader->Layout().mft_record_size;
  state_.mft_walked = true;
  ntfs_ = std::move(reader);
}

void DeepScan::Sweep() {
  ProgressState& progress = front_end_.Progress();
  progress.percent = 0;
  const std::uint32_t s = bytes_per_sector_;
  state_.mft_record_size = std::max<std::uint32_t>(1024, s);
  state_.mft_start_cluster = 0;
  progress.SetCaption("Searching for files - " + ScanName());
  std::uint64_t w = state_.mft_location != -1 ? static_cast<std::uint64_t>(state_.mft_location) : 0;
  state_.sectors_per_cluster = -1;
  const bool forced = OverrideForcesKind();
  if (forced) state_.kind = settings_.override_file_system;
  if (!flags_.cancel.load()) {
    front_end_.SetStatus(FileSystemStatus(state_.kind));
    Log(FileSystemLine(state_.kind, forced));
  }
  if (settings_.override_active && settings_.override_sectors_per_cluster > 0)
    state_.sectors_per_cluster = settings_.override_sectors_per_cluster;

  const std::uint64_t total = state_.total_sectors;
  carver_ = std::make_unique<Carver>(source_, store_, flags_, s, total);
  carver_->ResetCounters();
  ntfs_.reset();
  fat_.reset();
  if (state_.kind == FileSystemKind::Ntfs) {
    NtfsLayout layout;
    layout.bytes_per_sector = s;
    layout.sectors_per_cluster = 0;  // unknown: the records vote for it
    layout.total_sectors = total;
    layout.mft_record_size = state_.mft_record_size;
    ntfs_ = std::make_unique<NtfsReader>(source_, layout, store_, flags_, log_);
    ntfs_->ResetVotes();
  } else {
    FatLayout layout;
    layout.kind = state_.kind;
    layout.bytes_per_sector = s;
    layout.total_sectors = total;
    layout.reserved_sectors = static_cast<std::uint32_t>(state_.fat_start);
    fat_ = std::make_unique<FatReader>(source_, layout, store_, flags_, log_);
  }

  const std::uint32_t chunk_sectors =
      state_.kind == FileSystemKind::Fat12 ? 16 : std::max<std::uint32_t>(kChunkBytes / s, 1);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(chunk_sectors, total)) * s);
  record_tail_.clear();
  // An override starting past the volume's first sector counts its sectors
  // from there.
  const std::uint64_t shown_total = settings_.override_active && settings_.override_range &&
                                            settings_.override_range->First() > 0
                                        ? total
                                        : total + 1;
  StartProgress(progress, Operation::Scan, "Searching for files - " + ScanName(), std::time(nullptr), 0,
                settings_.progress_options);
  // A record begun in a chunk's last sectors keeps the chunk after it from
  // being skipped as a hole.
  const std::size_t carried = (state_.mft_record_size / s - 1) * std::size_t{s};
  std::uint32_t count = NextChunk(w, chunk_sectors, true);
  while (count > 0) {
    if (!flags_.WaitWhileHeld(100ms)) break;
    const std::span<std::uint8_t> chunk = std::span(buffer).first(std::size_t{count} * s);
    ReadChunk(w, chunk);
    std::uint64_t next = w + count;
    const std::uint32_t next_count = NextChunk(next, chunk_sectors, AllZero(chunk.last(std::min(carried, chunk.size()))));
    // The disk reads the next chunks while this one is searched, and the
    // carver's walks into them find them in memory.
    if (next_count > 0) source_.WillRead(next, kReadAheadChunks * chunk_sectors);

    Reached(w);
    char text[96];
    std::snprintf(text, sizeof text, "Scanning: %llu of %llu Sectors", static_cast<unsigned long long>(w),
                  static_cast<unsigned long long>(shown_total));
    progress.SetDetail(text);
    SweepChunk(w, chunk);
    // A record begun at the chunk's end goes on only into the next sector.
    if (next_count == 0 || next != w + count) record_tail_.clear();
    progress.bytes_done += chunk.size();
    progress.percent = std::min(100.0, static_cast<double>(w + count) * 100.0 / static_cast<double>(total));
    w = next_count > 0 ? next : total;
    count = next_count;
    if (flags_.cancel.load()) break;
  }
  if (flags_.cancel.load()) Log(FormatLine("Cancel - aborting at sector offset %llu\r\n", w));
}

// The sectors of the chunk at `w` (moved on past chunks lying wholly in a
// hole of a sparse image, which hold nothing to find: on the chunk grid, so
// the chunks read are the same); 0 at the end. A hole is not skipped when
// `tail_zero` is false: a record begun just before it needs the chunk after.
std::uint32_t DeepScan::NextChunk(std::uint64_t& w, std::uint32_t chunk_sectors, bool tail_zero) const {
  const std::uint64_t total = state_.total_sectors;
  if (w >= total) return 0;
  const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk_sectors, total - w));
  const std::uint64_t data = source_.NextDataSector(w, total);
  if (data < w + count || !tail_zero) return count;
  if (data >= total) return 0;
  w += (data - w) / chunk_sectors * chunk_sectors;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk_sectors, total - w));
}

// Reads one chunk; sectors that cannot be read are searched as zeros, and
// each stretch of them is logged once.
void DeepScan::ReadChunk(std::uint64_t first, std::span<std::uint8_t> chunk) {
  const std::uint32_t s = bytes_per_sector_;
  const std::uint32_t step =
      std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(source_.ReadGranularity(), 1)) * 512 / s, 1);
  UnreadableSectorLog unreadable(log_, "searched as zeros");
  ReadSectorsSalvaging(source_, first, static_cast<std::uint32_t>(chunk.size() / s), chunk, s, step,
                       [&](std::uint64_t sector, std::uint32_t sectors) { unreadable.Add(sector, sectors); });
  unreadable.Flush();
}

void DeepScan::SweepChunk(std::uint64_t first, std::span<std::uint8_t> chunk) {
  carver_->CarveChunk(chunk, first);
  if (ntfs_) {
    ParseNtfsRecords(first, chunk);
  } else if (fat_) {
    fat_->FatParseDeep(chunk, first);
  }
}

// Every sector may begin a record. A record is known by the sector it was
// found at: its number is that sector in record-size units, and recovery
// reads it there (or one sector later, for a record at an odd sector).
void DeepScan::ParseNtfsRecords(std::uint64_t first, std::span<std::uint8_t> chunk) {
  const std::uint32_t s = bytes_per_sector_;
  const std::size_t record_size = state_.mft_record_size;
  const std::size_t sectors = chunk.size() / s;
  const auto number = [&](std::uint64_t sector) { return sector * s / record_size; };
  // Records that began in the last sectors of the previous chunk.
  const std::uint64_t tail_first = first - record_tail_.size() / s;
  for (std::size_t i = 0; i < record_tail_.size() / s; ++i) {
    const std::size_t from_tail = record_tail_.size() - i * s;
    if (from_tail >= record_size || record_size - from_tail > chunk.size()) continue;
    joined_record_.assign(record_tail_.begin() + static_cast<std::ptrdiff_t>(i * s), record_tail_.end());
    joined_record_.insert(joined_record_.end(), chunk.begin(),
                          chunk.begin() + static_cast<std::ptrdiff_t>(record_size - from_tail));
    ntfs_->ParseFileRecord(joined_record_, number(tail_first + i), true);
  }
  // The sectors whose record reaches into the next chunk, untouched by the
  // fix-ups the parsing below applies.
  const std::size_t carried = std::min(sectors, record_size / s - 1);
  record_tail_.assign(chunk.end() - static_cast<std::ptrdiff_t>(carried * s), chunk.end());
  for (std::size_t i = 0; i + record_size / s <= sectors; ++i) {
    if (flags_.cancel.load()) return;
    if (std::memcmp(chunk.data() + i * s, "FILE", 4) != 0) continue;
    const std::span<std::uint8_t> record = chunk.subspan(i * s, record_size);
    if (ntfs_->ParseFileRecord(record, number(first + i), true)) LearnClusterSizeFromMft(first + i, record);
  }
}

// The MFT's own record says in which cluster the MFT begins; the sector it
// was found at is that cluster's, which gives the cluster size exactly.
void DeepScan::LearnClusterSizeFromMft(std::uint64_t sector, std::span<const std::uint8_t> record) {
  if (mft_sectors_per_cluster_ != 0 || LeReader(record).U32(44) != 0 || !NamesMft(record)) return;
  const std::uint64_t start = MftStartCluster(record);
  if (start == 0 || sector % start != 0) return;
  const std::uint64_t sectors_per_cluster = sector / start;
  if (std::has_single_bit(sectors_per_cluster) && sectors_per_cluster <= kLargestProbedCluster)
    mft_sectors_per_cluster_ = static_cast<std::uint32_t>(sectors_per_cluster);
}

void DeepScan::SettleClusterSize() {
  std::int64_t spc = 1;
  if (state_.kind == FileSystemKind::Ntfs) {
    // The MFT's own record when the sweep met it; else the size most
    // files' runs vote for (the smallest on a tie); else what a surviving
    // boot sector says.
    const auto& votes = ntfs_->ClusterSizeVotes();
    const auto best = std::max_element(votes.begin(), votes.end());
    std::vector<std::uint8_t> boot(bytes_per_sector_);
    if (mft_sectors_per_cluster_ != 0) {
      spc = mft_sectors_per_cluster_;
    } else if (*best > 0) {
      spc = std::int64_t{1} << (best - votes.begin());
    } else if (source_.ReadSectors(0, 1, boot, bytes_per_sector_) != 0 && NamedFileSystem(boot) == FileSystemKind::Ntfs &&
               std::has_single_bit(boot[13])) {
      spc = boot[13];
    }
  } else {
    const DeepFatFindings& found = fat_->Findings();
    if (found.sectors_per_cluster > 0) {
      state_.sectors_per_cluster = found.sectors_per_cluster;
      state_.cluster0_sector = found.data_base;
      return;  // learned from two directories' "." entries, and logged then
    }
    std::vector<std::uint8_t> sector(bytes_per_sector_);
    // The boot sector's figure, if one survives.
    spc = source_.ReadSectors(0, 1, sector, bytes_per_sector_) != 0 && std::has_single_bit(sector[13])
              ? sector[13]
              : 1;
    const auto d = static_cast<std::int64_t>(found.first_directory_sector);
    if (state_.kind == FileSystemKind::Fat32 && found.root_sector != 0)
      state_.cluster0_sector = static_cast<std::int64_t>(found.root_sector) - 2 * spc;
    state_.root_sector = fat_->Layout().root_start;
    if (state_.kind == FileSystemKind::Fat12 && state_.cluster0_sector == 0) {
      // A floppy's data area begins right after its root area, near sector 33.
      for (std::uint64_t candidate = 31; candidate <= 49 && candidate < state_.total_sectors; ++candidate) {
        if (source_.ReadSectors(candidate, 1, sector, bytes_per_sector_) == 0) continue;
        if (AllZero(std::span(sector).first(std::min<std::size_t>(512, sector.size())))) continue;
        state_.cluster0_sector = static_cast<std::int64_t>(candidate) - 2;
        break;
      }
    }
    if (state_.cluster0_sector == 0 && d != 0) {
      if (state_.kind == FileSystemKind::Fat32) {
        state_.cluster0_sector = d - 2 * spc;
      } else if (state_.root_sector == 0) {
        state_.root_sector = found.first_directory_sector;
      }
    }
    if (state_.kind == FileSystemKind::Fat16 && state_.cluster0_sector == 0 && state_.root_sector != 0) {
      // The data area begins where the root area's directory data ends.
      DirectoryChecks checks;
      checks.current_year = 9999;
      for (std::int64_t i = 0; i < 10 * spc; ++i) {
        const std::uint64_t at = state_.root_sector + static_cast<std::uint64_t>(i);
        if (source_.ReadSectors(at, 1, sector, bytes_per_sector_) == 0) continue;
        if (IsDirectoryBlock(sector, checks)) continue;
        state_.cluster0_sector = static_cast<std::int64_t>(at) - 2 * spc;
        break;
      }
    }
    if (state_.cluster0_sector == 0 && d != 0) state_.cluster0_sector = d - 2 * spc;
  }
  if (spc <= 0 || spc > 0xFFF0) spc = 1;
  state_.sectors_per_cluster = spc;
  Log(FormatLine("Total clusters %llu\r\n", state_.total_sectors / static_cast<std::uint64_t>(spc)));
  Log(FormatLine("Sectors per cluster %llu\r\n", static_cast<unsigned long long>(spc)));
}

void DeepScan::MakeResultVolume() {
  const std::uint32_t s = bytes_per_sector_;
  const auto spc = static_cast<std::uint32_t>(std::max<std::int64_t>(state_.sectors_per_cluster, 1));
  if (state_.kind == FileSystemKind::Ntfs) {
    if (state_.mft_walked && ntfs_) {
      volume_ = std::make_unique<Volume>(std::move(ntfs_), true);
      return;
    }
    NtfsLayout layout;
    layout.bytes_per_sector = s;
    layout.sectors_per_cluster = spc;
    layout.total_sectors = state_.total_sectors;
    layout.mft_record_size = state_.mft_record_size;
    // Records are read where the sweep found them: the "MFT" is the whole
    // volume from its first sector.
    layout.mft_start_cluster = 0;
    layout.mft_runs = {{0, std::numeric_limits<std::uint32_t>::max(), false}};
    layout.records_by_sector = true;
    volume_ = std::make_unique<Volume>(std::make_unique<NtfsReader>(source_, layout, store_, flags_, log_), true);
    return;
  }
  FatLayout layout;
  layout.kind = state_.kind;
  layout.bytes_per_sector = s;
  layout.sectors_per_cluster = spc;
  layout.reserved_sectors = static_cast<std::uint32_t>(state_.fat_start);
  layout.total_sectors = state_.total_sectors;
  layout.root_start = state_.root_sector;
  layout.data_base = state_.cluster0_sector;
  layout.total_clusters = state_.total_sectors / spc;
  volume_ = std::make_unique<Volume>(
      std::make_unique<FatReader>(source_, layout, store_, flags_, log_),
      state_.fat_usable ? ClusterFollow::Chain : ClusterFollow::Next);
}

void DeepScan::Analyse() {
  flags_.pause = false;
  flags_.hold = false;
  ProgressState& progress = front_end_.Progress();
  StartProgress(progress, Operation::Scan, "Analyzing detected files...", std::time(nullptr), 0,
                settings_.progress_options);
  if (fat_) VerifyFatPaths(store_, fat_->Queue(), &progress, flags_, log_);
  if (ntfs_) VerifyNtfsPaths(store_, ntfs_->Directories(), &progress, flags_, log_);
  const std::uint32_t count = store_.Count();
  if (count > 0) {
    if (store_.OutOfMemory()) {
      Log("Unable to link files to directory structures due to lack of memory\r\n");
    } else {
      progress.percent = 20;
      progress.SetCaption("Linking files to directory structures...");
      Log("Linking files to directory structures\r\n");
      front_end_.CallOnMainThread([&] { store_.RelinkFolders(flags_.cancel); });
    }
  }
  store_.AnnounceCounts();
  if (state_.cluster0_sector == 0 && fat_ && fat_->Findings().dot_cluster >= 0) {
    const DeepFatFindings& found = fat_->Findings();
    state_.cluster0_sector = found.dot_sector - found.dot_cluster * state_.sectors_per_cluster;
  }
  if (count == 0) return;
  if (store_.OutOfMemory()) {
    Log("Unable to check for file overlaps due to lack of memory\r\n");
    return;
  }
  progress.percent = 95;
  progress.SetCaption("Checking for file overlaps...");
  front_end_.SetStatus("Checking for file overlaps...");
  Log("Checking for file overlaps\r\n");
  const std::int64_t cluster0 = state_.kind == FileSystemKind::Ntfs ? 0 : state_.cluster0_sector;
  if (!CheckOverlaps(store_, state_.sectors_per_cluster, true, &progress, flags_, cluster0))
    Log(kOverlapsNotCheckedLine);
}

void DeepScan::Reached(std::uint64_t sector) {
  const std::uint64_t highest = std::max(highest_sector_.load(), sector);
  highest_sector_.store(highest);
  front_end_.Progress().position_sector = highest;
}

void DeepScan::Announce() {
  front_end_.Progress().active = false;
  Reached(state_.total_sectors);
  flags_.cancel = false;
  const std::uint32_t found = store_.Count();
  char text[256];
  std::snprintf(text, sizeof text, "Files Scanned: %u", found);
  front_end_.SetStatus(text);
  if (found == 0) {
    Log(kNoFilesLine);
    if (cancelled_) return;
    front_end_.ShowMessage(Message{settings_.override_active
                                       ? "No files were found. Adjust Manual Settings or select a different scan type."
                                       : "No files were found during scan.",
                                   kCompleteCaption, Icon::Information});
    return;
  }
  std::uint32_t deleted = 0;
  std::uint32_t shown_active = 0;
  std::uint32_t shown_deleted = 0;
  for (std::uint32_t i = 0; i < found; ++i) {
    const FoundFile& record = store_.Record(i);
    const bool is_deleted = record.active == 0;
    deleted += is_deleted ? 1 : 0;
    if (record.filtered_out == 0) (is_deleted ? shown_deleted : shown_active) += 1;
  }
  // One file is "File found  (" with two spaces, as it always was.
  const char* files = found == 1 ? "File found  (" : "Files found (";
  if (filters_enabled_) {
    std::snprintf(text, sizeof text,
                  "Scan has completed - %u %s%u Active and %u Deleted) %u Filtered (%u Active and %u Deleted)\r\n",
                  found, files, found - deleted, deleted, store_.FilesShown(), shown_active, shown_deleted);
  } else {
    std::snprintf(text, sizeof text, "Scan has completed - %u %s%u Active and %u Deleted)\r\n", found, files,
                  found - deleted, deleted);
  }
  Log(text);
  Log(FormatSize(static_cast<double>(store_.BytesFound())) + " of data found\r\n");
  front_end_.ShowMessage(filters_enabled_ && store_.FilesShown() == 0
                             ? Message{"No filtered file types found. Remove filters to view ALL scanned files.",
                                       kCompleteCaption, Icon::Information}
                             : Message{"You may now select the files you wish to recover.", kCompleteCaption,
                                       Icon::Information});
}

}  // namespace qm
