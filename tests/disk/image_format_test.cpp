#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/le_reader.h"
#include "disk/compressed_image.h"
#include "disk/medium.h"
#include "disk/raw_image.h"
#include "disk/sector_source.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sectors whose bytes differ from sector to sector and within each, so a
// block out of place or cut short shows in a comparison.
Bytes PatternedSectors(std::uint64_t count, std::uint32_t bytes_per_sector) {
  Bytes bytes(count * bytes_per_sector);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 7) ^ (i / bytes_per_sector));
  return bytes;
}

Bytes RawImage(const Bytes& sectors, std::uint32_t bytes_per_sector) {
  Bytes image = sectors;
  const auto trailer = ImageTrailer(bytes_per_sector);
  image.insert(image.end(), trailer.begin(), trailer.end());
  return image;
}

// Writes a compressed image the way the imaging worker does: the header,
// then one block record for each run of at most k sectors.
Bytes CompressedImage(const Bytes& sectors, std::uint32_t bytes_per_sector) {
  const std::uint64_t count = sectors.size() / bytes_per_sector;
  const auto header = EncodeImageHeader(count, bytes_per_sector);
  Bytes image(header.begin(), header.end());
  const std::size_t block_bytes = std::size_t{ParseImageHeader(header)->sectors_per_block} * bytes_per_sector;
  Bytes record;
  for (std::size_t at = 0; at < sectors.size(); at += block_bytes) {
    const std::size_t length = std::min(block_bytes, sectors.size() - at);
    EXPECT_TRUE(CompressImageBlock(std::span(sectors).subspan(at, length), record));
    image.insert(image.end(), record.begin(), record.end());
  }
  return image;
}

Bytes HeaderWithTag(std::uint32_t tag, std::uint64_t sector_count = 10) {
  Bytes header(kImageHeaderBytes);
  PutLe(&header[0], kCompressedImageMagic, 4);
  PutLe(&header[4], sector_count, 8);
  PutLe(&header[12], tag, 4);
  return header;
}

void AppendRecord(Bytes& image, std::uint32_t length, const Bytes& data) {
  std::uint8_t field[4];
  PutLe(field, length, 4);
  image.insert(image.end(), field, field + 4);
  image.insert(image.end(), data.begin(), data.end());
}

struct ReadBack {
  std::vector<std::uint64_t> block_sectors;
  Bytes sectors;
  ImageBlockStatus last = ImageBlockStatus::End;
};

ReadBack ReadCompressed(const Bytes& image, CompressedImageReader& reader) {
  ReadBack result;
  MemoryMedium medium(image);
  const auto header = ParseImageHeader(image);
  if (!header) {
    ADD_FAILURE() << "not a compressed image";
    return result;
  }
  reader.Start(medium, *header);
  while ((result.last = reader.NextBlock()) == ImageBlockStatus::Block) {
    result.block_sectors.push_back(reader.Sectors().size() / header->bytes_per_sector);
    result.sectors.insert(result.sectors.end(), reader.Sectors().begin(), reader.Sectors().end());
  }
  EXPECT_TRUE(reader.Sectors().empty());
  return result;
}

ReadBack ReadCompressed(const Bytes& image) {
  CompressedImageReader reader;
  return ReadCompressed(image, reader);
}

// What a scan that opens the bytes as an image file sees.
struct Scanned {
  std::uint32_t bytes_per_sector = 0;
  std::uint64_t sectors = 0;
};

Scanned OpenedImage(const Bytes& image) {
  SectorSource source(MemoryOpener(image));
  EXPECT_EQ(source.OpenImage("image.bin"), OpenStatus::Opened);
  return {source.BytesPerSector(), source.LastSector(true)};
}

TEST(RawImage, TrailerRecordsTheSectorSizeAndIsReadBack) {
  const Bytes sectors = PatternedSectors(1000, 512);
  const Bytes image = RawImage(sectors, 512);
  ASSERT_EQ(image.size(), 512'004u);
  EXPECT_EQ(Bytes(image.end() - 4, image.end()), (Bytes{0x00, 0x02, 0x00, 0x00}));

  const MemoryMedium medium(image);
  EXPECT_EQ(RawImageSectorSize(medium, image.size()), 512u);
  EXPECT_EQ(RawImageSectorCount(image.size(), 512), 1000u);
  const Scanned scanned = OpenedImage(image);
  EXPECT_EQ(scanned.bytes_per_sector, 512u);
  EXPECT_EQ(scanned.sectors, 1000u);
}

TEST(RawImage, ImageOf4096ByteSectorsReadsBackWithThem) {
  const Bytes sectors = PatternedSectors(10, 4096);
  const Bytes image = RawImage(sectors, 4096);
  ASSERT_EQ(image.size(), 10u * 4096 + 4);
  EXPECT_EQ(LeReader(image).U32(image.size() - 4), 4096u);

  const MemoryMedium medium(image);
  EXPECT_EQ(RawImageSectorSize(medium, image.size()), 4096u);
  EXPECT_EQ(RawImageSectorCount(image.size(), 4096), 10u);
  SectorSource source(MemoryOpener(image));
  ASSERT_EQ(source.OpenImage("image.bin"), OpenStatus::Opened);
  ASSERT_EQ(source.BytesPerSector(), 4096u);
  EXPECT_EQ(source.LastSector(true), 10u);
  Bytes sector(4096);
  ASSERT_EQ(source.ReadSectors(9, 1, sector, 4096), 4096u);
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), sectors.begin() + 9 * 4096));
}

