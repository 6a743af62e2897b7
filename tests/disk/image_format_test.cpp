/*
 * Checks the two disk image formats in memory: raw sectors followed by a four-byte sector size,
 * and zlib blocks behind a 16-byte header. Helpers build the images from generated sectors, and
 * the tests read them back through the raw-image functions, SectorSource or CompressedImageReader.
 * A compressed read starts with Start on a medium and a parsed header, then calls NextBlock or
 * NextRecord until the status is no longer Block. HeaderWithTag and AppendRecord write the fields
 * by hand, so that tests can also feed the readers damaged images. Many expected numbers rest on
 * one block holding 256 sectors of 512 bytes, 131072 bytes in all.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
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
  // With 512-byte sectors, byte 1 of sector 2 is i = 1025: 7175 has the low byte 7, and 7 XOR 2
  // gives 5.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 7) ^ (i / bytes_per_sector));
  return bytes;
}

Bytes RawImage(const Bytes& sectors, std::uint32_t bytes_per_sector) {
  Bytes image = sectors;
  // The trailer goes behind the last sector, so 1000 sectors of 512 bytes make a file of 512004
  // bytes.
  const auto trailer = ImageTrailer(bytes_per_sector);
  image.insert(image.end(), trailer.begin(), trailer.end());
  return image;
}

Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// Lines of words, as a text or source file fills its sectors.
Bytes TextLike(std::size_t count) {
  static const char* const kWords[] = {"int ", "return ", "the ", "sector ", "const ", "{\n", "}\n",
                                       "for ", "(i = 0; ", "// ", "volume ", "cluster ", "= ", "0x1F; "};
  std::mt19937 random(7);
  std::string text;
  while (text.size() < count) text += kWords[random() % std::size(kWords)];
  // The loop stops at the first word that reaches `count`, which may overshoot it; the excess is
  // cut so that the data ends on a sector boundary.
  return Bytes(text.begin(), text.begin() + count);
}

// A zlib stream of `bytes` as zlib's own compress2 writes it at `level`.
Bytes ZlibStream(std::span<const std::uint8_t> bytes, int level = 9) {
  // compressBound is zlib's worst case for this input size, so compress2 cannot run out of room
  // here.
  Bytes stream(compressBound(bytes.size()));
  // In and out: the room on entry, the bytes written on return. The stream is then cut to the
  // latter.
  uLongf length = stream.size();
  EXPECT_EQ(compress2(stream.data(), &length, bytes.data(), bytes.size(), level), Z_OK);
  stream.resize(length);
  return stream;
}

// Writes a compressed image the way the imaging worker does: the header,
// then one block record for each run of at most k sectors. With
// `zlib_level`, the blocks are written by zlib at that level, as older
// images were.
Bytes CompressedImage(const Bytes& sectors, std::uint32_t bytes_per_sector, int zlib_level = 0) {
  const std::uint64_t count = sectors.size() / bytes_per_sector;
  const auto header = EncodeImageHeader(count, bytes_per_sector);
  Bytes image(header.begin(), header.end());
  // The block length comes from the parsed header, so writer and reader agree on it: 256 * 512 and
  // 32 * 4096 are both 131072 bytes. The sector size must be one that ParseImageHeader accepts, as
  // the result is dereferenced unchecked.
  const std::size_t block_bytes = std::size_t{ParseImageHeader(header)->sectors_per_block} * bytes_per_sector;
  ImageBlockCompressor compressor;
  Bytes record;
  for (std::size_t at = 0; at < sectors.size(); at += block_bytes) {
    // The last block may be short: 300 sectors of 512 bytes give blocks of 256 and 44. Without
    // sectors the loop never runs and the image is the header alone.
    const auto block = std::span(sectors).subspan(at, std::min(block_bytes, sectors.size() - at));
    if (zlib_level != 0) {
      const Bytes stream = ZlibStream(block, zlib_level);
      // Replaces the previous record with four bytes for the length field, which counts the stream
      // only and not itself.
      record.assign(4, 0);
      PutLe(record.data(), stream.size(), 4);
      record.insert(record.end(), stream.begin(), stream.end());
    } else {
      // Compress writes the length field itself, so its record can be appended as it is.
      EXPECT_TRUE(compressor.Compress(block, record));
    }
    image.insert(image.end(), record.begin(), record.end());
  }
  return image;
}

// Takes the whole 32-bit tag instead of a sector size, so tests can pass tags that the parser must
// refuse. The fields are little-endian: magic at 0, sector count at 4, tag at 12.
Bytes HeaderWithTag(std::uint32_t tag, std::uint64_t sector_count = 10) {
  Bytes header(kImageHeaderBytes);
  PutLe(&header[0], kCompressedImageMagic, 4);
  PutLe(&header[4], sector_count, 8);
  PutLe(&header[12], tag, 4);
  return header;
}

// The length is given apart from the data so that the field can claim more than follows.
void AppendRecord(Bytes& image, std::uint32_t length, const Bytes& data) {
  std::uint8_t field[4];
  PutLe(field, length, 4);
  image.insert(image.end(), field, field + 4);
  image.insert(image.end(), data.begin(), data.end());
}

struct ReadBack {
  std::vector<std::uint64_t> block_sectors;
  Bytes sectors;
  // The status that ended the reading. It stays End if the header could not be parsed, but then a
  // test failure has been recorded already.
  ImageBlockStatus last = ImageBlockStatus::End;
};

// Takes the reader from outside so that one reader can go through several images in turn.
ReadBack ReadCompressed(const Bytes& image, CompressedImageReader& reader) {
  ReadBack result;
  MemoryMedium medium(image);
  const auto header = ParseImageHeader(image);
  if (!header) {
    // ASSERT macros work only in functions returning void, so the failure is recorded and an empty
    // result returned.
    ADD_FAILURE() << "not a compressed image";
    return result;
  }
  reader.Start(medium, *header);
  while ((result.last = reader.NextBlock()) == ImageBlockStatus::Block) {
    result.block_sectors.push_back(reader.Sectors().size() / header->bytes_per_sector);
    // Copied at once, because after the next NextBlock call Sectors() no longer shows this block.
    result.sectors.insert(result.sectors.end(), reader.Sectors().begin(), reader.Sectors().end());
  }
  // Neither the end nor an error may leave the previous block on show.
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
  // LastSector(true) is used as a count: an image of 10 sectors gives 10, while its last readable
  // sector is number 9.
  return {source.BytesPerSector(), source.LastSector(true)};
}

TEST(RawImage, TrailerRecordsTheSectorSizeAndIsReadBack) {
  const Bytes sectors = PatternedSectors(1000, 512);
  const Bytes image = RawImage(sectors, 512);
  ASSERT_EQ(image.size(), 512'004u);
  // 512 is 0x0200, stored with the low byte first.
  EXPECT_EQ(Bytes(image.end() - 4, image.end()), (Bytes{0x00, 0x02, 0x00, 0x00}));

  const MemoryMedium medium(image);
  EXPECT_EQ(RawImageSectorSize(medium, image.size()), 512u);
  // The four trailer bytes left after 1000 whole sectors do not count as another one.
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
  // Sector 9 is the last one and ends right before the trailer, so a full read shows that the
  // trailer cuts nothing off.
  ASSERT_EQ(source.ReadSectors(9, 1, sector, 4096), 4096u);
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), sectors.begin() + 9 * 4096));
}

TEST(RawImage, PlainCopyWithoutTrailerHas512ByteSectors) {
  // The last bytes look like a 4096 trailer, but the length has no room for one.
  Bytes image = PatternedSectors(8, 512);
  // The file is exactly 8 * 512 = 4096 bytes long. If these four bytes were a trailer, only 4092
  // bytes of sectors would remain.
  PutLe(&image[image.size() - 4], 4096, 4);
  const MemoryMedium medium(image);
  EXPECT_EQ(RawImageSectorSize(medium, image.size()), 512u);
  EXPECT_EQ(RawImageSectorCount(image.size(), 512), 8u);
  EXPECT_EQ(OpenedImage(image).bytes_per_sector, 512u);
}

TEST(RawImage, RecordedSizesThatCannotBeSectorsCountAs512) {
  const struct {
    std::uint32_t recorded;
    // Both limits are included: 512 and 65536 are kept, while 511 and 65537 fall back to 512.
    std::uint32_t expected;
  } cases[] = {{0, 512}, {1, 512}, {511, 512}, {512, 512}, {1024, 1024}, {65536, 65536},
               {65537, 512}, {0xFFFFFFFF, 512}};
  for (const auto& c : cases) {
    EXPECT_EQ(TrailerSectorSize(ImageTrailer(c.recorded)), c.expected) << c.recorded;
    // The data is 1024 bytes whatever size is recorded, so 65536 is reported even though the file
    // does not hold one such sector.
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
  // The low half of the tag counts units of 512 bytes: 1 for 512, 8 for 4096.
  EXPECT_EQ(reader.U32(12), 0x76540001u);
  EXPECT_EQ(LeReader(EncodeImageHeader(5, 4096)).U32(12), 0x76540008u);
}

TEST(CompressedImageHeader, TagGivesSectorSizeAndBlockLength) {
  const struct {
    std::uint32_t tag;
    std::uint32_t bytes_per_sector;
    // A block holds as many whole sectors as fit in 131072 bytes: 131072 / 1536 is 85.3, so 85.
    // The low half 0x23E2 is an exception to the unit count and is read as 512 bytes.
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
    // Recognising the format and being able to use it are separate answers: these tags have the
    // right upper half, so the header counts as compressed although parsing fails. 0x81 is 129
    // units, or 66048 bytes, just above the largest sector size of 65536.
    EXPECT_TRUE(IsCompressedImageHeader(HeaderWithTag(tag))) << std::hex << tag;
    EXPECT_FALSE(ParseImageHeader(HeaderWithTag(tag))) << std::hex << tag;
  }
  // The tag is valid here, so only the missing sixteenth byte can cause the refusal.
  Bytes short_header = HeaderWithTag(0x76540001);
  short_header.pop_back();
  EXPECT_FALSE(ParseImageHeader(short_header));
}

TEST(CompressedImageHeader, WrongTagHalfMakesARawImage) {
  Bytes image = HeaderWithTag(0x76550001);
  image.resize(4 * 512);
  EXPECT_FALSE(IsCompressedImageHeader(image));
  EXPECT_FALSE(ParseImageHeader(image));
  // The header bytes then count as ordinary sector data: 2048 bytes are 4 sectors.
  EXPECT_EQ(OpenedImage(image).sectors, 4u);

  SectorSource source(MemoryOpener(CompressedImage(PatternedSectors(3, 512), 512)));
  // OpenImage does not open a compressed image as sectors but reports it with a status of its own.
  EXPECT_EQ(source.OpenImage("image.bin"), OpenStatus::CompressedImage);
}

TEST(CompressedImage, RoundTripsInBlocksOfOneBlockLength) {
  const struct {
    std::uint64_t sectors;
    std::uint32_t bytes_per_sector;
    // Expected sectors per block: 1000 is 3 * 256 + 232, and 70 is 2 * 32 + 6. Exactly 256 sectors
    // give one block with no empty one after it.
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
    // Consumed includes the 16 header bytes and the length fields, so at the end it equals the
    // file size, even for an image without blocks.
    EXPECT_EQ(reader.Consumed(), image.size());
  }
}

TEST(CompressedImage, BlockRecordIsLengthThenAStreamZlibInflates) {
  const struct {
    const char* what;
    Bytes sectors;
  } cases[] = {{"zeros", Bytes(256 * 512, 0)},
               {"random", RandomBytes(256 * 512, 1)},
               {"text", TextLike(256 * 512)},
               {"patterned", PatternedSectors(256, 512)},
               {"short last block", TextLike(44 * 512)},
               {"one sector", RandomBytes(512, 2)},
               {"no sector", {}}};
  ImageBlockCompressor compressor;  // one for all, as a worker thread keeps it
  const std::size_t cap = MaxImageBlockLength(*ParseImageHeader(EncodeImageHeader(1, 512)));
  Bytes record;
  for (const auto& c : cases) {
    ASSERT_TRUE(compressor.Compress(c.sectors, record)) << c.what;
    // Even an empty block yields a stream, since zlib still writes its header and checksum.
    ASSERT_GT(record.size(), 4u) << c.what;
    ASSERT_EQ(LeReader(record).U32(0), record.size() - 4) << c.what;
    EXPECT_LE(record.size() - 4, cap) << c.what;
    // Room for one full block; shorter blocks are cut to the inflated length before the
    // comparison.
    Bytes inflated(256 * 512);
    uLongf length = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &length, record.data() + 4, record.size() - 4), Z_OK) << c.what;
    inflated.resize(length);
    EXPECT_TRUE(inflated == c.sectors) << c.what;
  }
  // Blocks that repeat compress to far less than a block.
  ASSERT_TRUE(compressor.Compress(Bytes(256 * 512, 0), record));
  EXPECT_LT(record.size(), 1024u);

  // The buffer is reused: a smaller block needs no new allocation.
  ASSERT_TRUE(compressor.Compress(RandomBytes(256 * 512, 3), record));
  // Random data hardly compresses, so the record has grown to about a whole block by now and a
  // one-sector record fits into its storage.
  const std::uint8_t* storage = record.data();
  ASSERT_TRUE(compressor.Compress(PatternedSectors(1, 512), record));
  EXPECT_EQ(record.data(), storage);
  // More than one block is not a block.
  EXPECT_FALSE(compressor.Compress(PatternedSectors(257, 512), record));
  // A refused block also clears the record, so the previous stream cannot be written again by
  // mistake.
  EXPECT_TRUE(record.empty());
  // A moved-to compressor goes on compressing.
  ImageBlockCompressor moved = std::move(compressor);
  EXPECT_TRUE(moved.Compress(PatternedSectors(3, 512), record));
}

TEST(CompressedImage, BlocksWrittenByZlibAtLevel9AreReadBack) {
  // Random sectors are zlib's worst case: stored blocks, near its bound.
  Bytes sectors = RandomBytes(300 * 512, 4);
  const Bytes text = TextLike(300 * 512);
  sectors.insert(sectors.end(), text.begin(), text.end());
  const Bytes image = CompressedImage(sectors, 512, 9);
  const ReadBack back = ReadCompressed(image);
  EXPECT_EQ(back.last, ImageBlockStatus::End);
  // The 600 sectors do not split where the data changes: the second block holds the last 44 random
  // sectors and the first 212 of text.
  EXPECT_EQ(back.block_sectors, (std::vector<std::uint64_t>{256, 256, 88}));
  EXPECT_TRUE(back.sectors == sectors);
}

TEST(CompressedImage, RecordsAreTakenWholeAndInflatedElsewhere) {
  const Bytes sectors = TextLike(300 * 512);
  const Bytes image = CompressedImage(sectors, 512);
  const MemoryMedium medium(image);
  CompressedImageReader reader;
  reader.Start(medium, *ParseImageHeader(image));
  ImageBlockInflater inflater;
  Bytes block(256 * 512);
  Bytes inflated;
  // Follows the file position independently of the reader, starting behind the 16-byte header.
  std::size_t at = 16;
  ImageBlockStatus status;
  while ((status = reader.NextRecord()) == ImageBlockStatus::Block) {
    // The record is the stream as the file holds it, behind its length field.
    const std::uint32_t length = LeReader(image).U32(at);
    ASSERT_EQ(reader.Record().size(), length);
    EXPECT_TRUE(std::equal(reader.Record().begin(), reader.Record().end(), image.begin() + at + 4));
    at += 4 + length;
    EXPECT_EQ(reader.Consumed(), at);
    // NextRecord does not inflate, so there are no sectors to show; the caller inflates the record
    // itself.
    EXPECT_TRUE(reader.Sectors().empty());

    const auto size = inflater.Inflate(reader.Record(), block);
    ASSERT_TRUE(size);
    // Only the first *size bytes belong to this block. The second one has 44 * 512 = 22528 bytes,
    // and the rest of the buffer still holds data from the first.
    inflated.insert(inflated.end(), block.begin(), block.begin() + *size);
  }
  EXPECT_EQ(status, ImageBlockStatus::End);
  EXPECT_TRUE(reader.Record().empty());
  EXPECT_TRUE(inflated == sectors);
}

TEST(CompressedImage, InflaterRefusesStreamsThatAreNotWholeOrDoNotFit) {
  const Bytes sectors = TextLike(256 * 512);
  const Bytes stream = ZlibStream(sectors);
  Bytes bad_checksum = stream;
  // The last byte belongs to the Adler-32 checksum, so the data still inflates in full and only
  // the check can fail.
  bad_checksum.back() ^= 1;
  Bytes bad_header = stream;
  // The two header bytes, read as one big-endian number, must be a multiple of 31. Level 9 writes
  // 78 DA, which is 30938 = 31 * 998; the flipped bit makes it 30939.
  bad_header[1] ^= 1;  // the header's check bits no longer hold
  const struct {
    const char* what;
    Bytes stream;
    std::size_t room;
  } cases[] = {{"one byte short of room", stream, sectors.size() - 1},
               {"no room", stream, 0},
               {"cut in the middle", Bytes(stream.begin(), stream.begin() + stream.size() / 2), sectors.size()},
               {"cut before the checksum", Bytes(stream.begin(), stream.end() - 4), sectors.size()},
               {"wrong checksum", bad_checksum, sectors.size()},
               {"wrong header", bad_header, sectors.size()},
               {"raw deflate, no zlib header", Bytes(stream.begin() + 2, stream.end()), sectors.size()},
               {"empty", {}, sectors.size()}};
  ImageBlockInflater inflater;
  for (const auto& c : cases) {
    // Guard bytes after the room given must stay untouched.
    Bytes out(c.room + 4096, 0xEE);
    // The inflater is told only of the room, not of the guard bytes behind it, so a write past the
    // span shows in the next check.
    EXPECT_FALSE(inflater.Inflate(c.stream, std::span(out).first(c.room))) << c.what;
    EXPECT_TRUE(std::all_of(out.begin() + c.room, out.end(), [](std::uint8_t b) { return b == 0xEE; })) << c.what;
  }
  // The same inflater still inflates a good stream, exactly into its room.
  Bytes out(sectors.size());
  // Eight failures came before this call, so none of them may leave state behind that spoils the
  // next stream.
  EXPECT_EQ(inflater.Inflate(stream, out), sectors.size());
  EXPECT_TRUE(out == sectors);
}

TEST(CompressedImage, FileEndingInsideABlockIsAReadError) {
  const Bytes whole = CompressedImage(PatternedSectors(300, 512), 512);
  const std::uint32_t first_length = LeReader(whole).U32(16);
  // The second record starts after the header, the first length field and the first stream.
  const std::size_t second_block = 16 + 4 + first_length;
  const struct {
    const char* where;
    // The cuts leave two of the four length bytes, a full length field without data, and data
    // short of one byte.
    std::size_t length;
  } cases[] = {{"in the length field", second_block + 2},
               {"just after the length field", second_block + 4},
               {"in the data", whole.size() - 1}};
  for (const auto& c : cases) {
    const ReadBack back = ReadCompressed(Bytes(whole.begin(), whole.begin() + c.length));
    // End is right only between records; a file that stops within one must not pass for a complete
    // image. The block before the cut is still delivered.
    EXPECT_EQ(back.last, ImageBlockStatus::ReadError) << c.where;
    EXPECT_EQ(back.block_sectors, std::vector<std::uint64_t>{256}) << c.where;
  }
}

TEST(CompressedImage, BlockInflatingBeyondOneBlockIsRefused) {
  // A zlib stream of one block and one byte more, in place of the first block.
  const Bytes too_long = PatternedSectors(257, 512);
  // 257 * 512 - 511 is 131073, one block and one byte, the same length that compress2 is given
  // below.
  Bytes stream(compressBound(too_long.size() - 511));
  uLongf length = stream.size();
  ASSERT_EQ(compress2(stream.data(), &length, too_long.data(), 256 * 512 + 1, 9), Z_OK);
  stream.resize(length);
  Bytes image = HeaderWithTag(0x76540001, 300);
  // The pattern compresses well, so the stored length is well under the limit and only the
  // inflated size can cause the refusal.
  AppendRecord(image, length, stream);

  const ReadBack back = ReadCompressed(image);
  EXPECT_EQ(back.last, ImageBlockStatus::UncompressError);
  EXPECT_TRUE(back.block_sectors.empty());
}

TEST(CompressedImage, RecordThatIsNotAWholeZlibStreamIsAnUncompressError) {
  const Bytes stream = ZlibStream(PatternedSectors(256, 512));
  // Drops the four checksum bytes and the last byte of the compressed data.
  const Bytes truncated(stream.begin(), stream.end() - 5);
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {{"not zlib", Bytes(8, 0xAB)}, {"truncated stream", truncated}, {"empty", {}}};
  for (const auto& c : cases) {
    Bytes image = HeaderWithTag(0x76540001);
    // The length field matches the data, so the file is complete and the fault lies in the stream;
    // that is why UncompressError is expected and not ReadError.
    AppendRecord(image, c.data.size(), c.data);
    const ReadBack back = ReadCompressed(image);
    EXPECT_EQ(back.last, ImageBlockStatus::UncompressError) << c.what;
    EXPECT_TRUE(back.block_sectors.empty()) << c.what;
  }
}

TEST(CompressedImage, LengthBeyondTheBlockBoundIsRefusedUnread) {
  const auto header = *ParseImageHeader(HeaderWithTag(0x76540001));
  const std::size_t cap = MaxImageBlockLength(header);
  EXPECT_GE(cap, std::size_t{256 * 512});
  EXPECT_LT(cap, std::size_t{256 * 512 + 1024});

  // Both ways of reading must apply the length limit, so the same checks run through a member
  // pointer for each.
  for (const auto next : {&CompressedImageReader::NextBlock, &CompressedImageReader::NextRecord}) {
    // One above the limit is the smallest length to refuse, and 0xFFFFFFFF the largest the field
    // can hold.
    for (const std::uint32_t length : {static_cast<std::uint32_t>(cap + 1), 0xFFFFFFFFu}) {
      Bytes image = HeaderWithTag(0x76540001);
      // Enough bytes follow for the smaller length, so only the cap stops it.
      AppendRecord(image, length, Bytes(cap + 1, 0));
      CompressedImageReader reader;
      MemoryMedium medium(image);
      reader.Start(medium, header);
      EXPECT_EQ((reader.*next)(), ImageBlockStatus::UncompressError) << length;
      // Only the header and the length field have been consumed; the data behind them is left
      // unread.
      EXPECT_EQ(reader.Consumed(), 16u + 4u) << length;
      EXPECT_TRUE(reader.Record().empty());
      // A refusal ends the reading: a further call must not take the unread data for the next
      // record.
      EXPECT_EQ((reader.*next)(), ImageBlockStatus::End) << length;
    }
  }
}

}  // namespace
}  // namespace qm
