#include "scan/result_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "common/file_time.h"
#include "common/large_block.h"
#include "common/log_sink.h"
#include "common/prefault.h"
#include "common/text.h"

namespace qm {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kHoldPoll{500};
constexpr milliseconds kArrayBusyPoll{10};
// Room kept free at the end of the array: growth is asked for this early.
constexpr std::uint32_t kSpareRecords = 4;

// The steady clock to a few milliseconds, which is all the announcing needs:
// read for every record added, the precise clock costs more than the check.
std::chrono::steady_clock::time_point CoarseNow() {
  timespec time{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &time) != 0) return std::chrono::steady_clock::now();
  return std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x01 && byte <= 0x1F;
  });
}

// Orders the three times as created <= modified <= accessed <= now where the
// disk allows it. FAT keeps only the date of the last access, so an access
// on the day of the last write reads as earlier than the write: the access
// time is raised to the write time then, and the write time is never lowered.
void SetTimes(FoundFile& record, const FoundFileInput& input, FileTime now) {
  // Computed in locals: the record is packed, and its fields must not be
  // bound to references.
  const FileTime created = std::min(input.created, input.modified);
  // Created 5, modified 3 and accessed 1 become created 3, modified 3 and accessed 3.
  const FileTime accessed = std::max({input.accessed, created, input.modified});
  record.modified = input.modified;
  record.created = created;
  // The cap comes last, so with a write time in the future the access time ends at `now`, earlier
  // than the write.
  record.accessed = std::min(accessed, now);
}

}  // namespace

ResultStore::ResultStore(FrontEnd& front_end, OperationFlags& flags, LogSink* log,
                         Reallocator reallocate)
    : front_end_(front_end),
      flags_(flags),
      log_(log),
      reallocate_(reallocate != nullptr ? reallocate : &ResizeLargeBlock),
      release_(reallocate != nullptr ? &std::free : &FreeLargeBlock) {
  Reserve(kInitialCapacity);
}

ResultStore::~ResultStore() { release_(records_); }

void ResultStore::BeginScan(const ScanLimits& limits) {
  limits_ = limits;
  if (limits_.bytes_per_sector == 0) limits_.bytes_per_sector = 512;
  count_.store(0, std::memory_order_release);
  files_shown_.store(0, std::memory_order_release);
  extents_.Clear();
  pool_.PoolReset();
  growth_failure_logged_ = false;
  out_of_memory_.store(false);
  roots_created_ = false;
  last_path_ = kNoText;
  last_announced_ = {};
  utc_offset_ = LocalUtcOffsetSeconds();
}

// Stores the address alone, so a viewer must be removed before it is destroyed.
void ResultStore::AddViewer(RecordViewer& viewer) { viewers_.push_back(&viewer); }

void ResultStore::RemoveViewer(RecordViewer& viewer) { std::erase(viewers_, &viewer); }

void ResultStore::TellViewers(bool rewriting) {
  front_end_.CallOnMainThread([this, rewriting] {
    for (RecordViewer* viewer : viewers_) {
      if (rewriting) {
        viewer->RecordsRewriting();
      } else {
        viewer->RecordsRewritten();
      }
    }
  });
}

bool ResultStore::Reserve(std::uint32_t records) {
  if (records <= capacity_.load()) return true;
  const std::size_t old_bytes = static_cast<std::size_t>(capacity_.load()) * sizeof(FoundFile);
  const std::size_t new_bytes = static_cast<std::size_t>(records) * sizeof(FoundFile);
  void* grown = reallocate_(records_, new_bytes);
  if (grown == nullptr) return false;
  records_ = static_cast<FoundFile*>(grown);
  // The new room is filled record by record next.
  PrefaultForWriting(reinterpret_cast<char*>(records_) + old_bytes, new_bytes - old_bytes);
  capacity_.store(records);
  return true;
}

// Adds a finished record as it is: no hooks, no checks and no growth, so the caller reserves room
// beforehand. It sets the shown count to the full count, which treats all records so far as shown.
bool ResultStore::AppendRetained(const FoundFile& record) {
  const std::uint32_t slot = count_.load(std::memory_order_relaxed);
  if (slot >= capacity_.load()) return false;
  records_[slot] = record;
  count_.store(slot + 1, std::memory_order_release);
  files_shown_.store(slot + 1, std::memory_order_release);
  return true;
}

