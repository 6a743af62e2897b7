#include "scan/file_data.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/checked_math.h"
#include "scan/fat_table.h"

namespace qm {
namespace {

// One piece of a file: `read` fills a buffer of `bytes`, of which the first
// `take` bytes belong to the file.
struct Piece {
  std::function<void(std::span<std::uint8_t>)> read;
  std::size_t bytes = 0;
  std::size_t take = 0;
};

// Gives the next piece of the file; false when there is none.
using NextPiece = std::function<bool(Piece&)>;

// A thread that reads one piece at a time for the thread that hands the
// pieces on, so that the next piece is read while the sink takes the current
// one. It waits for work between pieces and between files.
class ReadAhead {
 public:
  ReadAhead() : thread_([this] { Loop(); }) {}
  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts reading `piece` into `into`; the last read must have been waited for.
  void Start(const Piece& piece, std::span<std::uint8_t> into) {
    std::lock_guard lock(mutex_);
    piece_ = &piece;
    into_ = into;
    wake_.notify_all();
  }
  // Returns once the read started last is done (at once when there is none).
  void Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return piece_ == nullptr; });
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || piece_ != nullptr; });
      if (quit_) return;
      const Piece& piece = *piece_;
      const std::span<std::uint8_t> into = into_;
      lock.unlock();
      piece.read(into);
      lock.lock();
      piece_ = nullptr;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const Piece* piece_ = nullptr;  // the read under way; null when idle
  std::span<std::uint8_t> into_;
  bool quit_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

// Leaving the scope waits for the worker's read, also when the sink throws,
// so that the piece and the buffer it fills outlive the read.
struct AwaitRead {
  ReadAhead* worker;
  ~AwaitRead() {
    if (worker != nullptr) worker->Wait();
  }
};

}  // namespace

// A reader's two buffers and its read-ahead thread.
class ChunkPump {
 public:
  // Reads the pieces into the two buffers in turn and hands each to the
  // sink. With `read_ahead` (files of more than one piece) the next piece is
  // read on the worker meanwhile; the pieces are worked out on this thread.
  FileDataOutcome Run(const NextPiece& next, std::size_t largest_piece, bool read_ahead,
                      const DataSink& sink) {
    Piece current;
    if (!next(current)) return FileDataOutcome::Delivered;
    Reserve(largest_piece);
    if (read_ahead && !worker_) worker_.emplace();
    ReadAhead* const worker = read_ahead ? &*worker_ : nullptr;
    current.read(Half(0, current.bytes));
    for (int half = 0;; half ^= 1) {
      Piece following;
      const bool more = next(following);
      bool go_on = false;
      {
        const AwaitRead await{worker};
        const std::span<std::uint8_t> other = Half(half ^ 1, more ? following.bytes : 0);
        if (more && worker != nullptr) {
          worker->Start(following, other);
        } else if (more) {
          following.read(other);
        }
        go_on = sink(std::span<const std::uint8_t>(Half(half, current.take)));
      }
      if (!go_on) return FileDataOutcome::Stopped;
      if (!more) return FileDataOutcome::Delivered;
      current = std::move(following);
    }
  }

 private:
  // Buffers of a chunk at least, made once; only reads beyond a chunk (a
  // large cluster read whole, a coarse device granularity) make them grow.
  // Left uninitialised: every read fills all it is given, and pages never
  // touched cost nothing.
  void Reserve(std::size_t largest_piece) {
    if (largest_piece <= half_bytes_) return;
    half_bytes_ = std::max(largest_piece, kFileDataChunkBytes);
    storage_ = std::make_unique_for_overwrite<std::uint8_t[]>(2 * half_bytes_);
  }
  std::span<std::uint8_t> Half(int half, std::size_t bytes) {
    return std::span(storage_.get() + static_cast<std::size_t>(half) * half_bytes_, bytes);
  }

  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t half_bytes_ = 0;
  std::optional<ReadAhead> worker_;
};

namespace {

void Zeros(std::span<std::uint8_t> buffer) { std::fill(buffer.begin(), buffer.end(), std::uint8_t{0}); }

// The fewest sectors a read may ask for: a device with a coarse read
// granularity (in 512-byte units) refuses smaller reads.
std::uint32_t LeastSectors(const FileDataSource& from, std::uint32_t bytes_per_sector) {
  const std::uint64_t units = static_cast<std::uint64_t>(std::max(from.read_granularity, 1));
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(units * 512 / bytes_per_sector, 1));
}

