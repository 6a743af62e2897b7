/*
 * Finds files on an NTFS volume by walking its MFT record by record, and later finds a stored
 * file's bytes again from its record number. The boot sector gives a provisional layout;
 * LoadMftLayout replaces it with the runs and record size that record 0 states, and MftScan,
 * ReadRecord and LocateFileData all read the MFT through those runs. MftScan passes each readable
 * record to ParseFileRecord, which adds extents to the store while it walks the attributes and
 * takes them back if the record is not kept. Folder paths come from following parent references,
 * with two caches that MftScan empties at its start.
 */
#include "scan/ntfs_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <utility>

#include "common/checked_math.h"
#include "common/file_time.h"
#include "common/large_block.h"
#include "common/le_reader.h"
#include "common/log_sink.h"
#include "common/text.h"
#include "scan/ntfs_record.h"
#include "scan/scan_log.h"

namespace qm {
namespace {

constexpr std::chrono::milliseconds kHoldPoll{100};
constexpr int kMaxAttributes = 90;
constexpr int kMaxLayoutAttributes = 60;
// Attributes that begin beyond this offset are not looked at.
constexpr std::size_t kAttributeArea = 2048;
// A resident file claiming more than this is dropped outright; a smaller claim that still exceeds
// the record is kept and cut to what the record holds.
constexpr std::uint64_t kMaxResidentSize = 8192;
// Records 0-15 are the volume's own; a parent below 17 that yields no
// folder name is taken as the root.
constexpr std::uint64_t kFirstLostParent = 17;
constexpr std::uint64_t kRootRecord = 5;
constexpr std::uint64_t kTicksPerMinute = 60 * kFileTimeTicksPerSecond;
// With 1024-byte records a full batch is one read of 256 KiB.
constexpr std::size_t kRecordsPerRead = 256;

bool EqualText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

// Expects a path without its leading backslash and looks at the first folder alone: "RECYCLER\Old"
// is tested as "RECYCLER". Without a backslash the whole text is tested, and an empty path matches
// nothing.
bool IsRecycleBinPath(std::string_view path) {
  const std::string_view first = path.substr(0, path.find('\\'));
  return EqualText(first, "recycled") || EqualText(first, "recycler") ||
         EqualText(first, "$recycle.bin");
}

// Decodes a $FILE_NAME value: its length in UTF-16 units is the byte at 64 and the text starts at
// 66. One byte counts to 255 at most, so the array cannot overflow. Callers first make sure that
// 66 + 2 * units bytes lie within the record.
std::string FileNameText(LeReader& r, std::size_t content) {
  const std::size_t units = r.U8(content + 64);
  std::array<char16_t, 255> name;
  for (std::size_t i = 0; i < units; ++i) name[i] = static_cast<char16_t>(r.U16(content + 66 + 2 * i));
  return Utf16ToUtf8(std::u16string_view(name.data(), units));
}

// The MFT's runs as far as its records can lie on a source of `sectors`
// sectors: an MFT has no sparse run, and none of it lies past the source's
// end, where every read gives zeros. A damaged record 0 claiming either
// would have the walk read zeros for ever.
std::vector<DataRun> MftRunsOnSource(std::span<const DataRun> runs, std::uint32_t sectors_per_cluster,
                                     std::uint64_t sectors) {
  // Rounds down, so a partial cluster at the end of the source does not count. The caller has
  // already refused zero sectors per cluster.
  const std::uint64_t clusters = sectors / sectors_per_cluster;
  std::vector<DataRun> kept;
  for (const DataRun& run : runs) {
    // Stops instead of skipping the run: a record's place follows from the lengths of all runs
    // before it, so leaving one out would shift every later record number.
    if (run.sparse || run.start_cluster >= clusters) break;
    // For example, 1000 sectors at 8 per cluster are 125 clusters; a run of 10 starting at 120 is
    // kept with length 5, and the list ends there.
    kept.push_back({run.start_cluster, std::min(run.length, clusters - run.start_cluster), false});
    if (kept.back().length < run.length) break;
  }
  return kept;
}

// A file reference is a 48-bit record number with a 16-bit sequence number above it. The sequence
// number is masked off and not compared, so a parent record that has since been reused still
// resolves, under its present name.
std::uint64_t ParentReference(LeReader& r, std::size_t content) {
  return r.U32(content) | (std::uint64_t{r.U32(content + 4) & 0xFFFF} << 32);
}

// The run list of a non-resident attribute, within the attribute.
std::span<const std::uint8_t> RunList(std::span<const std::uint8_t> record, std::size_t offset,
                                      std::size_t length) {
  LeReader r(record);
  const std::size_t runs = r.U16(offset + 32);
  // Gives an empty list when the runs would start outside the attribute or the attribute would end
  // outside the record, so the subtraction below cannot wrap.
  if (runs >= length || offset + length > record.size()) return {};
  return record.subspan(offset + runs, length - runs);
}

// What one pass over a file record's attributes found.
struct RecordFacts {
  bool times_seen = false;
  FileTime modified = 0, created = 0, accessed = 0;
  bool name_seen = false;
  std::size_t name_content = 0;  // the long name's $FILE_NAME value, read once the file is kept
  std::uint32_t attributes = 0;
  std::uint64_t parent = 0;
  bool data_seen = false;
  bool resident = false;
  std::uint64_t data_size = 0;
  std::uint64_t data_held = 0;  // the bytes the runs map, or the resident value can hold
  std::uint8_t condition = kConditionUnknown;
  // Index of the file's first entry in the extent table; the entries after it are added in one go,
  // so index and count describe them all. Both stay -1 for resident files and for files whose runs
  // are all sparse.
  std::int64_t first_extent = -1;
  std::int32_t extent_count = -1;
};

}  // namespace

std::optional<NtfsLayout> ReadNtfsBootSector(std::span<const std::uint8_t> boot_sector,
                                             std::uint32_t bytes_per_sector,
                                             std::uint32_t override_sectors_per_cluster) {
  LeReader boot(boot_sector);
  NtfsLayout layout;
  layout.bytes_per_sector = bytes_per_sector;
  layout.total_sectors = boot.U64(0x28);
  layout.mft_start_cluster = boot.U64(0x30);
  // A given cluster size wins over the boot sector's. Zero is let through here: LoadMftLayout
  // refuses it, while a deep parse takes it as not yet known and collects votes for it.
  layout.sectors_per_cluster =
      override_sectors_per_cluster > 0 ? override_sectors_per_cluster : boot.U8(0x0D);
  layout.clusters_per_mft_record = boot.U8(0x40);
  layout.clusters_per_index_block = boot.U8(0x44);
  // Provisional until LoadMftLayout reads the real size from record 0: 1024 with 512-byte sectors,
  // 4096 with 4096-byte ones.
  layout.mft_record_size = std::max<std::uint32_t>(1024, bytes_per_sector);
  if (!boot.ok() || bytes_per_sector == 0) return std::nullopt;
  return layout;
}

NtfsReader::NtfsReader(const SectorSource& source, NtfsLayout layout, ResultStore& store,
                       OperationFlags& flags, LogSink* log, NtfsReaderOptions options)
    : source_(source),
      layout_(std::move(layout)),
      store_(store),
      flags_(flags),
      log_(log),
      options_(std::move(options)) {
  // The bias is what must be subtracted from UTC to get local time. At UTC+2 the offset is 7200
  // seconds and the bias -120 minutes, so subtracting it moves a time two hours forward.
  const std::int64_t bias = options_.bias_minutes.value_or(-LocalUtcOffsetSeconds() / 60);
  bias_ticks_ = bias * static_cast<std::int64_t>(kTicksPerMinute);
}

// Fills in the MFT's runs, record size and length, and the bitmap's runs. Record 0 is read twice:
// first where the boot sector points, even if its check fails, to learn the runs; then at the
// first run's start, where it must be valid. False means the MFT cannot be walked.
bool NtfsReader::LoadMftLayout() {
  const std::uint32_t bps = layout_.bytes_per_sector;
  const std::uint32_t spc = layout_.sectors_per_cluster;
  if (spc == 0) return false;
  // Two sectors hold a whole 1024-byte record at 512 bytes per sector. The record's own size is
  // not known yet, so the walk below is bounded by this buffer.
  std::vector<std::uint8_t> record(2 * std::size_t{bps});
  std::uint64_t allocated = 0;
  // Record 0 describes the MFT itself: its first $DATA holds the MFT's runs.
  const auto read_mft_record = [&](bool need_valid) {
    if (source_.ReadSectors(layout_.mft_start_cluster * spc, 2, record, bps) == 0) return false;
    if (!CheckFileRecord(record) && need_valid) return false;
    bool data_seen = false;
    WalkAttributes(record, record.size(), kMaxLayoutAttributes,
                   [&](std::uint32_t type, std::size_t offset, std::size_t length) {
                     LeReader r(record);
                     if (type == kAttrData && !data_seen) {
                       data_seen = true;
                       // A non-zero byte at 8 marks a non-resident attribute, the kind that has a
                       // run list. A list that cannot be decoded leaves the runs empty, which
                       // fails the load below.
                       if (r.U8(offset + 8) != 0) {
                         layout_.mft_runs =
                             DecodeRuns(RunList(record, offset, length)).value_or(std::vector<DataRun>{});
                       }
                     } else if (type == kAttrFileName) {
                       // Offset 40 of a $FILE_NAME value is the file's allocated size, here the
                       // MFT's own.
                       allocated = r.U64(offset + r.U16(offset + 20) + 40);
                     }
                     return true;
                   });
    return true;
  };
  if (!read_mft_record(false)) return false;
  if (!layout_.mft_runs.empty()) layout_.mft_start_cluster = layout_.mft_runs.front().start_cluster;
  if (!read_mft_record(true) || layout_.mft_runs.empty()) return false;
  // A source that cannot tell its size keeps the runs as they are.
  if (const std::uint64_t sectors = source_.LastSector(false); sectors > 0) {
    layout_.mft_runs = MftRunsOnSource(layout_.mft_runs, spc, sectors);
    if (layout_.mft_runs.empty()) return false;
  }

  // Offset 28 of a record header is the space allotted to the record. Everything that turns a
  // record number into an offset multiplies by this, so anything but a power of two from 256 to
  // 65536 is refused.
  const std::uint32_t record_size = LeReader(record).U32(28);
  if (record_size < 256 || record_size > 65536 || !std::has_single_bit(record_size)) return false;
  layout_.mft_record_size = record_size;

  // The larger figure is taken, so that a stale allocated size does not end the scan early;
  // MftScan measures its progress and its end by this.
  layout_.mft_size = std::max(allocated, RunListLength(layout_.mft_runs, bps, spc));

  // Record 6 is the volume bitmap, which recovery reads.
  std::vector<std::uint8_t> bitmap;
  // Has to come after the runs and the record size are set, since ReadRecord uses both. A bitmap
  // that cannot be read does not fail the load.
  if (ReadRecord(6, bitmap) && CheckFileRecord(bitmap)) {
    WalkAttributes(bitmap, bitmap.size(), kMaxLayoutAttributes,
                   [&](std::uint32_t type, std::size_t offset, std::size_t length) {
                     if (type != kAttrData) return true;
                     if (bitmap[offset + 8] != 0) {
                       layout_.bitmap_runs =
                           DecodeRuns(RunList(bitmap, offset, length)).value_or(std::vector<DataRun>{});
                     }
                     return false;
                   });
  }
  return true;
}

// Gives the record's bytes as they lie on the disk; callers run CheckFileRecord on them before
// they walk attributes. A record number whose byte offset would not fit 64 bits is refused, where
// a wrapped product would read some other record.
bool NtfsReader::ReadRecord(std::uint64_t record_number, std::vector<std::uint8_t>& out) const {
  out.resize(layout_.mft_record_size);
  const std::optional<std::uint64_t> offset = CheckedMul(record_number, layout_.mft_record_size);
  if (!offset) return false;
  return ReadThroughRuns(source_, layout_.mft_runs, *offset, out, layout_.bytes_per_sector,
                         layout_.sectors_per_cluster);
}

std::uint64_t NtfsReader::VolumeBytes() const {
  // An unknown volume size becomes the largest value, so that as a bound on a file's size it cuts
  // nothing.
  if (layout_.total_sectors == 0) return UINT64_MAX;
  return SaturatingMul(layout_.total_sectors, layout_.bytes_per_sector);
}

void NtfsReader::LogLayout() const {
  if (log_ == nullptr) return;
  char line[96];
  std::snprintf(line, sizeof line, "MFT record size %u\r\n", layout_.mft_record_size);
  log_->AppendLogLine(line);
  std::snprintf(line, sizeof line, "MFT start cluster %llu\r\n",
                static_cast<unsigned long long>(layout_.mft_start_cluster));
  log_->AppendLogLine(line);
  std::snprintf(line, sizeof line, "Sectors per cluster %u\r\n", layout_.sectors_per_cluster);
  log_->AppendLogLine(line);
  std::snprintf(line, sizeof line, "Total disk sectors %llu\r\n",
                static_cast<unsigned long long>(layout_.total_sectors));
  log_->AppendLogLine(line);
  log_->AppendLogLine("Scanning MFT\r\n");
}

// Turns a byte offset in the MFT into a volume sector, or nothing past the last run. With
// 4096-byte clusters, 512-byte sectors and runs of 4 clusters at 100 and 500, offset 20480 is in
// cluster 5: the first run takes off 16384, and 4096 bytes into the second is sector 4008.
std::optional<std::uint64_t> NtfsReader::MftSector(std::uint64_t offset) const {
  const std::uint64_t cluster_bytes =
      std::uint64_t{layout_.sectors_per_cluster} * layout_.bytes_per_sector;
  if (cluster_bytes == 0) return std::nullopt;
  for (const DataRun& run : layout_.mft_runs) {
    // Comparing in clusters avoids multiplying a run length that may be damaged. The subtraction
    // below is reached when the offset is at least the run's size, so it cannot go below zero.
    if (offset / cluster_bytes < run.length)
      return (run.start_cluster * cluster_bytes + offset) / layout_.bytes_per_sector;
    offset -= run.length * cluster_bytes;
  }
  return std::nullopt;
}

void NtfsReader::LogUnreadable(const UnreadableRecords& records) const {
  if (log_ == nullptr) return;
  char line[160];
  std::snprintf(line, sizeof line,
                "MFT records %llu to %llu could not be read (sectors %llu to %llu) - skipped\r\n",
                static_cast<unsigned long long>(records.first_record),
                static_cast<unsigned long long>(records.last_record),
                static_cast<unsigned long long>(records.first_sector),
                static_cast<unsigned long long>(records.last_sector));
  log_->AppendLogLine(line);
}

// Walks the MFT from record 0 until its end, a cancel, or a wait that tells it to stop. A damaged
// stretch does not end the walk: a failed read inside the runs is noted and passed over, and one
// beyond them is taken as the end.
void NtfsReader::MftScan(bool deep) {
  if (!deep) LogLayout();
  directories_.Clear();
  // Both caches describe the folders of one walk; kept over, they would give a later scan outdated
  // names.
  folder_names_.clear();
  last_parent_ = {};
  const std::size_t record_size = layout_.mft_record_size;
  const std::uint32_t bytes_per_sector = layout_.bytes_per_sector;
  // A small MFT needs no full batch buffer; the buffer is filled by reads
  // before any record in it is parsed, so it is not cleared first.
  const std::size_t batch = static_cast<std::size_t>(std::clamp<std::uint64_t>(
      record_size > 0 ? (layout_.mft_size + record_size - 1) / record_size : 1, 1, kRecordsPerRead));
  // The batch is the MFT's size in records, rounded up and held between 1 and 256: a 102,400-byte
  // MFT of 1024-byte records needs 100. An unknown size of 0 still gives room for one record.
  LargeArray<std::uint8_t> storage(batch * record_size);
  if (storage.size() == 0) {
    if (log_ != nullptr) log_->AppendLogLine(kMftNotReadLine);
    return;
  }
  const std::span<std::uint8_t> chunk(storage.begin(), storage.size());
  // Unreadable records are skipped; each stretch of them on the disk is
  // logged once, when it ends.
  std::optional<UnreadableRecords> unreadable;
  const auto note_unreadable = [&](std::uint64_t number) {
    const std::optional<std::uint64_t> first = MftSector(number * record_size);
    const std::optional<std::uint64_t> last = MftSector((number + 1) * record_size - 1);
    if (!first || !last) return false;  // beyond the MFT's runs
    // A record joins the stretch when it follows both by number and on the disk. Starting in the
    // same sector counts too: with 4096-byte sectors four 1024-byte records share one. A fragment
    // boundary begins a new stretch, so each logged sector range is contiguous.
    const bool adjoins = unreadable && unreadable->last_record + 1 == number &&
                         *first >= unreadable->last_sector && *first <= unreadable->last_sector + 1;
    if (adjoins) {
      unreadable->last_record = number;
      unreadable->last_sector = *last;
      return true;
    }
    if (unreadable) LogUnreadable(*unreadable);
    unreadable = UnreadableRecords{number, number, *first, *last};
    return true;
  };
  // The way out of the loop: a stretch still open when the scan ends is logged here or not at all.
  const auto end = [&] {
    if (unreadable) LogUnreadable(*unreadable);
  };
  for (std::uint64_t first = 0;; first += batch) {
    // Records are read many at a time; where that fails (the MFT's runs end
    // inside the batch, or a sector cannot be read), one at a time.
    const bool whole = ReadThroughRuns(source_, layout_.mft_runs, first * record_size, chunk,
                                       bytes_per_sector, layout_.sectors_per_cluster);
    for (std::size_t k = 0; k < batch; ++k) {
      const std::uint64_t number = first + k;
      const std::span<std::uint8_t> record = chunk.subspan(k * record_size, record_size);
      // After a failed batch the buffer's contents cannot be relied on, so each record is read
      // again into its own part of it.
      const bool read = whole || ReadThroughRuns(source_, layout_.mft_runs, number * record_size,
                                                 record, bytes_per_sector, layout_.sectors_per_cluster);
      if (!read && !note_unreadable(number)) return end();
      if (!flags_.WaitWhileHeld(kHoldPoll)) return end();
      if (read) {
        // A readable record closes the stretch before it; the exchange empties it, so that it is
        // not logged again at the end.
        if (unreadable) LogUnreadable(*std::exchange(unreadable, std::nullopt));
        ParseFileRecord(record, number, deep);
      }
      // Division rounds down, so 100 is not reached before a record ends at or beyond mft_size: of
      // 100 records, number 98 gives 99 and number 99 gives 100. With an unknown size the scan
      // stops after its first record.
      const std::uint64_t percent =
          layout_.mft_size > 0 ? (number + 1) * record_size * 100 / layout_.mft_size : 100;
      if (options_.progress != nullptr) options_.progress->percent = static_cast<double>(percent);
      if (percent == 100 || flags_.cancel.load()) return end();
    }
  }
}

// Returns false for a record that fails its check or has malformed attributes, and true for any
// other, kept or not. Extents go into the shared table during the walk, before it is known whether
// the file qualifies, so each later exit without a stored file must cut the table back to
// extents_before.
bool NtfsReader::ParseFileRecord(std::span<std::uint8_t> record, std::uint64_t record_number,
                                 bool deep) {
  if (!CheckFileRecord(record)) return false;
  ++records_parsed_;
  LeReader r(record);
  // Bit 0 of the flags means in use and bit 1 means folder, so 1 is an existing file and 0 a
  // deleted one.
  const std::uint16_t flags = r.U16(22);
  const bool active = flags == 1;
  // Deep scans take every file. Otherwise a deleted file qualifies at once if no folder
  // restriction is set; the rest is decided below, once the parent's path is known.
  bool qualifies = deep || (flags == 0 && options_.folder_restriction.empty());
  if (r.U16(20) > kAttributeArea) return true;

  RecordFacts facts;
  ExtentTable& extents = store_.Extents();
  const std::size_t extents_before = extents.Count();
  const std::size_t name_limit = std::max<std::size_t>(kAttributeArea, layout_.bytes_per_sector);
  const std::size_t limit = std::min<std::size_t>(record.size(), layout_.mft_record_size);
  bool beyond_area = false;

  const AttributeWalk walk = WalkAttributes(
      record, limit, kMaxAttributes, [&](std::uint32_t type, std::size_t offset, std::size_t length) {
        flags_.WaitWhileHeld(kHoldPoll);
        // This is the value's place in a resident attribute. A non-resident one has other data at
        // offset 20, so its branch must not use it.
        const std::size_t content = offset + r.U16(offset + 20);
        if (type == kAttrStandardInformation && r.Has(content, 32)) {
          const auto local = [&](std::uint64_t utc) {
            // Zero stays zero: a missing modification time is recognised by it below, and shifting
            // it would turn it into a false date.
            return utc == 0 ? 0 : static_cast<FileTime>(static_cast<std::int64_t>(utc) - bias_ticks_);
          };
          facts.times_seen = true;
          facts.created = local(r.U64(content));
          facts.modified = local(r.U64(content + 8));
          facts.accessed = local(r.U64(content + 24));
        } else if (type == kAttrFileName && r.U16(offset + 20) <= name_limit &&
                   r.Has(content, 66 + 2 * std::size_t{r.U8(content + 64)})) {
          const std::uint8_t name_space = r.U8(content + 65);
          const std::uint32_t name_flags = r.U32(content + 56);
          facts.parent = ParentReference(r, content);
          if (name_flags & kFileNameDirectoryFlag) {
            // A folder: remembered for the deep scans, by its long name.
            const std::uint32_t own = r.U32(44);
            // Older record headers end at offset 42, where their update sequence begins, and hold
            // no record number at 44; a larger offset shows that the number is there. The root and
            // the records below it are not queued, but folders directly under the root (parent 5)
            // are.
            if (own > kRootRecord && facts.parent > 4 && r.U16(4) > 42 && name_space != kNamespaceDos) {
              directories_.QueueDirectory({own, 0, FileNameText(r, content), facts.modified,
                                           static_cast<std::uint32_t>(facts.parent)});
            }
          } else if (name_space != kNamespaceDos) {
            // The name's own times stand in when no $STANDARD_INFORMATION came before it.
            if (!facts.times_seen) {
              facts.modified = r.U64(content + 16);
              facts.created = r.U64(content + 8);
              facts.accessed = r.U64(content + 32);
            }
            facts.attributes = name_flags;
            // With several long names, as hard links give, the last one wins. Just its offset is
            // kept, which saves converting names of records that get dropped.
            facts.name_content = content;
            facts.name_seen = true;
          }
        } else if (type == kAttrData && !facts.data_seen) {
          // The first $DATA is taken as the file's content; further ones are named streams.
          // LocateFileData makes the same choice.
          facts.data_seen = true;
          if (r.U8(offset + 8) != 0) {
            facts.resident = false;
            // Data in clusters may have been overwritten since a deletion, whereas a resident
            // value lies in this very record, hence Moderate here and Excellent below.
            facts.condition = kConditionModerate;
            // Keeps 40 bits, so sizes stay below 1 TiB; LocateFileData uses the same mask, and the
            // two must agree.
            facts.data_size = r.U64(offset + 48) & 0xFF'FFFF'FFFF;
            const std::span<const std::uint8_t> run_list = RunList(record, offset, length);
            const std::vector<DataRun> runs = DecodeRuns(run_list).value_or(std::vector<DataRun>{});
            // Until the deep scans learn the cluster size only the volume bounds the runs.
            facts.data_held = layout_.sectors_per_cluster > 0
                                  ? RunListLength(runs, layout_.bytes_per_sector, layout_.sectors_per_cluster)
                                  : VolumeBytes();
            for (const DataRun& run : runs) {
              if (run.sparse) continue;  // holes occupy no clusters
              const std::int32_t added =
                  extents.AddExtent(run.start_cluster, run.length, kExtentInClusters, 0);
              // When the table takes no more, the file keeps the extents added so far, and its
              // count covers just those.
              if (added < 0) break;
              if (facts.first_extent < 0) facts.first_extent = added;
              facts.extent_count = facts.extent_count < 0 ? 1 : facts.extent_count + 1;
            }
            if (deep && layout_.sectors_per_cluster == 0) VoteForClusterSize(facts.data_size, run_list);
          } else {
            facts.resident = true;
            facts.condition = kConditionExcellent;
            facts.data_size = r.U32(offset + 16);
            // What recovery can take: the record's bytes from the value on.
            facts.data_held = limit > content ? limit - content : 0;
          }
        }
        beyond_area = offset + length > kAttributeArea;
        return !beyond_area;
      });
  if (walk == AttributeWalk::Malformed) {
    extents.Truncate(extents_before);
    return false;
  }

  const auto drop = [&] { extents.Truncate(extents_before); };
  // A file needs a complete attribute list, a modification time, data and a long name; anything
  // less is dropped without being an error.
  if (walk != AttributeWalk::EndMark || facts.modified == 0 || !facts.data_seen ||
      !facts.name_seen || (facts.resident && facts.data_size > kMaxResidentSize)) {
    drop();
    return true;
  }
  // Stays null in a deep scan, which stores the file with its parent reference and no path.
  const ParentFolder* parent = nullptr;
  if (!deep) {
    // Points into the one-entry cache that the next ResolveParent call overwrites, so this pointer
    // and the path view taken from it hold for this record only.
    parent = &ResolveParent(facts.parent);
    qualifies = qualifies || parent->in_recycle_bin;
    const std::string& restriction = options_.folder_restriction;
    // A restriction replaces the earlier answer, so existing files match too. With a parent path
    // of "\Docs\Old" and the restriction "Docs", the leading backslash is dropped and the first
    // four characters are compared. Files with an empty parent path do not qualify under a
    // restriction.
    if (!restriction.empty() && !parent->path.empty()) {
      const std::string_view relative = std::string_view(parent->path).substr(1);
      qualifies = relative.size() >= restriction.size() &&
                  EqualText(relative.substr(0, restriction.size()), restriction);
    }
  }
  const bool in_recycle_bin = parent != nullptr && parent->in_recycle_bin;
  // Names beginning with '$' are the volume's own files, except in a recycle
  // bin, which keeps deleted files' data as $R... with $I... beside them.
  if (!qualifies || (r.U8(facts.name_content + 64) > 0 && r.U16(facts.name_content + 66) == '$' &&
                     !in_recycle_bin)) {
    drop();
    return true;
  }
  const std::string name = FileNameText(r, facts.name_content);
  const std::string_view path = parent != nullptr ? std::string_view(parent->path) : std::string_view();

  FoundFileInput input;
  input.name = name;
  // The size in $FILE_NAME is only brought up to date when the name changes;
  // the data attribute's own size is the file's real size. A size beyond
  // what the data can hold (a damaged record) is cut to it, and the file is
  // Poor: recovery would otherwise write what is not there.
  input.condition = facts.condition;
  // For example, ten 4096-byte clusters hold 40,960 bytes; a record claiming 50,000 is cut to
  // that. The log line comes before the cut because it states both figures.
  if (facts.data_size > facts.data_held) {
    // The root's path is empty: the list shows its files under "\".
    const bool in_root = !deep && path.empty() && facts.parent < kFirstLostParent;
    LogSizeCut(log_, in_root ? std::string_view("\\") : path, name, facts.data_size,
               facts.data_held);
    facts.data_size = facts.data_held;
    input.size_cut = true;
    input.condition = kConditionPoor;
  }
  input.size = static_cast<std::int64_t>(facts.data_size);
  input.resident = facts.resident;
  // An empty path has two meanings, told apart by the parent: with parent 5 the file is in the
  // root and the path is passed on as empty; with parent 40 the folder could not be found and the
  // path is left unset.
  if (!(path.empty() && facts.parent >= kFirstLostParent)) input.path = path;
  input.attributes = static_cast<std::uint8_t>(facts.attributes);
  input.modified = facts.modified;
  input.created = facts.created;
  input.accessed = facts.accessed;
  // The record number serves as the file's start; LocateFileData takes such a number to find the
  // data again.
  input.start = record_number;
  input.active = active ? 1 : 0;
  input.first_extent = facts.first_extent;
  input.extent_count = facts.extent_count;
  input.parent_ref = static_cast<std::uint32_t>(facts.parent);
  const std::uint32_t before = store_.Count();
  store_.AddFoundFile(input);
  // An unchanged count shows that the store did not take the file, whose extents would then have
  // no owner.
  if (store_.Count() == before) drop();
  return true;
}

// The entry is inserted before anything is read, so a record that is unreadable or no folder is
// remembered as unusable and not read again for each of its files.
const NtfsReader::FolderName& NtfsReader::ReadFolderName(std::uint64_t record_number) {
  const auto [entry, added] = folder_names_.try_emplace(record_number);
  FolderName& folder = entry->second;
  if (!added || !ReadRecord(record_number, path_record_) || !CheckFileRecord(path_record_))
    return folder;
  LeReader r(path_record_);
  WalkAttributes(path_record_, path_record_.size(), kMaxAttributes,
                 [&](std::uint32_t type, std::size_t offset, std::size_t) {
                   const std::size_t content = offset + r.U16(offset + 20);
                   // The bounds test stands before the reads that depend on it. The first long
                   // name with the folder flag is taken; short DOS names are passed over.
                   if (type != kAttrFileName || !r.Has(content, 66 + 2 * std::size_t{r.U8(content + 64)}) ||
                       !(r.U32(content + 56) & kFileNameDirectoryFlag) ||
                       r.U8(content + 65) == kNamespaceDos) {
                     return true;
                   }
                   folder.usable = true;
                   folder.name = FileNameText(r, content);
                   folder.parent = ParentReference(r, content);
                   return false;
                 });
  return folder;
}

const NtfsReader::ParentFolder& NtfsReader::ResolveParent(std::uint64_t record_number) {
  // Neighbouring records often share a folder, so remembering the last parent saves building the
  // same path again.
  if (last_parent_.known && last_parent_.record == record_number) return last_parent_;
  last_parent_.known = true;
  last_parent_.record = record_number;
  last_parent_.path = ResolveNtfsPath(record_number);
  // The leading backslash is dropped for the test; an empty path has none, and substr(1) on it
  // would throw.
  last_parent_.in_recycle_bin =
      IsRecycleBinPath(std::string_view(last_parent_.path).substr(last_parent_.path.empty() ? 0 : 1));
  return last_parent_;
}

// Climbs from a folder to the root and collects names innermost first: record 60 "Old" under
// record 50 "Docs" under the root gives "Old", "Docs". Returns an empty text both for the root
// itself and for a parent that is no usable folder; the caller has to tell them apart.
std::string NtfsReader::ResolveNtfsPath(std::uint64_t record_number) {
  path_folders_.clear();
  path_records_.clear();
  bool reaches_root = true;
  std::size_t chars = 1;  // the leading backslash
  while (record_number > kRootRecord) {
    // A folder met twice: the parents lead round in a loop and never reach
    // the root.
    if (std::find(path_records_.begin(), path_records_.end(), record_number) != path_records_.end()) {
      reaches_root = false;
      break;
    }
    const FolderName& folder = ReadFolderName(record_number);
    if (!folder.usable) {
      // A parent that is no folder (or cannot be read) above known folders
      // leaves the way to the root unknown.
      reaches_root = path_folders_.empty();
      break;
    }
    path_records_.push_back(record_number);
    path_folders_.push_back(folder.name);
    // Each folder adds at least one, so the length limit also bounds how deep the climb can go.
    chars += CountCharsUpTo(folder.name, kMaxTextChars) + 1;
    if (chars > kMaxTextChars) break;  // too long to show whole: FolderPath cuts it
    record_number = folder.parent;
  }
  if (path_folders_.empty()) return {};
  return FolderPath(path_folders_, reaches_root);
}

// Returns the content itself for a resident file, and the runs and size for any other. Nothing
// comes back when the record cannot be read, has no $DATA, or its run list cannot be decoded.
std::optional<NtfsFileData> NtfsReader::LocateFileData(std::uint64_t record_number) const {
  // The MFT is read through its own runs: it may be fragmented.
  std::vector<std::uint8_t> record;
  if (!ReadRecord(record_number, record)) return std::nullopt;
  if (!CheckFileRecord(record)) {
    if (!layout_.records_by_sector) return std::nullopt;
    // Found at an odd sector: taken from there as it reads.
    const std::optional<std::uint64_t> offset = CheckedMul(record_number, layout_.mft_record_size);
    // Here the number is a position in sectors from the volume's start, not a place in the MFT's
    // runs. Record 100 at 1024 bytes and 512-byte sectors is read from sector 201, one past the
    // even place.
    if (!offset ||
        source_.ReadSectors(*offset / layout_.bytes_per_sector + 1, layout_.mft_record_size / layout_.bytes_per_sector,
                            record, layout_.bytes_per_sector) == 0) {
      return std::nullopt;
    }
    CheckFileRecord(record);
  }
  LeReader r(record);
  std::optional<NtfsFileData> data;
  WalkAttributes(record, record.size(), kMaxAttributes,
                 [&](std::uint32_t type, std::size_t offset, std::size_t length) {
                   if (type != kAttrData) return true;
                   if (r.U8(offset + 8) == 0) {
                     // A resident value claiming more than the record holds
                     // is cut at the record's end.
                     const std::size_t content = offset + r.U16(offset + 20);
                     // Checked before the subtraction below, which would otherwise wrap to a huge
                     // size.
                     if (content > record.size()) return false;
                     const std::size_t size = std::min<std::size_t>(r.U32(offset + 16),
                                                                    record.size() - content);
                     data.emplace();
                     data->resident = true;
                     data->content.assign(record.begin() + static_cast<std::ptrdiff_t>(content),
                                          record.begin() + static_cast<std::ptrdiff_t>(content + size));
                     return false;
                   }
                   auto runs = DecodeRuns(RunList(record, offset, length));
                   if (!runs) return false;
                   data.emplace();
                   data->runs = std::move(*runs);
                   data->size = r.U64(offset + 48) & 0xFF'FFFF'FFFF;
                   return false;
                 });
  return data;
}

// Estimates sectors per cluster from one file, as its size in sectors over its clusters, and
// counts a vote for that power of two. With 512-byte sectors, 1,000,000 bytes are 1954 sectors; in
// 245 clusters that rounds up to 8 sectors each, a vote at index 3.
void NtfsReader::VoteForClusterSize(std::uint64_t size, std::span<const std::uint8_t> run_list) {
  // Small files mislead, because their last cluster is mostly unused: 600 bytes in one 8-sector
  // cluster would vote for 2.
  if (size <= 65536 || layout_.bytes_per_sector == 0) return;
  // Only runs encoded within the first 100 bytes of the list count.
  const auto runs = DecodeRuns(run_list.first(std::min<std::size_t>(run_list.size(), 100)));
  std::uint64_t clusters = 0;
  // Sparse runs count as well, since the file's size includes its holes.
  for (const DataRun& run : runs.value_or(std::vector<DataRun>{})) clusters += run.length;
  if (clusters == 0) return;
  const std::uint64_t sectors = (size + layout_.bytes_per_sector - 1) / layout_.bytes_per_sector;
  std::uint64_t candidate = (sectors + clusters - 1) / clusters;
  // Rounds up to a power of two, as the division gives too little when the last cluster is partly
  // filled: 5 becomes 8 and 100 becomes 128. From 129 on the answer is 256, the largest vote.
  if (candidate > 2) candidate = candidate >= 129 ? 256 : std::max<std::uint64_t>(4, std::bit_ceil(candidate));
  const int index = candidate <= 1 ? 0 : std::countr_zero(candidate);
  if (index < static_cast<int>(votes_.size())) ++votes_[static_cast<std::size_t>(index)];
}

}  // namespace qm
