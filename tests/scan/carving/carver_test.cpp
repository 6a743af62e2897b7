/*
 * Checks the carving path from the bottom up: the reader that serves one file's bytes, the table
 * of signatures, and the sweep that turns matches into stored records. The reader tests lay a
 * known byte pattern on a memory source, call Begin with a start sector and the chunk already in
 * hand, and compare what comes back with the medium itself. The sweep tests need no genuine files:
 * a sector with a signature and a size field is enough to get a record. Names, counters, start
 * sectors and the cancel flag are then read back from the store or the carver.
 */
#include "scan/carving/carver.h"

#include <gtest/gtest.h>

#include <vector>

#include "scan/carving/carve_reader.h"
#include "scan/found_file.h"
#include "carve_harness.h"

namespace qm {
namespace {

using test::CarveImage;
using test::CarveRun;

constexpr std::uint32_t kS = CarveImage::kSectorSize;

// Every byte tells its own offset on the medium, so a misplaced read shows.
std::vector<std::uint8_t> Patterned(std::size_t sectors) {
  std::vector<std::uint8_t> bytes(sectors * kS);
  // The i / 251 term keeps sectors apart. With i * 7 alone the pattern would repeat after 256
  // bytes and every sector would look the same; with it sector 10 starts with 20 and sector 11
  // with 22.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Offsets count from the file's first sector, as the reader's do: with first_sector 10, x = 0 is
// byte 5120 of the medium.
std::uint8_t At(const std::vector<std::uint8_t>& bytes, std::uint64_t first_sector, std::uint64_t x) {
  return bytes[first_sector * kS + x];
}

TEST(CarveReader, ServesTheChunkThenBatchesUpToTheMediumsEnd) {
  const std::vector<std::uint8_t> bytes = Patterned(300);
  const auto source = test::OpenMemorySource(bytes);
  ASSERT_NE(source, nullptr);
  OperationFlags flags;
  CarveReader reader(*source, kS, 300, flags);
  // The file starts at sector 10; the chunk holds sectors 10 and 11.
  reader.Begin(10, std::span(bytes).subspan(10 * kS, 2 * kS));
  EXPECT_EQ(reader.BytesToMediumEnd(), 290u * kS);

  // The offsets below sit on both sides of each seam: the chunk's last byte, the first byte that
  // must come from the source, the change from one batch to the next, and the medium's last byte.
  // They rise, as a walk through a file does.
  const std::uint64_t chunk_end = 2 * kS;
  const std::uint64_t batch_end = chunk_end + CarveReader::kBatchSectors * kS;
  for (const std::uint64_t x : std::initializer_list<std::uint64_t>{0, chunk_end - 1, chunk_end, chunk_end + 1, batch_end - 1, batch_end,
                                std::uint64_t{290} * kS - 1}) {
    SCOPED_TRACE(x);
    ASSERT_EQ(reader.Byte(x), At(bytes, 10, x));
  }
  // Values straddling the chunk's end and a batch's end are read whole.
  auto le32 = [&](std::uint64_t x) {
    // The bytes are promoted to int before the shift, so the top one is cast first: shifted by 24,
    // a value of 0x80 or more would reach the sign bit.
    return static_cast<std::uint32_t>(At(bytes, 10, x) | At(bytes, 10, x + 1) << 8 | At(bytes, 10, x + 2) << 16 |
                                      static_cast<std::uint32_t>(At(bytes, 10, x + 3)) << 24);
  };
  EXPECT_EQ(reader.U32Le(chunk_end - 2), le32(chunk_end - 2));
  EXPECT_EQ(reader.U32Le(batch_end - 1), le32(batch_end - 1));
  EXPECT_EQ(reader.U16Be(batch_end - 1), At(bytes, 10, batch_end - 1) << 8 | At(bytes, 10, batch_end));
  // A run reaches to the end of what is held at once.
  EXPECT_EQ(reader.BytesFrom(5).size(), chunk_end - 5);
  // Three bytes short of a batch, not a full one: the batch starts at the sector boundary before
  // the offset, not at the offset itself.
  EXPECT_EQ(reader.BytesFrom(chunk_end + 3).size(), CarveReader::kBatchSectors * kS - 3);
  // The medium ends after sector 299.
  EXPECT_FALSE(reader.Byte(std::uint64_t{290} * kS).has_value());
  // Two of the four bytes still lie on the medium, but a value is given whole or not at all.
  EXPECT_FALSE(reader.U32Le(std::uint64_t{290} * kS - 2).has_value());
  EXPECT_TRUE(reader.BytesFrom(std::uint64_t{290} * kS).empty());
  // Offsets near the top of the range must not wrap. Added to the file's start at byte 5120 this
  // one would come out as 5118, a readable place, and the fourth byte of the 32-bit value would
  // have offset 1.
  EXPECT_FALSE(reader.Byte(UINT64_MAX - 1).has_value());
  EXPECT_FALSE(reader.U32Le(UINT64_MAX - 1).has_value());
}

TEST(CarveReader, ABadSectorCostsOnlyTheWalkThatNeedsIt) {
  const std::vector<std::uint8_t> bytes = Patterned(300);
  // Sector 100 cannot be read.
  const auto source = test::OpenMemorySource(bytes, {{100 * kS, kS}});
  ASSERT_NE(source, nullptr);
  OperationFlags flags;
  CarveReader reader(*source, kS, 300, flags);

  // The batch from sector 20 fails as a whole, yet the two sectors the walk
  // needs there read alone, a value straddling them included.
  reader.Begin(10, std::span(bytes).subspan(10 * kS, 2 * kS));
  EXPECT_EQ(reader.Byte(10 * kS), At(bytes, 10, 10 * kS));
  EXPECT_EQ(reader.U16Le(11 * kS - 1), At(bytes, 10, 11 * kS - 1) | At(bytes, 10, 11 * kS) << 8);

  // A walk that reaches the bad sector ends there for good.
  reader.Begin(99, std::span(bytes).subspan(99 * kS, kS));
  EXPECT_EQ(reader.Byte(0), At(bytes, 99, 0));
  EXPECT_FALSE(reader.Byte(kS).has_value());
  // Offset 3 * kS is sector 102, which can be read. It is refused because the walk has already
  // failed at sector 100.
  EXPECT_FALSE(reader.Byte(3 * kS).has_value());
  // The next file starts afresh.
  reader.Begin(101, std::span(bytes).subspan(101 * kS, kS));
  // This is sector 102 again, refused a moment ago: Begin clears the failure of the walk before
  // it.
  EXPECT_EQ(reader.Byte(kS + 1), At(bytes, 101, kS + 1));
}

TEST(CarveReader, ACancelEndsReadsBeyondTheChunk) {
  const std::vector<std::uint8_t> bytes = Patterned(20);
  const auto source = test::OpenMemorySource(bytes);
  OperationFlags flags;
  CarveReader reader(*source, kS, 20, flags);
  reader.Begin(1, std::span(bytes).subspan(kS, kS));
  // The chunk holds sector 1 only, so the byte asked for below would need a read of sector 2 from
  // the source. The flag is set after Begin, as when a user cancels in the middle of a file.
  flags.cancel = true;
  EXPECT_TRUE(reader.Cancelled());
  EXPECT_FALSE(reader.Byte(kS).has_value());
}

TEST(CarveTable, EverySignatureIsReachedThroughItsFirstByte) {
  // The sweep only tries the run of kinds that share a sector's first byte,
  // so each byte's kinds must sit together and each signature must be
  // matched by a kind filed under its own first byte.
  const std::span<const CarveKind> kinds = CarveKinds();
  // A gap shows as a pair with the same first byte whose later member has a different byte just
  // before it. Kinds filed under M, B, M fail at i = 0, j = 2, because entry 1 is B. Neighbours
  // cannot have a gap, hence i + 2.
  for (std::size_t i = 0; i < kinds.size(); ++i)
    for (std::size_t j = i + 2; j < kinds.size(); ++j)
      if (kinds[i].first_byte == kinds[j].first_byte) {
        EXPECT_EQ(kinds[j - 1].first_byte, kinds[i].first_byte) << "kinds " << i << " and " << j;
      }

  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> signatures{
      {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
      {"cab", {'M', 'S', 'C', 'F'}},
      {"zip", {'P', 'K', 3, 4}},
      {"gif", {'G', 'I', 'F', '8', '9', 'a'}},
      {"pdf", {'%', 'P', 'D', 'F', '-', '1', '.', '4'}},
      {"wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}},
      {"compound", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}},
      {"tiff II", {'I', 'I', 0x2A, 0}},
      {"tiff MM", {'M', 'M', 0, 0x2A}},
      {"bmp", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x28}},
  };
  for (const auto& [kind, bytes] : signatures) {
    std::vector<std::uint8_t> sector(kS, 0);
    std::copy(bytes.begin(), bytes.end(), sector.begin());
    bool matched = false;
    // Both conditions count. A kind that matches but is filed under another first byte would not
    // be tried for this sector.
    for (const CarveKind& k : kinds) matched |= k.first_byte == sector[0] && k.matches(sector);
    EXPECT_TRUE(matched) << kind;
  }
}

// A minimal cabinet header: only the signature and the size field count.
std::vector<std::uint8_t> CabHeader(std::uint32_t size) {
  std::vector<std::uint8_t> cab(kS, 0);
  cab[0] = 'M', cab[1] = 'S', cab[2] = 'C', cab[3] = 'F';
  // The size is little-endian at offset 8: 700 is stored as BC 02 00 00.
  for (int i = 0; i < 4; ++i) cab[8 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return cab;
}

// A 40-byte-header bitmap header; the pixels do not matter to the carver.
std::vector<std::uint8_t> BmpHeader(std::uint32_t size) {
  std::vector<std::uint8_t> bmp(kS, 0);
  bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 0x28;
  // The size is little-endian at offset 2, so it is not aligned: 1000 is stored as E8 03 00 00.
  for (int i = 0; i < 4; ++i) bmp[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return bmp;
}

TEST(Carver, NamesEachKindByItsOwnCounterAndMarksTheRecordsAsCarved) {
  CarveImage image;
  const std::uint64_t bmp1 = image.Place(BmpHeader(1000));
  const std::uint64_t cab1 = image.Place(CabHeader(700), CarveImage::Gap::Random);
  const std::uint64_t bmp2 = image.Place(BmpHeader(2000), CarveImage::Gap::Zeros);
  CarveRun run(image.Bytes());
  // Two sectors at a time, so the three headers, at sectors 1, 5 and 9, arrive in different
  // chunks. The last bitmap claims 2000 bytes though the image ends 512 bytes after its start; the
  // record keeps the size the header states.
  const std::vector<test::CarvedRecord> found = run.Sweep(2);
  ASSERT_EQ(found.size(), 3u);
  const std::vector<std::tuple<std::string, std::uint64_t, std::int64_t>> expected{
      {"Discovered_1.bmp", bmp1, 1000}, {"Discovered_1.cab", cab1, 700}, {"Discovered_2.bmp", bmp2, 2000}};
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i].name, std::get<0>(expected[i]));
    EXPECT_EQ(found[i].start, std::get<1>(expected[i]));
    EXPECT_EQ(found[i].size, std::get<2>(expected[i]));
    EXPECT_EQ(found[i].path, "\\Discovered");
    EXPECT_EQ(found[i].attributes, kCarvedAttributes);
    EXPECT_EQ(found[i].condition, kConditionModerate);
    EXPECT_EQ(found[i].accessed, 0);
    EXPECT_EQ(found[i].active, 0);
  }
}

TEST(Carver, CountersRunOnAcrossChunksAndRestartWhenReset) {
  CarveImage image;
  image.Place(BmpHeader(600));
  image.Place(BmpHeader(600));
  const auto source = test::OpenMemorySource(image.Bytes());
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  const std::uint64_t total = image.Bytes().size() / kS;
  store.BeginScan(ScanLimits{total, kS, false});
  Carver carver(*source, store, flags, kS, total);
  const std::span<const std::uint8_t> all(image.Bytes());
  // The first bitmap lies in sector 1 and its 600 bytes reach into sector 2, where the second
  // header starts. That header must still be found and numbered.
  carver.CarveChunk(all.first(2 * kS), 0);
  carver.CarveChunk(all.subspan(2 * kS), 2);
  // A counter holds the number the next file of its type will get: 3 after two bitmaps, 1 for
  // cabinets, of which there are none.
  EXPECT_EQ(carver.Counter(CarvedType::Bmp), 3u);
  EXPECT_EQ(carver.Counter(CarvedType::Cab), 1u);
  carver.ResetCounters();
  // Sweeping the same sector again adds a third record and does not replace the second, so the
  // restarted number shows beside the old ones.
  carver.CarveChunk(all.subspan(2 * kS), 2);
  ASSERT_EQ(store.Count(), 3u);
  EXPECT_STREQ(store.Text(store.Record(1).name), "Discovered_2.bmp");
  EXPECT_STREQ(store.Text(store.Record(2).name), "Discovered_1.bmp");
}

TEST(Carver, StartSectorsBeyond32BitsDoNotWrap) {
  const std::vector<std::uint8_t> cab = CabHeader(900);
  const auto source = test::OpenMemorySource(cab);
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  const std::uint64_t total = std::uint64_t{1} << 40;
  store.BeginScan(ScanLimits{total, kS, false});
  Carver carver(*source, store, flags, kS, total);
  // Cut to 32 bits this would be sector 5. The source holds a single sector; the carver knows the
  // chunk's place only from the number passed with it.
  const std::uint64_t sector = (std::uint64_t{1} << 32) + 5;
  carver.CarveChunk(cab, sector);
  ASSERT_EQ(store.Count(), 1u);
  EXPECT_EQ(std::uint64_t{store.Record(0).start}, sector);
}

TEST(Carver, ACancelledScanCarvesNothing) {
  CarveImage image;
  image.Place(BmpHeader(600));
  CarveRun run(image.Bytes());
  // The bitmap would be found otherwise, so an empty result comes from the flag, which the run
  // hands to its carver.
  run.flags.cancel = true;
  EXPECT_TRUE(run.Sweep().empty());
}

}  // namespace
}  // namespace qm
