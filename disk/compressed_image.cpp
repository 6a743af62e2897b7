#include "disk/compressed_image.h"

#include <zlib.h>

#include "common/le_reader.h"
#include "disk/sector_source.h"

namespace qm {
namespace {

// The one tag whose low half is not the sector size / 512: it stands for
// 512-byte sectors.
constexpr std::uint32_t kLegacyTag512 = 0x765423E2;

std::uint32_t SectorsPerBlock(std::uint32_t bytes_per_sector) {
  return kImageBlockBytes / bytes_per_sector;
}

}  // namespace

bool IsCompressedImageHeader(std::span<const std::uint8_t> header) {
  LeReader reader(header);
  const std::uint32_t magic = reader.U32(0);
  const std::uint32_t version = reader.U32(12);
  return reader.ok() && magic == kCompressedImageMagic && (version >> 16) == kCompressedImageTag;
}

std::array<std::uint8_t, kImageHeaderBytes> EncodeImageHeader(std::uint64_t sector_count,
                                                             std::uint32_t bytes_per_sector) {
  std::array<std::uint8_t, kImageHeaderBytes> header{};
  PutLe(&header[0], kCompressedImageMagic, 4);
  PutLe(&header[4], sector_count, 8);
  PutLe(&header[12], (kCompressedImageTag << 16) | ((bytes_per_sector >> 9) & 0xFFFF), 4);
  return header;
}

std::optional<ImageHeader> ParseImageHeader(std::span<const std::uint8_t> header) {
  if (!IsCompressedImageHeader(header)) return std::nullopt;
  LeReader reader(header);
  const std::uint32_t tag = reader.U32(12);
  const std::uint64_t bytes_per_sector = tag == kLegacyTag512 ? 512 : std::uint64_t{tag & 0xFFFF} * 512;
  if (bytes_per_sector == 0 || bytes_per_sector > SectorSource::kMaxSectorSize) return std::nullopt;

  ImageHeader parsed;
  parsed.sector_count = reader.U64(4);
  parsed.bytes_per_sector = static_cast<std::uint32_t>(bytes_per_sector);
  parsed.sectors_per_block = SectorsPerBlock(parsed.bytes_per_sector);
  return parsed;
}

std::size_t MaxImageBlockLength(const ImageHeader& header) {
  return compressBound(static_cast<uLong>(header.BlockBytes()));
}

bool CompressImageBlock(std::span<const std::uint8_t> sectors, std::vector<std::uint8_t>& out) {
  if (sectors.size() > kImageBlockBytes) return false;
  const uLong source_length = static_cast<uLong>(sectors.size());
  uLongf length = compressBound(source_length);
  out.resize(kImageBlockLengthBytes + length);
  if (compress2(out.data() + kImageBlockLengthBytes, &length, sectors.data(), source_length, 9) != Z_OK) {
    out.clear();
    return false;
  }
  PutLe(out.data(), length, kImageBlockLengthBytes);
  out.resize(kImageBlockLengthBytes + length);
  return true;
}

void CompressedImageReader::Start(const Medium& medium, const ImageHeader& header) {
  medium_ = &medium;
  offset_ = kImageHeaderBytes;
  max_length_ = MaxImageBlockLength(header);
  inflated_ = 0;
  ended_ = false;
  // Both buffers are at most about 128 KiB: the header's sector size was
  // checked, and a block never holds more than kImageBlockBytes.
  compressed_.resize(max_length_);
  block_.resize(header.BlockBytes());
}

ImageBlockStatus CompressedImageReader::NextBlock() {
  inflated_ = 0;
  if (ended_ || medium_ == nullptr) return ImageBlockStatus::End;

  std::array<std::uint8_t, kImageBlockLengthBytes> length_field{};
  const IoResult read = medium_->ReadAt(offset_, length_field);
  offset_ += read.bytes;
  if (read.bytes == 0 && read.error == 0) return Fail(ImageBlockStatus::End);
  if (read.bytes != length_field.size()) return Fail(ImageBlockStatus::ReadError);

  // A length beyond zlib's bound for one block cannot be a block of this
  // image, whatever follows it; it is never used to size a buffer.
  const std::uint32_t length = LeReader(length_field).U32(0);
  if (length > max_length_) return Fail(ImageBlockStatus::UncompressError);
  const std::span<std::uint8_t> data = std::span(compressed_).first(length);
  if (!ReadExactly(data)) return Fail(ImageBlockStatus::ReadError);

  // uncompress stops at the buffer's end and reports Z_BUF_ERROR rather than
  // write past it, so an oversized block is refused, not overrun.
  uLongf inflated = static_cast<uLongf>(block_.size());
  if (uncompress(block_.data(), &inflated, data.data(), static_cast<uLong>(data.size())) != Z_OK) {
    return Fail(ImageBlockStatus::UncompressError);
  }
  inflated_ = inflated;
  return ImageBlockStatus::Block;
}

ImageBlockStatus CompressedImageReader::Fail(ImageBlockStatus status) {
  ended_ = true;
  inflated_ = 0;
  return status;
}

bool CompressedImageReader::ReadExactly(std::span<std::uint8_t> out) {
  const IoResult read = medium_->ReadAt(offset_, out);
  offset_ += read.bytes;
  return read.bytes == out.size();
}

}  // namespace qm
