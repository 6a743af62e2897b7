/*
 * Sweeps chunks of sectors for file signatures and stores each file found as a record. The
 * constructor indexes the carving table by first byte; CarveChunk uses that index to pick the
 * kinds to test, lets a matching kind's walk size the file through the shared reader, and hands
 * the result to AddCarved.
 */
#include "scan/carving/carver.h"

#include <cstdio>
#include <limits>

namespace qm {

namespace {

// Carved records are told apart from listed files by the triple accessed 0,
// kCarvedAttributes and a moderate condition.
constexpr std::string_view kCarvedFolder = "Discovered";

}  // namespace

Carver::Carver(const SectorSource& source, ResultStore& store, const OperationFlags& flags,
               std::uint32_t bytes_per_sector, std::uint64_t total_sectors)
    : store_(store),
      flags_(flags),
      bytes_per_sector_(bytes_per_sector),
      reader_(source, bytes_per_sector, total_sectors, flags) {
  ResetCounters();
  const std::span<const CarveKind> kinds = CarveKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::uint8_t b = kinds[i].first_byte;
    // Kinds sharing a byte must be adjacent in the table, as only the run's start and length are
    // kept: 'M' at positions 1 and 2 gives start 1, count 2.
    if (kind_count_[b] == 0) first_kind_[b] = static_cast<std::uint8_t>(i);
    ++kind_count_[b];
  }
}

void Carver::ResetCounters() { counters_.fill(1); }

void Carver::CarveChunk(std::span<const std::uint8_t> chunk, std::uint64_t first_sector) {
  // A signature test looks at up to 16 bytes of the sector.
  if (bytes_per_sector_ < 16) return;
  const std::span<const CarveKind> kinds = CarveKinds();
  // Rounds down, so a partial sector at the chunk's end is not tested.
  const std::size_t sectors = chunk.size() / bytes_per_sector_;
  for (std::size_t i = 0; i < sectors; ++i) {
    if (flags_.cancel.load(std::memory_order_relaxed)) return;
    const std::size_t at = i * bytes_per_sector_;
    const std::uint8_t first = chunk[at];
    const std::size_t count = kind_count_[first];
    if (count == 0) continue;
    const std::span<const std::uint8_t> sector = chunk.subspan(at, bytes_per_sector_);
    for (std::size_t k = first_kind_[first], end = k + count; k < end; ++k) {
      if (!kinds[k].matches(sector)) continue;
      // Passing the rest of the chunk lets the walk use bytes already in memory; Begin also clears
      // a read failure left by the previous walk.
      reader_.Begin(first_sector + i, chunk.subspan(at));
      // A walk that yields nothing lets the next kind in the run try; a success ends the run, so a
      // sector gives at most one record.
      if (const std::optional<Carved> carved = kinds[k].measure(reader_)) {
        AddCarved(*carved, first_sector + i);
        break;
      }
    }
  }
}

void Carver::AddCarved(const Carved& carved, std::uint64_t sector) {
  std::uint32_t& counter = counters_[static_cast<std::size_t>(carved.type)];
  const std::string_view extension = CarvedExtension(carved.type);
  char name[48];
  const int length = std::snprintf(name, sizeof name, "Discovered_%u.%.*s", counter,
                                   static_cast<int>(extension.size()), extension.data());
  FoundFileInput input;
  input.name = std::string_view(name, static_cast<std::size_t>(length));
  // A larger unsigned size would turn negative in the signed field.
  constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
  input.size = static_cast<std::int64_t>(carved.size < kLargest ? carved.size : kLargest);
  input.path = kCarvedFolder;
  input.attributes = kCarvedAttributes;
  input.start = sector;
  input.condition = kConditionModerate;
  input.active = 0;
  input.first_extent = -1;
  input.extent_count = -1;
  store_.AddFoundFile(input);
  ++counter;
}

}  // namespace qm