// Reads sectors into the buffer. A read that fails is tried again `step`
// sectors at a time, so that a bad sector costs only itself and not the
// whole chunk; what still fails reads as zeros and is noted in `unreadable`
// as far as it lies within the first `counted` sectors (the file's own, not
// the slack after its end). Sectors beyond the end of the source are not
// the file's bytes either: they fail like bad ones.
std::function<void(std::span<std::uint8_t>)> SectorRead(const SectorSource& source,
                                                         std::uint64_t sector, std::uint32_t count,
                                                         std::uint32_t bytes_per_sector,
                                                         std::uint32_t step, std::uint64_t counted,
                                                         UnreadableSectors& unreadable) {
  return [&source, &unreadable, sector, count, bytes_per_sector, step, counted](std::span<std::uint8_t> buffer) {
    ReadSectorsSalvaging(source, sector, count, buffer, bytes_per_sector, step,
                         [&](std::uint64_t first, std::uint32_t sectors) {
                           if (first - sector < counted)
                             unreadable.Add(first, std::min<std::uint64_t>(sectors, counted - (first - sector)));
                         },
                         PastEnd::Unreadable);
  };
}

FileDataOutcome ReadCarved(ChunkPump& pump, std::uint64_t first_sector, std::uint64_t size,
                           const FileDataSource& from, UnreadableSectors& unreadable,
                           const DataSink& sink) {
  const std::uint32_t bps = from.bytes_per_sector;
  if (bps == 0) return FileDataOutcome::NoData;
  const std::uint64_t sectors_per_read = std::max<std::uint64_t>(kFileDataChunkBytes / bps, 1);
  std::uint64_t done = 0;
  const NextPiece next = [&](Piece& piece) {
    if (done >= size) return false;
    const std::uint64_t sectors = std::min(sectors_per_read, (size - done + bps - 1) / bps);
    piece.read = SectorRead(*from.source, first_sector + done / bps, static_cast<std::uint32_t>(sectors),
                            bps, LeastSectors(from, bps), sectors, unreadable);
    piece.bytes = static_cast<std::size_t>(sectors * bps);
    piece.take = static_cast<std::size_t>(std::min<std::uint64_t>(piece.bytes, size - done));
    done += piece.take;
    return true;
  };
  const std::size_t largest = static_cast<std::size_t>(sectors_per_read * bps);
  return pump.Run(next, largest, size > largest, sink);
}

// The cluster after `cluster`, by the follow rule; where the rule gives
// none, the next cluster on the volume.
std::uint64_t FollowCluster(FatTable& table, ClusterFollow follow, std::uint64_t cluster) {
  std::int64_t next = kNoCluster;
  if (follow == ClusterFollow::FreeRunOrChain) {
    const std::uint64_t free = table.FatNextFreeCluster(cluster);
    if (free != cluster) next = static_cast<std::int64_t>(free);
  } else if (follow == ClusterFollow::Chain) {
    next = table.FatNextCluster(cluster);
  }
  return next == kNoCluster ? cluster + 1 : static_cast<std::uint64_t>(next);
}