TEST(RawImage, PlainCopyWithoutTrailerHas512ByteSectors) {
  // The last bytes look like a 4096 trailer, but the length has no room for one.
  Bytes image = PatternedSectors(8, 512);
  PutLe(&image[image.size() - 4], 4096, 4);
  const MemoryMedium medium(image);
  EXPECT_EQ(RawImageSectorSize(medium, image.size()), 512u);
  EXPECT_EQ(RawImageSectorCount(image.size(), 512), 8u);
  EXPECT_EQ(OpenedImage(image).bytes_per_sector, 512u);
}

TEST(RawImage, RecordedSizesThatCannotBeSectorsCountAs512) {
  const struct {
    std::uint32_t recorded;
    std::uint32_t expected;
  } cases[] = {{0, 512}, {1, 512}, {511, 512}, {512, 512}, {1024, 1024}, {65536, 65536},
               {65537, 512}, {0xFFFFFFFF, 512}};
  for (const auto& c : cases) {
    EXPECT_EQ(TrailerSectorSize(ImageTrailer(c.recorded)), c.expected) << c.recorded;
    Bytes image = RawImage(Bytes(2 * 512), c.recorded);
    EXPECT_EQ(OpenedImage(image).bytes_per_sector, c.expected) << c.recorded;
  }
}

TEST(RawImage, TrailerAloneIsNoSector) {
  const Bytes image = RawImage({}, 512);
  EXPECT_EQ(RawImageSectorCount(image.size(), RawImageSectorSize(MemoryMedium(image), image.size())), 0u);
}

TEST(CompressedImageHeader, EncodesCountAndTag) {
  const auto header = EncodeImageHeader(1000, 512);
  LeReader reader(header);
  EXPECT_EQ(reader.U32(0), 0x5F32FE01u);
  EXPECT_EQ(reader.U64(4), 1000u);
  EXPECT_EQ(reader.U32(12), 0x76540001u);
  EXPECT_EQ(LeReader(EncodeImageHeader(5, 4096)).U32(12), 0x76540008u);
}

TEST(CompressedImageHeader, TagGivesSectorSizeAndBlockLength) {
  const struct {
    std::uint32_t tag;
    std::uint32_t bytes_per_sector;
    std::uint32_t sectors_per_block;
  } cases[] = {{0x76540001, 512, 256}, {0x765423E2, 512, 256}, {0x76540002, 1024, 128},
               {0x76540003, 1536, 85},  {0x76540008, 4096, 32},  {0x76540080, 65536, 2}};
  for (const auto& c : cases) {
    const auto header = ParseImageHeader(HeaderWithTag(c.tag, 77));
    ASSERT_TRUE(header) << std::hex << c.tag;
    EXPECT_EQ(header->sector_count, 77u);
    EXPECT_EQ(header->bytes_per_sector, c.bytes_per_sector) << std::hex << c.tag;
    EXPECT_EQ(header->sectors_per_block, c.sectors_per_block) << std::hex << c.tag;
  }
}

TEST(CompressedImageHeader, RefusesHeadersWithoutUsableSectorSize) {
  // Low half 0 names no sector size; above 128 the sectors outgrow a block.
  for (const std::uint32_t tag : {0x76540000u, 0x76540081u, 0x7654FFFFu}) {
    EXPECT_TRUE(IsCompressedImageHeader(HeaderWithTag(tag))) << std::hex << tag;
    EXPECT_FALSE(ParseImageHeader(HeaderWithTag(tag))) << std::hex << tag;
  }
  Bytes short_header = HeaderWithTag(0x76540001);
  short_header.pop_back();
  EXPECT_FALSE(ParseImageHeader(short_header));
}

TEST(CompressedImageHeader, WrongTagHalfMakesARawImage) {
  Bytes image = HeaderWithTag(0x76550001);
  image.resize(4 * 512);
  EXPECT_FALSE(IsCompressedImageHeader(image));
  EXPECT_FALSE(ParseImageHeader(image));
  EXPECT_EQ(OpenedImage(image).sectors, 4u);

  SectorSource source(MemoryOpener(CompressedImage(PatternedSectors(3, 512), 512)));
  EXPECT_EQ(source.OpenImage("image.bin"), OpenStatus::CompressedImage);
}

