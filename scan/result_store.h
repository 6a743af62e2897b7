#pragma once
// The store of found files: one contiguous array of packed records that the
// scan worker appends to and that the result views, recovery and retained
// results read, with the text pool and the extent table beside it.
//
// The views (the result list) read records in place, without locks, on the
// thread that owns them; a worker adds and changes records at the same time.
// Three rules keep every read away from a write:
//
// Growth: only the thread that owns the result views moves the array. A
// worker that needs room asks through FrontEnd::CallOnMainThread and waits,
// so a view never reads the array while it is reallocated. The count is
// published (release) only after a record is complete, and a view reads
// nothing at or past it.
//
// Rewrites: after a walk the worker changes records that are already
// published (the grading sets conditions, the overlap check sets the overlap
// fields and reorders the whole array). It does so only inside a rewrite
// phase, a RecordRewrite on its stack. The phase's start and its end run on
// the views' thread through FrontEnd::CallOnMainThread and tell every
// registered RecordViewer; the worker writes only after the start has
// returned. Between the two a viewer reads no record field and writes none,
// marks included (reordering copies whole records): the result list shows no
// rows. A phase asks the user nothing, so the list is empty only while the
// work runs. Phases do not nest.
//
// Marks: the recovery worker changes a record's marks (checked, saved, ...)
// while the list draws it. They are single bytes stored and loaded
// atomically (StoreMark, LoadMark); no other field changes then.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/front_end.h"
#include "common/operation_flags.h"
#include "scan/extent_table.h"
#include "scan/found_file.h"
#include "scan/name_pool.h"
#include "scan/record_hooks.h"

namespace qm {

class LogSink;

// A view that reads the store's records in place on the thread that runs
// FrontEnd::CallOnMainThread's tasks. It registers with the store before any
// worker runs and is told, on that thread, when a rewrite phase starts and ends.
class RecordViewer {
 public:
  // The worker is about to change published records: stop reading them.
  virtual void RecordsRewriting() = 0;
  // The records are settled again, possibly changed: show them again.
  virtual void RecordsRewritten() = 0;

 protected:
  ~RecordViewer() = default;
};

// What a reader knows about one file when it hands it to the store.
struct FoundFileInput {
  std::string_view name;
  std::int64_t size = 0;
  std::optional<std::string_view> path;  // folder path; none when the folder is not known
  std::uint8_t attributes = 0;
  FileTime modified = 0;
  FileTime created = 0;
  FileTime accessed = 0;
  std::uint64_t start = 0;
  std::uint8_t condition = kConditionUnknown;
  std::uint8_t active = 0;
  // NTFS data kept inside the file record: its extent is the record's.
  bool resident = false;
  // The size is what the data can hold, less than the one found.
  bool size_cut = false;
  // An index into the extent table when the reader filled it itself (with
  // extent_count set); otherwise -1 or the file's start.
  std::int64_t first_extent = -1;
  std::int32_t extent_count = -1;
  // The reader's current parent: the FAT directory's first cluster or the
  // NTFS parent record number. Kept only when no path is given.
  std::uint32_t parent_ref = 0;
};

// The scan's figures that decide whether a record is plausible.
struct ScanLimits {
  std::uint64_t total_sectors = 0;
  std::uint32_t bytes_per_sector = 512;
  bool skip_zero_length = false;
};

class ResultStore {
 public:
  static constexpr std::uint32_t kInitialCapacity = 20'000;
  static constexpr std::uint32_t kGrowthStep = 10'000;
  static constexpr std::int64_t kMaxFileSize = 1'000'000'000'000;
  static constexpr std::chrono::milliseconds kAnnounceInterval{100};
  using Reallocator = void* (*)(void*, std::size_t);

  // The records live in a large block (common/large_block.h); a reallocator
  // given instead (tests) works on heap blocks, which std::free releases.
  ResultStore(FrontEnd& front_end, OperationFlags& flags, LogSink* log,
              Reallocator reallocate = nullptr);
  ~ResultStore();
  ResultStore(const ResultStore&) = delete;
  ResultStore& operator=(const ResultStore&) = delete;

  void SetHooks(RecordHooks* hooks) { hooks_ = hooks; }
  // Files every record into the folder catalogue again (its paths changed).
  void RelinkFolders(const std::atomic<bool>& cancel) {
    if (hooks_ != nullptr) hooks_->RelinkFolders(cancel);
  }
  // On the views' thread only, while no worker runs.
  void AddViewer(RecordViewer& viewer);
  void RemoveViewer(RecordViewer& viewer);

