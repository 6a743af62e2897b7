#pragma once
// Signature carving: during a Complete scan's sweep, every sector of each
// chunk is looked up by its first byte; where a format's signature matches,
// the format's walk finds the file's size and a record named
// "Discovered_<n>.<ext>" is added in the folder "Discovered". A chunk
// without signatures costs one table look-up per sector.
#include <array>
#include <cstdint>
#include <span>

#include "scan/carving/carve_kind.h"
#include "scan/carving/carve_reader.h"
#include "scan/result_store.h"

namespace qm {

class Carver {
 public:
  Carver(const SectorSource& source, ResultStore& store, const OperationFlags& flags,
         std::uint32_t bytes_per_sector, std::uint64_t total_sectors);

  // Every counter back to 1 (a scan starts).
  void ResetCounters();
  // Examines the chunk's sectors: `chunk` holds whole sectors, the first of
  // them volume-relative sector `first_sector`. Returns at once when the
  // scan is cancelled.
  void CarveChunk(std::span<const std::uint8_t> chunk, std::uint64_t first_sector);

  std::uint32_t Counter(CarvedType type) const { return counters_[static_cast<std::size_t>(type)]; }

 private:
  void AddCarved(const Carved& carved, std::uint64_t sector);

  ResultStore& store_;
  const OperationFlags& flags_;
  std::uint32_t bytes_per_sector_;
  CarveReader reader_;
  std::array<std::uint32_t, static_cast<std::size_t>(CarvedType::Count)> counters_{};
  // Indexes into CarveKinds() by first byte: the first kind and how many follow.
  std::array<std::uint8_t, 256> first_kind_{};
  std::array<std::uint8_t, 256> kind_count_{};
};

}  // namespace qm