FileDataOutcome ReadFat(ChunkPump& pump, std::uint64_t first_cluster, std::uint64_t size,
                        const FileDataSource& from, UnreadableSectors& unreadable, const DataSink& sink) {
  const FatLayout& layout = *from.fat;
  const std::uint64_t cluster_bytes = std::uint64_t{layout.sectors_per_cluster} * layout.bytes_per_sector;
  if (cluster_bytes == 0) return FileDataOutcome::NoData;
  FatTable table(*from.source, layout);
  ClusterFollow follow = from.fat_follow;
  if (follow == ClusterFollow::FreeRunOrChain && !table.IsFree(first_cluster))
    follow = ClusterFollow::Chain;
  // A single cluster is read with at least the device's read granularity.
  const std::uint64_t least_sectors = std::uint64_t{layout.sectors_per_cluster} *
                                      static_cast<std::uint64_t>(std::max(from.read_granularity, 1));
  const std::uint64_t max_run = std::max<std::uint64_t>(kFileDataChunkBytes / cluster_bytes, 1);
  const std::size_t largest =
      static_cast<std::size_t>(std::max(max_run * cluster_bytes, least_sectors * layout.bytes_per_sector));
  const std::uint64_t last_cluster = layout.total_clusters + 1;

  std::uint64_t done = 0;
  std::uint64_t current = first_cluster;
  bool on_volume = current <= last_cluster && layout.ClusterSector(current) >= 0;
  const NextPiece next = [&](Piece& piece) {
    if (done >= size) return false;
    if (!on_volume) {
      // A chain that leads off the volume leaves the rest of the file unknown.
      piece.read = Zeros;
      piece.bytes = piece.take = static_cast<std::size_t>(std::min<std::uint64_t>(largest, size - done));
      done += piece.take;
      return true;
    }
    // The clusters that follow on directly take one read.
    std::uint64_t count = 1;
    std::uint64_t after = 0;
    bool after_known = false;
    while (count < max_run && count * cluster_bytes < size - done && current + count <= last_cluster) {
      after = FollowCluster(table, follow, current + count - 1);
      after_known = true;
      if (after != current + count) break;
      after_known = false;
      ++count;
    }
    const std::uint64_t sectors = std::max(count * layout.sectors_per_cluster, least_sectors);
    piece.bytes = static_cast<std::size_t>(sectors * layout.bytes_per_sector);
    piece.take = static_cast<std::size_t>(std::min(count * cluster_bytes, size - done));
    piece.read = SectorRead(*from.source, static_cast<std::uint64_t>(layout.ClusterSector(current)),
                            static_cast<std::uint32_t>(sectors), layout.bytes_per_sector,
                            LeastSectors(from, layout.bytes_per_sector),
                            (piece.take + layout.bytes_per_sector - 1) / layout.bytes_per_sector, unreadable);
    done += piece.take;
    current = after_known ? after : FollowCluster(table, follow, current + count - 1);
    on_volume = current <= last_cluster && layout.ClusterSector(current) >= 0;
    return true;
  };
  return pump.Run(next, largest, size > largest, sink);
}

// Where byte `offset` of the data the runs describe lies.
enum class RunPlace { OnDisk, Sparse, BeyondRuns };
RunPlace PlaceInRuns(std::span<const DataRun> runs, std::uint64_t offset, const NtfsLayout& layout,
                     std::uint64_t& sector) {
  const std::uint64_t cluster_bytes = std::uint64_t{layout.sectors_per_cluster} * layout.bytes_per_sector;
  if (cluster_bytes == 0) return RunPlace::BeyondRuns;
  for (const DataRun& run : runs) {
    const std::optional<std::uint64_t> run_bytes = CheckedMul(run.length, cluster_bytes);
    if (!run_bytes) return RunPlace::BeyondRuns;
    if (offset >= *run_bytes) {
      offset -= *run_bytes;
      continue;
    }
    if (run.sparse) return RunPlace::Sparse;
    sector = run.start_cluster * layout.sectors_per_cluster + offset / layout.bytes_per_sector;
    return RunPlace::OnDisk;
  }
  return RunPlace::BeyondRuns;
}

