#include "scan/file_data.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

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

// Runs reads on a second thread, so that the next piece is read while the
// sink writes the current one out.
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

  void Start(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    wake_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !job_; });
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || job_; });
      if (quit_) return;
      lock.unlock();
      job_();
      lock.lock();
      job_ = nullptr;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> job_;
  bool quit_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

// Reads the pieces into two buffers in turn and hands each to the sink.
// With `read_ahead` (files of more than one piece) the next piece is read on
// a second thread meanwhile; the pieces are worked out on this thread.
FileDataOutcome Pump(const NextPiece& next, std::size_t largest_piece, bool read_ahead,
                     const DataSink& sink) {
  std::vector<std::uint8_t> storage(2 * largest_piece);
  const std::span<std::uint8_t> halves[2] = {std::span(storage).first(largest_piece),
                                             std::span(storage).subspan(largest_piece)};
  std::optional<ReadAhead> helper;
  if (read_ahead) helper.emplace();
  Piece current;
  if (!next(current)) return FileDataOutcome::Delivered;
  current.read(halves[0].first(current.bytes));
  for (int half = 0;; half ^= 1) {
    Piece following;
    const bool more = next(following);
    const std::span<std::uint8_t> other = halves[half ^ 1].first(more ? following.bytes : 0);
    if (more) {
      if (helper) {
        helper->Start([&following, other] { following.read(other); });
      } else {
        following.read(other);
      }
    }
    const bool go_on = sink(std::span<const std::uint8_t>(halves[half]).first(current.take));
    if (helper) helper->Wait();
    if (!go_on) return FileDataOutcome::Stopped;
    if (!more) return FileDataOutcome::Delivered;
    current = std::move(following);
  }
}

// Reads sectors into the buffer; a failed read leaves zeros.
std::function<void(std::span<std::uint8_t>)> SectorRead(const SectorSource& source,
                                                         std::uint64_t sector, std::uint32_t count,
                                                         std::uint32_t bytes_per_sector) {
  return [&source, sector, count, bytes_per_sector](std::span<std::uint8_t> buffer) {
    if (source.ReadSectors(sector, count, buffer, bytes_per_sector) == 0)
      std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
  };
}

void Zeros(std::span<std::uint8_t> buffer) { std::fill(buffer.begin(), buffer.end(), std::uint8_t{0}); }

FileDataOutcome ReadCarved(std::uint64_t first_sector, std::uint64_t size, const FileDataSource& from,
                           const DataSink& sink) {
  const std::uint32_t bps = from.bytes_per_sector;
  if (bps == 0) return FileDataOutcome::NoData;
  const std::uint64_t sectors_per_read = std::max<std::uint64_t>(kFileDataChunkBytes / bps, 1);
  std::uint64_t done = 0;
  const NextPiece next = [&](Piece& piece) {
    if (done >= size) return false;
    const std::uint64_t sectors = std::min(sectors_per_read, (size - done + bps - 1) / bps);
    piece.read = SectorRead(*from.source, first_sector + done / bps,
                            static_cast<std::uint32_t>(sectors), bps);
    piece.bytes = static_cast<std::size_t>(sectors * bps);
    piece.take = static_cast<std::size_t>(std::min<std::uint64_t>(piece.bytes, size - done));
    done += piece.take;
    return true;
  };
  const std::size_t largest = static_cast<std::size_t>(sectors_per_read * bps);
  return Pump(next, largest, size > largest, sink);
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

FileDataOutcome ReadFat(std::uint64_t first_cluster, std::uint64_t size, const FileDataSource& from,
                        const DataSink& sink) {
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
    piece.read = SectorRead(*from.source, static_cast<std::uint64_t>(layout.ClusterSector(current)),
                            static_cast<std::uint32_t>(sectors), layout.bytes_per_sector);
    piece.bytes = static_cast<std::size_t>(sectors * layout.bytes_per_sector);
    piece.take = static_cast<std::size_t>(std::min(count * cluster_bytes, size - done));
    done += piece.take;
    current = after_known ? after : FollowCluster(table, follow, current + count - 1);
    on_volume = current <= last_cluster && layout.ClusterSector(current) >= 0;
    return true;
  };
  return Pump(next, largest, size > largest, sink);
}

FileDataOutcome ReadNtfs(std::uint64_t record_number, std::uint64_t max_bytes,
                         const FileDataSource& from, const DataSink& sink) {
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
  const std::size_t largest =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kFileDataChunkBytes));
  std::uint64_t done = 0;
  const SectorSource& source = *from.source;
  const std::vector<DataRun>& runs = data->runs;
  const NextPiece next = [&](Piece& piece) {
    if (done >= size) return false;
    const std::uint64_t offset = done;
    piece.read = [&source, &runs, &layout, offset](std::span<std::uint8_t> buffer) {
      // Runs that end before the size says give zeros, as a lost sector does.
      if (!ReadThroughRuns(source, runs, offset, buffer, layout.bytes_per_sector,
                           layout.sectors_per_cluster)) {
        Zeros(buffer);
      }
    };
    piece.bytes = piece.take = static_cast<std::size_t>(std::min<std::uint64_t>(largest, size - done));
    done += piece.take;
    return true;
  };
  return Pump(next, largest, size > largest, sink);
}

}  // namespace

bool IsCarvedRecord(const FoundFile& record) {
  return record.attributes == kCarvedAttributes && record.accessed == 0 &&
         record.condition == kConditionModerate;
}

FileDataOutcome ReadFoundFileData(const FoundFile& record, const FileDataSource& from,
                                  std::uint64_t max_bytes, const DataSink& sink) {
  if (from.source == nullptr) return FileDataOutcome::NoData;
  const std::int64_t recorded_size = record.size;  // a packed field: copied, not referenced
  const std::uint64_t size =
      std::min(static_cast<std::uint64_t>(std::max<std::int64_t>(recorded_size, 0)), max_bytes);
  const std::uint64_t start = record.start;
  if (IsCarvedRecord(record)) return ReadCarved(start, size, from, sink);
  if (from.fat != nullptr) return ReadFat(start & 0xFFFF'FFFF, size, from, sink);
  if (from.ntfs != nullptr) return ReadNtfs(start, size, from, sink);
  return FileDataOutcome::Unsupported;
}

std::optional<std::vector<std::uint8_t>> LoadFoundFileData(const FoundFile& record,
                                                           const FileDataSource& from,
                                                           std::uint64_t max_bytes) {
  std::vector<std::uint8_t> data;
  const FileDataOutcome outcome =
      ReadFoundFileData(record, from, max_bytes, [&](std::span<const std::uint8_t> part) {
        data.insert(data.end(), part.begin(), part.end());
        return true;
      });
  if (outcome != FileDataOutcome::Delivered) return std::nullopt;
  return data;
}

}  // namespace qm
