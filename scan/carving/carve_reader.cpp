#include "scan/carving/carve_reader.h"

#include <algorithm>

#include "common/checked_math.h"

namespace qm {

CarveReader::CarveReader(const SectorSource& source, std::uint32_t bytes_per_sector, std::uint64_t total_sectors,
                         const OperationFlags& flags)
    : source_(source),
      bytes_per_sector_(bytes_per_sector),
      total_sectors_(total_sectors),
      flags_(flags),
      batch_(std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{kBatchSectors} * bytes_per_sector)) {}

void CarveReader::Begin(std::uint64_t first_sector, std::span<const std::uint8_t> in_chunk) {
  first_sector_ = first_sector;
  chunk_ = in_chunk;
  batch_offset_ = 0;
  batch_bytes_ = 0;
  batch_failed_ = false;
}

std::uint64_t CarveReader::BytesToMediumEnd() const {
  if (first_sector_ >= total_sectors_) return chunk_.size();
  const std::uint64_t sectors = total_sectors_ - first_sector_;
  return std::max<std::uint64_t>(SaturatingMul(sectors, bytes_per_sector_), chunk_.size());
}

std::span<const std::uint8_t> CarveReader::BytesFrom(std::uint64_t x) {
  if (x < chunk_.size()) return chunk_.subspan(static_cast<std::size_t>(x));
  if (x < batch_offset_ || x - batch_offset_ >= batch_bytes_) {
    // A failed read or a cancel ends the walk for good: the walk must not
    // carry on past a hole as if the bytes were there.
    if (batch_failed_ || bytes_per_sector_ == 0 || flags_.cancel.load()) return {};
    const std::uint64_t relative = x / bytes_per_sector_;
    if (first_sector_ >= total_sectors_ || relative >= total_sectors_ - first_sector_) return {};
    const std::uint64_t sector = first_sector_ + relative;
    const std::uint32_t count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kBatchSectors, total_sectors_ - sector));
    const std::span<std::uint8_t> buffer(batch_.get(), std::size_t{kBatchSectors} * bytes_per_sector_);
    std::size_t bytes = source_.ReadSectors(sector, count, buffer, bytes_per_sector_);
    if (bytes == 0 && count > 2) {
      // A bad sector somewhere in the batch: the two sectors the walk needs
      // now may still read, so a structure straddling them stays whole.
      bytes = source_.ReadSectors(sector, 2, buffer, bytes_per_sector_);
    }
    if (bytes == 0) {
      batch_failed_ = true;
      batch_bytes_ = 0;
      return {};
    }
    batch_offset_ = relative * bytes_per_sector_;
    batch_bytes_ = std::min(bytes, buffer.size());
  }
  const std::size_t at = static_cast<std::size_t>(x - batch_offset_);
  return {batch_.get() + at, batch_bytes_ - at};
}

std::optional<std::uint8_t> CarveReader::Byte(std::uint64_t x) {
  if (x < chunk_.size()) return chunk_[static_cast<std::size_t>(x)];
  const std::span<const std::uint8_t> bytes = BytesFrom(x);
  if (bytes.empty()) return std::nullopt;
  return bytes[0];
}

namespace {

// Reads `n` bytes at x into `out`, byte by byte so that a value straddling
// the chunk's end or two batches is still read whole.
template <std::size_t n>
bool Gather(CarveReader& reader, std::uint64_t x, std::uint8_t (&out)[n]) {
  if (!CheckedAdd(x, n)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<std::uint8_t> b = reader.Byte(x + i);
    if (!b) return false;
    out[i] = *b;
  }
  return true;
}

}  // namespace

std::optional<std::uint16_t> CarveReader::U16Le(std::uint64_t x) {
  std::uint8_t b[2];
  if (!Gather(*this, x, b)) return std::nullopt;
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::optional<std::uint32_t> CarveReader::U32Le(std::uint64_t x) {
  std::uint8_t b[4];
  if (!Gather(*this, x, b)) return std::nullopt;
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::optional<std::uint16_t> CarveReader::U16Be(std::uint64_t x) {
  std::uint8_t b[2];
  if (!Gather(*this, x, b)) return std::nullopt;
  return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

std::optional<std::uint32_t> CarveReader::U32Be(std::uint64_t x) {
  std::uint8_t b[4];
  if (!Gather(*this, x, b)) return std::nullopt;
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

}  // namespace qm
