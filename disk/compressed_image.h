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
// zlib's bound for one full block. A longer length field is corrupt.
std::size_t MaxImageBlockLength(const ImageHeader& header);

// Compresses a block's sectors (at most one block) into a whole block record,
// its length field included, at zlib's level 9. `out` is resized to the
// record and keeps its capacity for the next block. False when zlib fails.
bool CompressImageBlock(std::span<const std::uint8_t> sectors, std::vector<std::uint8_t>& out);

enum class ImageBlockStatus {
  Block,          // a block was read and inflated
  End,            // the file ended where a block could have begun
  ReadError,      // the file ends inside a block, or the medium failed
  UncompressError // the data is not zlib, or inflates beyond one block
};

// Reads a compressed image's blocks one after another and inflates each
// into one block buffer, which the reader owns and reuses.
class CompressedImageReader {
 public:
  // Starts reading `medium`'s blocks, just after its header. The medium must
  // outlive the reading; the buffers are kept from an earlier image.
  void Start(const Medium& medium, const ImageHeader& header);

  // Reads and inflates the next block. After Block, Sectors() holds its
  // bytes; any other status leaves it empty and ends the reading.
  ImageBlockStatus NextBlock();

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
  std::size_t inflated_ = 0;
  bool ended_ = true;
  std::vector<std::uint8_t> compressed_;
  std::vector<std::uint8_t> block_;
};

}  // namespace qm
