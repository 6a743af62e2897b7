#include "disk/compressed_image.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <new>

#include "common/le_reader.h"
#include "disk/sector_source.h"

namespace qm {
namespace {

// The one tag whose low half is not the sector size / 512: it stands for
// 512-byte sectors.
constexpr std::uint32_t kLegacyTag512 = 0x765423E2;

// Level 7: no larger than zlib's level 9 in 128 KiB blocks, on a mixed FAT32
// volume (0.9% smaller) and on text alone (0.3% smaller, where level 6 is
// 0.3% larger), and about 5 times as fast.
constexpr int kImageBlockLevel = 7;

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
  // Older images were written with zlib, newer ones with libdeflate, whose
  // bound is a little larger (it allows more stored blocks); a block from
  // either fits under the larger of the two.
  const std::size_t block_bytes = header.BlockBytes();
  return std::max<std::size_t>(compressBound(static_cast<uLong>(block_bytes)),
                               libdeflate_zlib_compress_bound(nullptr, block_bytes));
}

void detail::DeflateDeleter::operator()(libdeflate_compressor* compressor) const {
  libdeflate_free_compressor(compressor);
}

void detail::DeflateDeleter::operator()(libdeflate_decompressor* decompressor) const {
  libdeflate_free_decompressor(decompressor);
}

ImageBlockCompressor::ImageBlockCompressor() : compressor_(libdeflate_alloc_compressor(kImageBlockLevel)) {
  if (!compressor_) throw std::bad_alloc();
}
ImageBlockCompressor::~ImageBlockCompressor() = default;
ImageBlockCompressor::ImageBlockCompressor(ImageBlockCompressor&&) noexcept = default;
ImageBlockCompressor& ImageBlockCompressor::operator=(ImageBlockCompressor&&) noexcept = default;

bool ImageBlockCompressor::Compress(std::span<const std::uint8_t> sectors, std::vector<std::uint8_t>& out) {
  if (!compressor_ || sectors.size() > kImageBlockBytes) {
    out.clear();
    return false;
  }
  // The bound is the most the stream can take, so the compression never
  // runs out of room; a block's bound fits the length field with room to spare.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor_.get(), sectors.size());
  out.resize(kImageBlockLengthBytes + bound);
  const std::size_t length = libdeflate_zlib_compress(compressor_.get(), sectors.data(), sectors.size(),
                                                      out.data() + kImageBlockLengthBytes, bound);
  if (length == 0) {
    out.clear();
    return false;
  }
  PutLe(out.data(), length, kImageBlockLengthBytes);
  out.resize(kImageBlockLengthBytes + length);
  return true;
}

ImageBlockInflater::ImageBlockInflater() : decompressor_(libdeflate_alloc_decompressor()) {
  if (!decompressor_) throw std::bad_alloc();
}
ImageBlockInflater::~ImageBlockInflater() = default;
ImageBlockInflater::ImageBlockInflater(ImageBlockInflater&&) noexcept = default;
ImageBlockInflater& ImageBlockInflater::operator=(ImageBlockInflater&&) noexcept = default;

std::optional<std::size_t> ImageBlockInflater::Inflate(std::span<const std::uint8_t> stream,
                                                       std::span<std::uint8_t> out) {
  if (!decompressor_) return std::nullopt;
  // With the actual size asked for, libdeflate fails with
  // LIBDEFLATE_INSUFFICIENT_SPACE rather than write past `out`, and checks the
  // stream's header and Adler-32 as zlib does. Bytes after the stream's end
  // are ignored, as zlib's uncompress ignored them.
  std::size_t inflated = 0;
  if (libdeflate_zlib_decompress(decompressor_.get(), stream.data(), stream.size(), out.data(), out.size(),
                                 &inflated) != LIBDEFLATE_SUCCESS) {
    return std::nullopt;
  }
  return inflated;
}

void CompressedImageReader::Start(const Medium& medium, const ImageHeader& header) {
  medium_ = &medium;
  offset_ = kImageHeaderBytes;
  max_length_ = MaxImageBlockLength(header);
  record_length_ = 0;
  inflated_ = 0;
  ended_ = false;
  // Both buffers are at most about 128 KiB: the header's sector size was
  // checked, and a block never holds more than kImageBlockBytes.
  compressed_.resize(max_length_);
  block_.resize(header.BlockBytes());
}

ImageBlockStatus CompressedImageReader::NextRecord() {
  record_length_ = 0;
  inflated_ = 0;
  if (ended_ || medium_ == nullptr) return ImageBlockStatus::End;

  std::array<std::uint8_t, kImageBlockLengthBytes> length_field{};
  const IoResult read = medium_->ReadAt(offset_, length_field);
  offset_ += read.bytes;
  if (read.bytes == 0 && read.error == 0) return Fail(ImageBlockStatus::End);
  if (read.bytes != length_field.size()) return Fail(ImageBlockStatus::ReadError);

  // A length beyond the bound for one block cannot be a block of this
  // image, whatever follows it; it is never used to size a buffer.
  const std::uint32_t length = LeReader(length_field).U32(0);
  if (length > max_length_) return Fail(ImageBlockStatus::UncompressError);
  if (!ReadExactly(std::span(compressed_).first(length))) return Fail(ImageBlockStatus::ReadError);
  record_length_ = length;
  return ImageBlockStatus::Block;
}

ImageBlockStatus CompressedImageReader::NextBlock() {
  const ImageBlockStatus status = NextRecord();
  if (status != ImageBlockStatus::Block) return status;
  const std::optional<std::size_t> inflated = inflater_.Inflate(Record(), block_);
  if (!inflated) return Fail(ImageBlockStatus::UncompressError);
  inflated_ = *inflated;
  return ImageBlockStatus::Block;
}

ImageBlockStatus CompressedImageReader::Fail(ImageBlockStatus status) {
  ended_ = true;
  record_length_ = 0;
  inflated_ = 0;
  return status;
}

bool CompressedImageReader::ReadExactly(std::span<std::uint8_t> out) {
  const IoResult read = medium_->ReadAt(offset_, out);
  offset_ += read.bytes;
  return read.bytes == out.size();
}

}  // namespace qm
