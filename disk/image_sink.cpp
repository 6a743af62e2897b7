/*
 * Writes whole sectors to a target medium by turning sector numbers into byte offsets. Open drops
 * the previous medium before asking the opener for a new one, and with no medium a write returns 0
 * and a flush fails with EBADF. A failed operation leaves its errno text behind for the caller,
 * and Close clears it.
 */
#include "disk/image_sink.h"

#include <cerrno>
#include <system_error>

#include "common/checked_math.h"
#include "disk/sector_source.h"

namespace qm {

ImageSink::ImageSink(MediumOpener opener) : opener_(std::move(opener)) {}

bool ImageSink::Open(const std::string& path) {
  Close();
  OpenedMedium opened = opener_(path, Access::ImageWrite);
  if (!opened.medium) {
    NoteError(opened.error);
    return false;
  }
  medium_ = std::move(opened.medium);
  return true;
}

void ImageSink::Close() {
  medium_.reset();
  last_os_error_.clear();
}

std::uint32_t ImageSink::WriteSectors(std::uint64_t sector, std::uint32_t count,
                                      std::span<const std::uint8_t> buffer, std::uint32_t bytes_per_sector) {
  // Widened before multiplying: 8388608 sectors of 512 bytes make 4294967296, which 32 bits would
  // wrap to 0.
  const std::uint64_t length = std::uint64_t{count} * bytes_per_sector;
  const std::optional<std::uint64_t> offset = CheckedMul(sector, bytes_per_sector);
  if (!medium_ || length == 0 || length > buffer.size() || !offset) return 0;
  const IoResult result = medium_->WriteAt(*offset, buffer.first(static_cast<std::size_t>(length)));
  // A short write counts as none, though some bytes may already be on the target.
  if (result.bytes != length) {
    NoteError(result.error);
    return 0;
  }
  return count;
}

std::uint32_t ImageSink::BytesPerSector() const {
  return UsableSectorSize(medium_ ? medium_->LogicalSectorSize() : std::nullopt);
}

std::uint64_t ImageSink::SectorCount() const {
  const std::optional<std::uint64_t> size = medium_ ? medium_->SizeBytes() : std::nullopt;
  return size ? *size / BytesPerSector() : 0;
}

bool ImageSink::Flush() {
  const int error = medium_ ? medium_->Sync() : EBADF;
  if (error != 0) NoteError(error);
  return error == 0;
}

void ImageSink::NoteError(int error) {
  last_os_error_ = error != 0 ? std::generic_category().message(error) : std::string();
}

}  // namespace qm
