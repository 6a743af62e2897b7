#include "scan/ntfs_runs.h"

#include <algorithm>
#include <cstring>

#include "common/checked_math.h"
#include "common/le_reader.h"

namespace qm {

std::optional<std::vector<DataRun>> DecodeRuns(std::span<const std::uint8_t> run_list) {
  LeReader list(run_list);
  std::vector<DataRun> runs;
  std::uint64_t previous_start = 0;
  std::size_t at = 0;
  while (at < run_list.size()) {
    const std::uint8_t header = run_list[at];
    if (header == 0) return runs;
    // The low half of the header sizes the length field, the high half the offset field: 0x21
    // means one length byte, then two offset bytes, four bytes in all.
    const std::size_t length_size = header & 0x0F;
    const std::size_t offset_size = header >> 4;
    if (length_size == 0 || length_size > 8 || offset_size > 8) return std::nullopt;
    if (at + 1 + length_size + offset_size > std::min(run_list.size(), kMaxRunListBytes))
      return std::nullopt;
    DataRun run;
    run.length = list.UN(at + 1, length_size);
    if (offset_size == 0) {
      run.sparse = true;  // no clusters: nothing moves the position either
    } else {
      std::uint64_t offset = list.UN(at + 1 + length_size, offset_size);
      // Later offsets are signed and relative to the previous run's start.
      if (!runs.empty() && offset_size < 8 && (offset >> (8 * offset_size - 1)) & 1)
        offset |= ~std::uint64_t{0} << (8 * offset_size);
      // Unsigned wrap-around does the subtraction: after a run at cluster 100, the single byte
      // 0xF0 has been widened to -16 and gives 84.
      run.start_cluster = runs.empty() ? offset : previous_start + offset;
      previous_start = run.start_cluster;
    }
    runs.push_back(run);
    at += 1 + length_size + offset_size;
  }
  // The attribute ended without the end mark: the list is what it holds.
  return runs;
}

bool ReadThroughRuns(const SectorSource& source, std::span<const DataRun> runs,
                     std::uint64_t offset, std::span<std::uint8_t> out,
                     std::uint32_t bytes_per_sector, std::uint32_t sectors_per_cluster, PastEnd past_end) {
  if (sectors_per_cluster == 0 || bytes_per_sector == 0) return false;
  const std::uint64_t cluster_bytes = std::uint64_t{sectors_per_cluster} * bytes_per_sector;
  std::vector<std::uint8_t> bounce;
  std::size_t done = 0;
  for (const DataRun& run : runs) {
    if (done == out.size()) break;
    const std::optional<std::uint64_t> run_bytes = CheckedMul(run.length, cluster_bytes);
    if (!run_bytes) return false;
    if (offset >= *run_bytes) {
      offset -= *run_bytes;
      continue;
    }
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(*run_bytes - offset, out.size() - done));
    const std::span<std::uint8_t> target = out.subspan(done, take);
    if (run.sparse) {
      std::fill(target.begin(), target.end(), std::uint8_t{0});
    } else {
      // Sectors covering [offset, offset + take) of this run.
      const std::uint64_t first_sector =
          run.start_cluster * sectors_per_cluster + offset / bytes_per_sector;
      const std::size_t skip = offset % bytes_per_sector;
      const std::size_t sectors = (skip + take + bytes_per_sector - 1) / bytes_per_sector;
      const bool aligned = skip == 0 && take % bytes_per_sector == 0;
      if (!aligned) bounce.resize(sectors * bytes_per_sector);
      const std::span<std::uint8_t> into = aligned ? target : std::span(bounce);
      if (source.ReadSectors(first_sector, static_cast<std::uint32_t>(sectors), into, bytes_per_sector,
                             past_end) != into.size()) {
        return false;
      }
      if (!aligned) std::memcpy(target.data(), bounce.data() + skip, take);
    }
    done += take;
    offset = 0;
  }
  return done == out.size();
}

std::uint64_t RunListLength(std::span<const DataRun> runs, std::uint32_t bytes_per_sector,
                            std::uint32_t sectors_per_cluster) {
  const std::uint64_t cluster_bytes = std::uint64_t{bytes_per_sector} * sectors_per_cluster;
  std::uint64_t total = 0;
  // A corrupt length cannot wrap the sum: it saturates.
  for (const DataRun& run : runs) total = SaturatingAdd(total, SaturatingMul(run.length, cluster_bytes));
  return total;
}

}  // namespace qm
