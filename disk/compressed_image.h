#pragma once
// The program's compressed drive image: a 16-byte header, then blocks of
// zlib-compressed sectors until the end of the file, with no index and no
// trailer.
//
//   header  u32 magic 0x5F32FE01
//           u64 sector count
//           u32 tag: high half 0x7654, low half bytes per sector / 512
//   block   u32 L, then L bytes of a zlib stream that inflates to the next
//           k sectors (k = 256 / (bytes per sector / 512)); the last block
//           holds what remains and may be shorter
//
// Such an image cannot be scanned in place: it is expanded first, and
// block i is found only by reading blocks 0 to i - 1.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "disk/medium.h"

namespace qm {

// The header's first word, and the version word at byte 12 whose high half
// is the format's tag.
inline constexpr std::uint32_t kCompressedImageMagic = 0x5F32FE01;
inline constexpr std::uint32_t kCompressedImageTag = 0x7654;
// Bytes needed to recognise the header.
inline constexpr std::size_t kCompressedImageProbeBytes = 16;
inline constexpr std::size_t kImageHeaderBytes = kCompressedImageProbeBytes;
// Each block holds this many bytes of sectors, but the last.
inline constexpr std::uint32_t kImageBlockBytes = 256 * 512;
// The length field in front of each block's zlib stream.
inline constexpr std::size_t kImageBlockLengthBytes = 4;

// True when `header` (the file's first bytes) starts a compressed image.
bool IsCompressedImageHeader(std::span<const std::uint8_t> header);

// What a compressed image's header says, made usable.
struct ImageHeader {
  std::uint64_t sector_count = 0;
  std::uint32_t bytes_per_sector = 0;
  std::uint32_t sectors_per_block = 0;

  std::size_t BlockBytes() const { return std::size_t{sectors_per_block} * bytes_per_sector; }
};

// The header of an image of `sector_count` sectors of `bytes_per_sector`
// bytes (a multiple of 512).
std::array<std::uint8_t, kImageHeaderBytes> EncodeImageHeader(std::uint64_t sector_count,
                                                             std::uint32_t bytes_per_sector);

// Nothing when `header` is not a compressed image's, or names no usable
// sector size: a tag with a low half of 0, or one above
// SectorSource::kMaxSectorSize.
std::optional<ImageHeader> ParseImageHeader(std::span<const std::uint8_t> header);

// The most compressed bytes a block of an image with this header can hold:
// the larger of zlib's and libdeflate's worst case for one full block, so
// that blocks written by either are read. A longer length field is corrupt.
std::size_t MaxImageBlockLength(const ImageHeader& header);

}  // namespace qm

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace qm {

namespace detail {
struct DeflateDeleter {
  void operator()(libdeflate_compressor* compressor) const;
  void operator()(libdeflate_decompressor* decompressor) const;
};
}  // namespace detail

// Compresses image blocks; its tables are allocated once and reused for every
// block. One per thread.
class ImageBlockCompressor {
 public:
  ImageBlockCompressor();
  ~ImageBlockCompressor();
  ImageBlockCompressor(ImageBlockCompressor&&) noexcept;
  ImageBlockCompressor& operator=(ImageBlockCompressor&&) noexcept;

  // Compresses a block's sectors (at most one block) into a whole block
  // record, its length field included. `out` is resized to the record and
  // keeps its capacity for the next block. False when compression fails.
  bool Compress(std::span<const std::uint8_t> sectors, std::vector<std::uint8_t>& out);

 private:
  std::unique_ptr<libdeflate_compressor, detail::DeflateDeleter> compressor_;
};

// Inflates image blocks; one per thread, reused.
class ImageBlockInflater {
 public:
  ImageBlockInflater();
  ~ImageBlockInflater();
  ImageBlockInflater(ImageBlockInflater&&) noexcept;
  ImageBlockInflater& operator=(ImageBlockInflater&&) noexcept;

  // Inflates one block's zlib stream into `out`. The number of bytes it
  // inflated to; nothing when the data is not a whole zlib stream or would
  // inflate beyond `out` (nothing is ever written past it).
  std::optional<std::size_t> Inflate(std::span<const std::uint8_t> stream, std::span<std::uint8_t> out);

 private:
  std::unique_ptr<libdeflate_decompressor, detail::DeflateDeleter> decompressor_;
};

enum class ImageBlockStatus {
  Block,          // a block (or its record) was read, and inflated if asked
  End,            // the file ended where a block could have begun
  ReadError,      // the file ends inside a block, or the medium failed
  UncompressError // the length is beyond any block's, the data is not zlib,
                  // or it inflates beyond one block
};

// Reads a compressed image's blocks one after another. NextBlock inflates
// each into one block buffer, which the reader owns and reuses; NextRecord
// only reads a block's compressed bytes, for a caller that inflates them
// elsewhere (on another thread, with its own ImageBlockInflater).
class CompressedImageReader {
 public:
  // Starts reading `medium`'s blocks, just after its header. The medium must
  // outlive the reading; the buffers are kept from an earlier image.
  void Start(const Medium& medium, const ImageHeader& header);

  // Reads the next block's length field and compressed bytes. After Block,
  // Record() holds them; a length beyond MaxImageBlockLength is an
  // UncompressError, read no further. Any status but Block ends the reading.
  ImageBlockStatus NextRecord();

  // Reads and inflates the next block. After Block, Sectors() holds its
  // bytes; any other status leaves it empty and ends the reading.
  ImageBlockStatus NextBlock();

  // The compressed bytes (the zlib stream, without the length field) of the
  // last record read, valid until the next call.
  std::span<const std::uint8_t> Record() const { return std::span(compressed_).first(record_length_); }
  // The inflated bytes of the last block read, valid until the next call.
  std::span<const std::uint8_t> Sectors() const { return std::span(block_).first(inflated_); }
  // Bytes of the file read so far, the header included.
  std::uint64_t Consumed() const { return offset_; }

 private:
  ImageBlockStatus Fail(ImageBlockStatus status);
  bool ReadExactly(std::span<std::uint8_t> out);

  const Medium* medium_ = nullptr;
  std::uint64_t offset_ = 0;
  std::size_t max_length_ = 0;
  std::size_t record_length_ = 0;
  std::size_t inflated_ = 0;
  bool ended_ = true;
  std::vector<std::uint8_t> compressed_;
  std::vector<std::uint8_t> block_;
  ImageBlockInflater inflater_;
};

}  // namespace qm