bool ResultStore::Grow() {
  const std::uint64_t capacity = capacity_.load();
  if (Reserve(static_cast<std::uint32_t>(capacity + kGrowthStep))) return true;
  ReportGrowthFailure(capacity * sizeof(FoundFile), (capacity + kGrowthStep) * sizeof(FoundFile));
  return false;
}

// Each failure sets the flag, but the log line and the status appear once per scan, until
// BeginScan resets growth_failure_logged_.
void ResultStore::ReportGrowthFailure(std::uint64_t from_bytes, std::uint64_t to_bytes) {
  out_of_memory_.store(true);
  if (growth_failure_logged_) return;
  growth_failure_logged_ = true;
  if (log_ != nullptr) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "Out of memory at %u files (Increasing from %llu -> %llu Bytes Allocated)\r\n",
                  count_.load(), static_cast<unsigned long long>(from_bytes),
                  static_cast<unsigned long long>(to_bytes));
    log_->AppendLogLine(line);
  }
  front_end_.SetStatus("Out of memory");
}

// Tests the input without changing the store. A negative size passes here and is stored as 0 by
// FillRecord.
bool ResultStore::Accept(const FoundFileInput& input) const {
  const std::string_view name = UpToNul(input.name);
  if (HasControlCharacter(name)) return false;
  if (input.size > kMaxFileSize) return false;
  if (input.start == 0 || input.start >= limits_.total_sectors) return false;
  // With a count of -1, first_extent is not an index into the table but a start that AddExtentFor
  // may use, so it is not looked up here.
  if (input.first_extent != -1 && input.extent_count != -1) {
    // The reader filled the extent table: its first entry must be real.
    if (input.first_extent < 0 || static_cast<std::size_t>(input.first_extent) >= extents_.Count())
      return false;
    const std::uint64_t first_start = extents_[static_cast<std::size_t>(input.first_extent)].start;
    if (first_start == 0 || first_start >= limits_.total_sectors) return false;
  }
  return true;
}

bool ResultStore::MakeRoom() {
  // With a capacity of 100, counts up to 95 pass and 96 asks for growth.
  if (count_.load(std::memory_order_relaxed) + kSpareRecords < capacity_.load()) return true;
  if (!flags_.WaitWhileArrayBusy(kArrayBusyPoll)) return false;
  // The next line reads the new capacity at once, so this relies on the call returning after Grow
  // has run.
  front_end_.CallOnMainThread([this] { Grow(); });
  if (count_.load(std::memory_order_relaxed) + kSpareRecords >= capacity_.load()) return false;
  // The scan may have been held or cancelled while the array grew.
  return flags_.WaitWhileHeld(kHoldPoll);
}

bool ResultStore::FillRecord(FoundFile& record, const FoundFileInput& input, std::uint32_t slot) {
  std::memset(&record, 0, sizeof record);
  record.name = pool_.PoolAddText(input.name, false, false);
  if (record.name == kNoText) return false;
  if (IsDeletionMarkAt(pool_.Text(record.name), 0)) pool_.MutableText(record.name)[0] = '?';

  if (input.path.has_value()) {
    // The files of one folder mostly come one after another: they share its text.
    if (last_path_ == kNoText || *input.path != last_path_given_) {
      const bool rooted = !input.path->empty() && input.path->front() == '\\';
      last_path_ = pool_.PoolAddText(*input.path, !rooted, false);
      last_path_given_.assign(*input.path);
    }
    record.path = last_path_;
  } else {
    // Room is reserved behind "\Lost" so the folder can be written in later.
    record.path = pool_.PoolAddText("\\Lost", false, true);
    if (record.path != kNoText && input.attributes != kCarvedAttributes)
      record.parent_ref = input.parent_ref;
  }

  record.size = std::max<std::int64_t>(input.size, 0);
  record.size_cut = input.size_cut ? 1 : 0;
  record.start = input.start;
  // The zone offset is taken once per scan: asking for it costs more than
  // the rest of adding a record.
  SetTimes(record, input,
           FileTimeFromUnixSeconds(static_cast<std::int64_t>(std::time(nullptr)) + utc_offset_));
  record.attributes = input.attributes;
  record.condition = input.condition;
  record.active = input.active;
  record.index = slot;
  record.original_index = slot;
  record.first_extent = -1;
  record.extent_count = -1;
  return true;
}

