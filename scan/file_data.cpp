#include "scan/file_data.h"

#include <algorithm>
#include <cstring>

#include "scan/fat_table.h"

namespace qm {
namespace {

// Hands `count` zero bytes to the sink, a chunk at a time.
bool DeliverZeros(std::uint64_t count, std::vector<std::uint8_t>& buffer, const DataSink& sink) {
  while (count > 0) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
    std::fill_n(buffer.begin(), take, std::uint8_t{0});
    if (!sink(std::span<const std::uint8_t>(buffer).first(take))) return false;
    count -= take;
  }
  return true;
}

// Reads sectors into the buffer; a failed read leaves zeros.
void ReadOrZero(const SectorSource& source, std::uint64_t sector, std::uint32_t count,
                std::span<std::uint8_t> buffer, std::uint32_t bytes_per_sector) {
  if (source.ReadSectors(sector, count, buffer, bytes_per_sector) == 0)
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
}

FileDataOutcome ReadCarved(std::uint64_t first_sector, std::uint64_t size,
                           const FileDataSource& from, const DataSink& sink) {
  const std::uint32_t bps = from.bytes_per_sector;
  if (bps == 0) return FileDataOutcome::NoData;
  const std::uint64_t sectors_per_read = std::max<std::uint64_t>(kFileDataChunkBytes / bps, 1);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(sectors_per_read * bps));
  for (std::uint64_t done = 0; done < size;) {
    const std::uint64_t sectors = std::min(sectors_per_read, (size - done + bps - 1) / bps);
    const std::span<std::uint8_t> part =
        std::span(buffer).first(static_cast<std::size_t>(sectors * bps));
    ReadOrZero(*from.source, first_sector + done / bps, static_cast<std::uint32_t>(sectors), part,
               bps);
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(part.size(), size - done));
    if (!sink(part.first(take))) return FileDataOutcome::Stopped;
    done += take;
  }
  return FileDataOutcome::Delivered;
}

// The cluster after `cluster`, by the follow rule; kNoCluster when the rule
// gives none, and then the next cluster on the volume is taken.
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
  const std::uint64_t least_sectors =
      std::uint64_t{layout.sectors_per_cluster} * static_cast<std::uint64_t>(std::max(from.read_granularity, 1));
  const std::uint64_t max_run = std::max<std::uint64_t>(kFileDataChunkBytes / cluster_bytes, 1);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
      std::max(max_run * cluster_bytes, least_sectors * layout.bytes_per_sector)));
  const std::uint64_t last_cluster = layout.total_clusters + 1;

  std::uint64_t done = 0;
  std::uint64_t current = first_cluster;
  while (done < size && current <= last_cluster) {
    // Gather the clusters that follow on directly, so that they take one read.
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
    const std::int64_t sector = layout.ClusterSector(current);
    if (sector < 0) break;
    const std::uint64_t sectors = std::max(count * layout.sectors_per_cluster, least_sectors);
    const std::span<std::uint8_t> part =
        std::span(buffer).first(static_cast<std::size_t>(sectors * layout.bytes_per_sector));
    ReadOrZero(*from.source, static_cast<std::uint64_t>(sector), static_cast<std::uint32_t>(sectors),
               part, layout.bytes_per_sector);
    const std::size_t take =
        static_cast<std::size_t>(std::min(count * cluster_bytes, size - done));
    if (!sink(part.first(take))) return FileDataOutcome::Stopped;
    done += take;
    current = after_known ? after : FollowCluster(table, follow, current + count - 1);
  }
  // A chain that leads off the volume leaves the rest of the file unknown.
  if (!DeliverZeros(size - done, buffer, sink)) return FileDataOutcome::Stopped;
  return FileDataOutcome::Delivered;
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
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kFileDataChunkBytes)));
  for (std::uint64_t done = 0; done < size;) {
    const std::span<std::uint8_t> part = std::span(buffer).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done)));
    // Runs that end before the size says give zeros, as a lost sector does.
    if (!ReadThroughRuns(*from.source, data->runs, done, part, layout.bytes_per_sector,
                         layout.sectors_per_cluster)) {
      std::fill(part.begin(), part.end(), std::uint8_t{0});
    }
    if (!sink(part)) return FileDataOutcome::Stopped;
    done += part.size();
  }
  return FileDataOutcome::Delivered;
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
