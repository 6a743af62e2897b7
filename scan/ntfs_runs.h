#pragma once
// NTFS run lists: the packed list of (length, offset) pairs that maps a
// non-resident attribute's clusters onto the volume.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "disk/sector_source.h"

namespace qm {

struct DataRun {
  std::uint64_t start_cluster = 0;  // meaningless for a sparse run
  std::uint64_t length = 0;         // clusters
  bool sparse = false;              // no clusters on disk: reads as zeros
};

// Run lists longer than this are refused.
inline constexpr std::size_t kMaxRunListBytes = 1024;

// Decodes runs up to the end mark (a header byte 0). Nothing when the list is
// cut short by the buffer or longer than kMaxRunListBytes.
std::optional<std::vector<DataRun>> DecodeRuns(std::span<const std::uint8_t> run_list);

// Reads `out.size()` bytes starting at byte `offset` of the data the runs
// describe. False when the runs end before the range does or a read fails
// (`past_end` as SectorSource::ReadSectors has it).
bool ReadThroughRuns(const SectorSource& source, std::span<const DataRun> runs,
                     std::uint64_t offset, std::span<std::uint8_t> out,
                     std::uint32_t bytes_per_sector, std::uint32_t sectors_per_cluster,
                     PastEnd past_end = PastEnd::Zeros);

// The bytes the runs cover: every run's clusters, sparse ones included.
std::uint64_t RunListLength(std::span<const DataRun> runs, std::uint32_t bytes_per_sector,
                            std::uint32_t sectors_per_cluster);

}  // namespace qm
