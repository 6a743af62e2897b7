#pragma once
// A carved file's bytes, read at offsets from the sector where its signature
// was found. Carved files are taken to be contiguous, so offset x lies in
// sector first + x / sector size. The sectors of the chunk the sweep has just
// read are served from that chunk; beyond it, sectors are read from the
// source in batches into one buffer that lives as long as the reader, so a
// walk costs no allocation and no read per sector. A read that fails, the end
// of the medium, or a cancel ends the walk: every accessor then says so.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "common/operation_flags.h"
#include "disk/sector_source.h"

namespace qm {

class CarveReader {
 public:
  // Sectors read at a time beyond the chunk.
  static constexpr std::uint32_t kBatchSectors = 128;

  CarveReader(const SectorSource& source, std::uint32_t bytes_per_sector, std::uint64_t total_sectors,
              const OperationFlags& flags);
  CarveReader(const CarveReader&) = delete;
  CarveReader& operator=(const CarveReader&) = delete;

  // Starts a file at volume-relative `first_sector`; `in_chunk` holds that
  // sector and the chunk's sectors after it (whole sectors).
  void Begin(std::uint64_t first_sector, std::span<const std::uint8_t> in_chunk);

  // The byte at file offset x, or nullopt when it cannot be had.
  std::optional<std::uint8_t> Byte(std::uint64_t x);
  // Little- and big-endian values at x; nullopt when any byte cannot be had.
  std::optional<std::uint16_t> U16Le(std::uint64_t x);
  std::optional<std::uint32_t> U32Le(std::uint64_t x);
  std::optional<std::uint16_t> U16Be(std::uint64_t x);
  std::optional<std::uint32_t> U32Be(std::uint64_t x);
  // The longest run of bytes from x that is held at once (at least one
  // byte, at most to the end of the batch or chunk holding x); empty when x
  // cannot be had. Lets a search scan many bytes per call.
  std::span<const std::uint8_t> BytesFrom(std::uint64_t x);

  std::uint32_t SectorSize() const { return bytes_per_sector_; }
  std::uint64_t FirstSector() const { return first_sector_; }
  // Bytes from the file's start to the end of the medium.
  std::uint64_t BytesToMediumEnd() const;
  bool Cancelled() const { return flags_.cancel.load(); }

 private:
  const SectorSource& source_;
  std::uint32_t bytes_per_sector_;
  std::uint64_t total_sectors_;
  const OperationFlags& flags_;
  std::uint64_t first_sector_ = 0;
  std::span<const std::uint8_t> chunk_;
  // The batch read beyond the chunk: file offsets [batch_offset_, batch_offset_ + batch_bytes_).
  std::unique_ptr<std::uint8_t[]> batch_;
  std::uint64_t batch_offset_ = 0;
  std::size_t batch_bytes_ = 0;
  bool batch_failed_ = false;
};

}  // namespace qm