void ResultStore::AddExtentFor(FoundFile& record, const FoundFileInput& input, std::uint32_t slot) {
  if (input.first_extent != -1 && input.extent_count != -1) {
    for (std::size_t i = static_cast<std::size_t>(input.first_extent); i < extents_.Count(); ++i)
      extents_[i].owner = slot;
    record.first_extent = static_cast<std::int32_t>(input.first_extent);
    record.extent_count = input.extent_count;
    return;
  }
  const std::uint64_t sectors = static_cast<std::uint64_t>(record.size) / limits_.bytes_per_sector;
  std::int32_t added = -1;
  if (input.attributes == kCarvedAttributes) {
    added = extents_.AddExtent(input.start, sectors, kExtentInSectors, slot);
  } else if (input.resident || input.condition == kConditionExcellent) {
    // Resident data: the two sectors of the file record that holds it.
    added = extents_.AddExtent(input.start * 2, 2, kExtentInSectors, slot);
  } else if (input.condition == kConditionPoor || input.condition == kConditionModerate) {
    const std::uint64_t first = input.first_extent != -1 ? static_cast<std::uint64_t>(input.first_extent)
                                                         : input.start;
    added = extents_.AddExtent(first, sectors, kExtentStartInClusters, slot);
  }
  if (added >= 0) {
    record.first_extent = added;
    record.extent_count = 1;
  }
}

// Every early return comes before Publish, so a refused file leaves the count and the lists
// unchanged.
void ResultStore::AddFoundFile(const FoundFileInput& input) {
  if (!Accept(input)) return;
  if (flags_.cancel.load() || !flags_.WaitWhileHeld(kHoldPoll)) return;
  if (limits_.skip_zero_length && input.size == 0) return;
  if (!roots_created_) {
    roots_created_ = true;
    if (hooks_ != nullptr) hooks_->CreateRoots();
  }
  if (!MakeRoom()) return;

  const std::uint32_t slot = count_.load(std::memory_order_relaxed);
  // Taken after MakeRoom, since growth could move the array from under the reference.
  FoundFile& record = records_[slot];
  if (!FillRecord(record, input, slot)) return;
  AddExtentFor(record, input, slot);
  bytes_found_.fetch_add(static_cast<std::uint64_t>(record.size));
  Publish(slot);
}

// Classifies and counts the record in `slot`, keeps records that pass the
// filter at the front of the array, then makes the record visible. The
// counts are announced only when they are due: a scan adds thousands of
// records a second, and nobody reads a count that often.
void ResultStore::Publish(std::uint32_t slot) {
  std::uint32_t shown = files_shown_.load(std::memory_order_relaxed);
  const bool filtering = hooks_ != nullptr && hooks_->FiltersEnabled();
  if (hooks_ != nullptr) {
    FoundFile& record = records_[slot];
    hooks_->Classify(record);
    if (filtering) record.filtered_out = hooks_->PassesFilter(record) ? 0 : 1;
    hooks_->CatalogueAddFile(record);
    if (filtering && record.filtered_out == 0) {
      if (slot != shown) std::swap(records_[slot], records_[shown]);
      ++shown;
    }
  }
  count_.store(slot + 1, std::memory_order_release);
  files_shown_.store(shown, std::memory_order_release);
  const auto now = CoarseNow();
  if (now - last_announced_ >= kAnnounceInterval) {
    last_announced_ = now;
    AnnounceCounts();
  }
}

void ResultStore::AnnounceCounts() {
  const std::uint32_t count = Count();
  const std::uint32_t shown = FilesShown();
  const std::uint32_t listed = hooks_ != nullptr && hooks_->FiltersEnabled() ? shown : count;
  front_end_.ListCountChanged(listed);
  front_end_.SetFilesFound(FilesFoundText(listed));
  if (hooks_ != nullptr) hooks_->CountsChanged(count, shown);
}

std::string FilesFoundText(std::uint32_t files) { return "Files Found: " + std::to_string(files); }

// Counts reserved room, whether used or not.
std::size_t ResultStore::MemoryBytes() const {
  return static_cast<std::size_t>(capacity_.load()) * sizeof(FoundFile) + pool_.BytesAllocated() +
         extents_.Capacity() * sizeof(Extent);
}

}  // namespace qm