  // Empties the records, extents and texts for a new scan.
  void BeginScan(const ScanLimits& limits);
  void ResetBytesFound() { bytes_found_.store(0); }

  // Adds one found file, or drops it when it is implausible, the scan is
  // cancelled, or memory runs out. The counts (the front end's list count
  // and files-found line, the hooks' CountsChanged) are announced at most
  // every kAnnounceInterval while files are added.
  void AddFoundFile(const FoundFileInput& input);
  // Announces the counts now: a scan calls it when it has added its last file.
  void AnnounceCounts();

  // Adds room for kGrowthStep more records. Runs on the thread that owns the
  // result views only. On failure the store stays as it was.
  bool Grow();
  // Makes room for at least `records` (a retained scan being loaded).
  bool Reserve(std::uint32_t records);
  // Appends a record read back from retained results, as it is: its texts
  // are already in the pool and no filter or catalogue sees it. False when
  // there is no room (Reserve first).
  bool AppendRetained(const FoundFile& record);

  std::uint32_t Count() const { return count_.load(std::memory_order_acquire); }
  std::uint32_t Capacity() const { return capacity_.load(); }
  std::uint32_t FilesShown() const { return files_shown_.load(std::memory_order_acquire); }
  // The records that pass the filter now lead the array: the first `shown`.
  // For the filter's own passes, on the views' thread while no worker runs.
  void SetFilesShown(std::uint32_t shown) {
    files_shown_.store(shown < Count() ? shown : Count(), std::memory_order_release);
  }
  std::uint64_t BytesFound() const { return bytes_found_.load(); }
  bool OutOfMemory() const { return out_of_memory_.load(); }

  const FoundFile& Record(std::uint32_t index) const { return records_[index]; }
  FoundFile& MutableRecord(std::uint32_t index) { return records_[index]; }
  const char* Text(TextRef ref) const { return pool_.Text(ref); }
  // The folder path; a record whose path text could not be stored is in "\Lost".
  const char* PathText(const FoundFile& record) const {
    return record.path == kNoText ? "\\Lost" : pool_.Text(record.path);
  }
  NamePool& Pool() { return pool_; }
  ExtentTable& Extents() { return extents_; }
  const ExtentTable& Extents() const { return extents_; }

  // Heap bytes held by the records, the texts and the extents.
  std::size_t MemoryBytes() const;

 private:
  bool Accept(const FoundFileInput& input) const;
  bool MakeRoom();
  bool FillRecord(FoundFile& record, const FoundFileInput& input, std::uint32_t slot);
  void AddExtentFor(FoundFile& record, const FoundFileInput& input, std::uint32_t slot);
  void Publish(std::uint32_t slot);
  void ReportGrowthFailure(std::uint64_t from_bytes, std::uint64_t to_bytes);
  friend class RecordRewrite;
  // Tells the viewers on their thread and returns when they have been told.
  void TellViewers(bool rewriting);

  FrontEnd& front_end_;
  OperationFlags& flags_;
  LogSink* log_;
  Reallocator reallocate_;
  void (*release_)(void*);
  RecordHooks* hooks_ = nullptr;
  std::vector<RecordViewer*> viewers_;  // touched on the views' thread only
  ScanLimits limits_;

  FoundFile* records_ = nullptr;
  std::atomic<std::uint32_t> capacity_{0};
  std::atomic<std::uint32_t> count_{0};
  std::atomic<std::uint32_t> files_shown_{0};
  std::atomic<std::uint64_t> bytes_found_{0};
  std::atomic<bool> out_of_memory_{false};
  bool growth_failure_logged_ = false;
  bool roots_created_ = false;
  // The folder text given last and where the pool keeps it.
  TextRef last_path_ = kNoText;
  std::string last_path_given_;
  std::chrono::steady_clock::time_point last_announced_{};
  std::int64_t utc_offset_ = 0;  // local time minus UTC, taken at scan start

  NamePool pool_;
  ExtentTable extents_;
};

// "Files Found: <files>", the line beside the result list.
std::string FilesFoundText(std::uint32_t files);

// A rewrite phase for its lifetime: published records may be changed by the
// thread that holds it. Opened by the function that writes, so that every
// caller is covered, and closed on every way out, cancel included.
class RecordRewrite {
 public:
  explicit RecordRewrite(ResultStore& store) : store_(store) { store_.TellViewers(true); }
  ~RecordRewrite() { store_.TellViewers(false); }
  RecordRewrite(const RecordRewrite&) = delete;
  RecordRewrite& operator=(const RecordRewrite&) = delete;

 private:
  ResultStore& store_;
};

}  // namespace qm