FileDataOutcome ReadNtfs(ChunkPump& pump, std::uint64_t record_number, std::uint64_t max_bytes,
                         const FileDataSource& from, UnreadableSectors& unreadable, const DataSink& sink) {
  const NtfsReader& reader = *from.ntfs;
  const auto data = reader.LocateFileData(record_number);
  if (!data) return FileDataOutcome::NoData;
  if (data->resident) {
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(data->content.size(), max_bytes));
    if (take > 0 && !sink(std::span(data->content).first(take))) return FileDataOutcome::Stopped;
    return FileDataOutcome::Delivered;
  }
  const NtfsLayout& layout = reader.Layout();
  const std::uint64_t size = std::min(data->size, max_bytes);
  // Pieces are read in whole sectors, so the run reader can place them
  // straight into the buffer instead of going through one of its own; the
  // bytes past the size are the last cluster's slack and are not delivered.
  const std::uint64_t sector = std::max<std::uint32_t>(layout.bytes_per_sector, 1);
  const auto whole_sectors = [sector](std::uint64_t bytes) { return (bytes + sector - 1) / sector * sector; };
  const std::size_t largest =
      static_cast<std::size_t>(whole_sectors(std::min<std::uint64_t>(size, kFileDataChunkBytes)));
  std::uint64_t done = 0;
  const SectorSource& source = *from.source;
  const std::vector<DataRun>& runs = data->runs;
  const NextPiece next = [&](Piece& piece) {
    if (done >= size) return false;
    const std::uint64_t offset = done;
    piece.take = static_cast<std::size_t>(std::min<std::uint64_t>(largest, size - done));
    const std::size_t take = piece.take;
    piece.read = [&source, &runs, &layout, &unreadable, offset, take, sector](std::span<std::uint8_t> buffer) {
      if (ReadThroughRuns(source, runs, offset, buffer, layout.bytes_per_sector, layout.sectors_per_cluster,
                          PastEnd::Unreadable))
        return;
      // Sector by sector, so that only the sectors that fail are lost. Runs
      // that end before the size says give zeros too, but nothing was read
      // there to fail.
      for (std::size_t at = 0; at < buffer.size(); at += sector) {
        const std::span<std::uint8_t> one = buffer.subspan(at, sector);
        std::uint64_t on_volume = 0;
        if (PlaceInRuns(runs, offset + at, layout, on_volume) != RunPlace::OnDisk) {
          Zeros(one);
        } else if (source.ReadSectors(on_volume, 1, one, layout.bytes_per_sector, PastEnd::Unreadable) == 0) {
          Zeros(one);
          if (at < take) unreadable.Add(on_volume, 1);
        }
      }
    };
    piece.bytes = static_cast<std::size_t>(whole_sectors(piece.take));
    done += piece.take;
    return true;
  };
  return pump.Run(next, largest, size > largest, sink);
}

}  // namespace

bool IsCarvedRecord(const FoundFile& record) {
  return record.attributes == kCarvedAttributes && record.accessed == 0 &&
         record.condition == kConditionModerate;
}

FileReader::FileReader(const FileDataSource& from)
    : from_(from), pump_(std::make_unique<ChunkPump>()) {}

FileReader::~FileReader() = default;

void UnreadableSectors::Add(std::uint64_t first, std::uint64_t sectors) {
  if (sectors == 0) return;
  count += sectors;
  const std::uint64_t last = first + (sectors - 1);
  if (!more_ranges && !ranges.empty() && ranges.back().Last() + 1 == first) {
    ranges.back() = *SectorRange::Make(ranges.back().First(), last);
  } else if (const auto range = SectorRange::Make(first, last); range && ranges.size() < kMaxRanges) {
    ranges.push_back(*range);
  } else {
    more_ranges = true;
  }
}

FileDataOutcome FileReader::Read(const FoundFile& record, std::uint64_t max_bytes,
                                 const DataSink& sink) {
  unreadable_ = {};
  if (from_.source == nullptr) return FileDataOutcome::NoData;
  const std::int64_t recorded_size = record.size;  // a packed field: copied, not referenced
  const std::uint64_t size =
      std::min(static_cast<std::uint64_t>(std::max<std::int64_t>(recorded_size, 0)), max_bytes);
  const std::uint64_t start = record.start;
  if (IsCarvedRecord(record)) return ReadCarved(*pump_, start, size, from_, unreadable_, sink);
  if (from_.fat != nullptr) return ReadFat(*pump_, start & 0xFFFF'FFFF, size, from_, unreadable_, sink);
  if (from_.ntfs != nullptr) return ReadNtfs(*pump_, start, size, from_, unreadable_, sink);
  return FileDataOutcome::Unsupported;
}

std::optional<std::vector<std::uint8_t>> LoadFoundFileData(const FoundFile& record,
                                                           const FileDataSource& from,
                                                           std::uint64_t max_bytes) {
  std::vector<std::uint8_t> data;
  const FileDataOutcome outcome =
      FileReader(from).Read(record, max_bytes, [&](std::span<const std::uint8_t> part) {
        data.insert(data.end(), part.begin(), part.end());
        return true;
      });
  if (outcome != FileDataOutcome::Delivered) return std::nullopt;
  return data;
}

}  // namespace qm