TEST(CompressedImage, RoundTripsInBlocksOfOneBlockLength) {
  const struct {
    std::uint64_t sectors;
    std::uint32_t bytes_per_sector;
    std::vector<std::uint64_t> blocks;
  } cases[] = {{1000, 512, {256, 256, 256, 232}},
               {300, 512, {256, 44}},
               {256, 512, {256}},
               {70, 4096, {32, 32, 6}},
               {0, 512, {}}};
  CompressedImageReader reader;  // one reader for all: its buffers are reused
  for (const auto& c : cases) {
    const Bytes sectors = PatternedSectors(c.sectors, c.bytes_per_sector);
    const Bytes image = CompressedImage(sectors, c.bytes_per_sector);
    EXPECT_EQ(LeReader(image).U64(4), c.sectors);
    const ReadBack back = ReadCompressed(image, reader);
    EXPECT_EQ(back.last, ImageBlockStatus::End) << c.sectors;
    EXPECT_EQ(back.block_sectors, c.blocks) << c.sectors;
    EXPECT_TRUE(back.sectors == sectors) << c.sectors;
    EXPECT_EQ(reader.Consumed(), image.size());
  }
}

TEST(CompressedImage, BlockRecordIsLengthThenZlibStream) {
  const Bytes sectors = PatternedSectors(256, 512);
  Bytes record;
  ASSERT_TRUE(CompressImageBlock(sectors, record));
  ASSERT_GT(record.size(), 4u);
  ASSERT_EQ(LeReader(record).U32(0), record.size() - 4);
  Bytes inflated(sectors.size());
  uLongf length = inflated.size();
  ASSERT_EQ(uncompress(inflated.data(), &length, record.data() + 4, record.size() - 4), Z_OK);
  EXPECT_EQ(length, sectors.size());
  EXPECT_TRUE(inflated == sectors);

  // The buffer is reused: a smaller block needs no new allocation.
  const std::uint8_t* storage = record.data();
  ASSERT_TRUE(CompressImageBlock(std::span(sectors).first(512), record));
  EXPECT_EQ(record.data(), storage);
  // More than one block is not a block.
  EXPECT_FALSE(CompressImageBlock(PatternedSectors(257, 512), record));
}

TEST(CompressedImage, FileEndingInsideABlockIsAReadError) {
  const Bytes whole = CompressedImage(PatternedSectors(300, 512), 512);
  const std::uint32_t first_length = LeReader(whole).U32(16);
  const std::size_t second_block = 16 + 4 + first_length;
  const struct {
    const char* where;
    std::size_t length;
  } cases[] = {{"in the length field", second_block + 2},
               {"just after the length field", second_block + 4},
               {"in the data", whole.size() - 1}};
  for (const auto& c : cases) {
    const ReadBack back = ReadCompressed(Bytes(whole.begin(), whole.begin() + c.length));
    EXPECT_EQ(back.last, ImageBlockStatus::ReadError) << c.where;
    EXPECT_EQ(back.block_sectors, std::vector<std::uint64_t>{256}) << c.where;
  }
}

TEST(CompressedImage, BlockInflatingBeyondOneBlockIsRefused) {
  // A zlib stream of one block and one byte more, in place of the first block.
  const Bytes too_long = PatternedSectors(257, 512);
  Bytes stream(compressBound(too_long.size() - 511));
  uLongf length = stream.size();
  ASSERT_EQ(compress2(stream.data(), &length, too_long.data(), 256 * 512 + 1, 9), Z_OK);
  stream.resize(length);
  Bytes image = HeaderWithTag(0x76540001, 300);
  AppendRecord(image, length, stream);

  const ReadBack back = ReadCompressed(image);
  EXPECT_EQ(back.last, ImageBlockStatus::UncompressError);
  EXPECT_TRUE(back.block_sectors.empty());
}

TEST(CompressedImage, DataThatIsNotZlibIsAnUncompressError) {
  Bytes image = HeaderWithTag(0x76540001);
  AppendRecord(image, 8, Bytes(8, 0xAB));
  EXPECT_EQ(ReadCompressed(image).last, ImageBlockStatus::UncompressError);
}

TEST(CompressedImage, LengthBeyondTheBlockBoundIsRefusedUnread) {
  const auto header = *ParseImageHeader(HeaderWithTag(0x76540001));
  const std::size_t cap = MaxImageBlockLength(header);
  EXPECT_GE(cap, std::size_t{256 * 512});
  EXPECT_LT(cap, std::size_t{256 * 512 + 1024});

  for (const std::uint32_t length : {static_cast<std::uint32_t>(cap + 1), 0xFFFFFFFFu}) {
    Bytes image = HeaderWithTag(0x76540001);
    // Enough bytes follow for the smaller length, so only the cap stops it.
    AppendRecord(image, length, Bytes(cap + 1, 0));
    CompressedImageReader reader;
    MemoryMedium medium(image);
    reader.Start(medium, header);
    EXPECT_EQ(reader.NextBlock(), ImageBlockStatus::UncompressError) << length;
    EXPECT_EQ(reader.Consumed(), 16u + 4u) << length;
    EXPECT_EQ(reader.NextBlock(), ImageBlockStatus::End) << length;
  }
}

}  // namespace
}  // namespace qm
