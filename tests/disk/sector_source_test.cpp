/*
 * Exercises sector reads, image and device sizing, the boot sector search, the choices made when a
 * source is opened, and sector writes. Images are temporary files or in-memory media; devices are
 * in-memory media that answer device queries and can be told to fail. A test queues its media in
 * MediaQueue and gives the resulting opener to the source or sink, so each opening takes the next
 * medium in order. ScriptedFrontEnd supplies the user's replies and records the questions and
 * messages to be checked. Sector contents carry their own number, which lets a read prove where it
 * landed after override and volume offsets are added.
 */
#include "disk/sector_source.h"
#include "disk/image_sink.h"
#include "disk/source_opening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/le_reader.h"
#include "disk/medium.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ScriptedFrontEnd;

constexpr std::uint32_t kSector = 512;
// Every test sector carries its own absolute number here, so a read shows
// which sector it really reached.
constexpr std::size_t kMarkOffset = 16;

// The 0x5A fill differs from both the zeros expected past the end and the 0xCC used to prefill
// buffers, so the three cannot be confused. It also keeps the last bytes of a sector from looking
// like a boot signature. Sector 3 at 512 bytes gets its number at byte 3 * 512 + 16 = 1552. A
// sector must hold at least 24 bytes for the mark to fit.
Bytes MarkedSectors(std::uint64_t count, std::uint32_t bytes_per_sector = kSector) {
  Bytes bytes(count * bytes_per_sector, 0x5A);
  for (std::uint64_t i = 0; i < count; ++i) PutLe(&bytes[i * bytes_per_sector + kMarkOffset], i, 8);
  return bytes;
}

// The offset is the byte position in the buffer where a sector begins, not a sector number;
// kSector selects the second 512-byte sector.
std::uint64_t MarkAt(const Bytes& buffer, std::size_t offset = 0) {
  return LeReader(buffer).U64(offset + kMarkOffset);
}

// Changes just three bytes, so the sector's mark at offset 16 survives. For sector 3 these are
// bytes 1536, 2046 and 2047. The sector must already exist in the buffer, and its position assumes
// 512-byte sectors.
void PlantBootSector(Bytes& bytes, std::uint64_t sector, std::uint8_t jump = 0xEB) {
  bytes[sector * kSector] = jump;
  bytes[sector * kSector + 510] = 0x55;
  bytes[sector * kSector + 511] = 0xAA;
}

// A file that cannot be opened yields an empty vector rather than an error, so a comparison with
// non-empty expected bytes still fails.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Hands out prepared media, one per opening, and counts the openings.
class MediaQueue {
 public:
  void Add(OpenedMedium opened) { state_->queue.push_back(std::move(opened)); }
  void AddError(int error) { Add(OpenedMedium{nullptr, error}); }
  // Adds a medium and returns it; it stays alive while the source holds it.
  template <typename M>
  M* AddMedium(std::unique_ptr<M> medium) {
    // The pointer is taken before ownership moves into the queue. It dangles once the source or
    // sink that received the medium drops it.
    M* raw = medium.get();
    Add(OpenedMedium{std::move(medium), 0});
    return raw;
  }
  int Calls() const { return state_->calls; }
  // The lambda shares ownership of the state, so copies of the opener draw from one queue and one
  // counter, and media added later are still seen. Path and access mode are ignored, which is why
  // tests can pass names such as "memory".
  MediumOpener Opener() const {
    return [state = state_](const std::string&, Access) {
      // Counted before the queue is checked, so an unexpected extra opening shows up in Calls()
      // even though it only gets ENOENT.
      ++state->calls;
      if (state->queue.empty()) return OpenedMedium{nullptr, ENOENT};
      OpenedMedium next = std::move(state->queue.front());
      state->queue.pop_front();
      return next;
    };
  }

 private:
  struct State {
    std::deque<OpenedMedium> queue;
    int calls = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Fills in a missing length and sector size, so a failed query for either cannot be simulated
// here; a test that needs one calls ActAsDevice itself.
std::unique_ptr<MemoryMedium> DeviceMedium(Bytes bytes, MemoryMedium::DeviceQueries queries = {}) {
  // The length must be taken before the bytes are moved into the medium below.
  if (!queries.partition_length) queries.partition_length = bytes.size();
  if (!queries.logical_sector_size) queries.logical_sector_size = kSector;
  auto medium = std::make_unique<MemoryMedium>(std::move(bytes));
  medium->ActAsDevice(queries);
  return medium;
}

// A drive that refuses reads shorter than a minimum size, as some
// controllers do for sector 0.
class MinimumReadMedium : public MemoryMedium {
 public:
  MinimumReadMedium(std::vector<std::uint8_t> bytes, std::size_t minimum)
      : MemoryMedium(std::move(bytes)), minimum(minimum) {
    // SizeBytes() is asked because the bytes parameter has already been moved into the base class.
    ActAsDevice({kSector, SizeBytes(), std::nullopt});
  }
  IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // Only the length of the request counts, whatever its offset. A request of exactly the minimum
    // goes through.
    if (out.size() < minimum) return {0, EINVAL};
    return MemoryMedium::ReadAt(offset, out);
  }
  // Public so that a test can change the limit while the source already holds the medium.
  std::size_t minimum;
};

// Remembers where writes went without holding terabytes.
class RecordingMedium : public MemoryMedium {
 public:
  RecordingMedium() : MemoryMedium({}) {}
  // Claims that every byte was written although nothing is stored, so a write at a huge offset
  // succeeds without memory behind it.
  IoResult WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    offsets.push_back(offset);
    return {data.size(), 0};
  }
  std::vector<std::uint64_t> offsets;
};

// ---------------------------------------------------------------- reading

TEST(SectorSourceRead, PastTheEndReadsZerosAfterTheRealBytes) {
  test::TempDir dir;
  const std::string image = dir.WriteFile("three.img", MarkedSectors(3));
  ScriptedFrontEnd front_end;
  SectorSource source;
  ASSERT_EQ(OpenScanSource(source, image, front_end), OpenOutcome::Opened);

  // The 0xCC prefill exposes bytes that the read never touched: they would be neither the image's
  // data nor zero.
  Bytes buffer(4 * kSector, 0xCC);
  // Sector 2 is the last of three, so one real sector is followed by three sectors of zeros, and
  // the full 2048 bytes are still reported as read.
  ASSERT_EQ(source.ReadSectors(2, 4, buffer, kSector), buffer.size());
  EXPECT_EQ(MarkAt(buffer), 2u);
  EXPECT_EQ(buffer[kSector - 1], 0x5A);
  for (std::size_t i = kSector; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0) << "byte " << i;

  // Wholly beyond the end, and an address too large for 64 bits.
  for (const std::uint64_t sector : {std::uint64_t{100}, std::numeric_limits<std::uint64_t>::max()}) {
    // Refilled for each address, since zeros left from the previous read would otherwise satisfy
    // the count.
    std::fill(buffer.begin(), buffer.end(), 0xCC);
    ASSERT_EQ(source.ReadSectors(sector, 4, buffer, kSector), buffer.size()) << sector;
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), static_cast<long>(buffer.size())) << sector;
  }
}

// A read reaching beyond the medium may meet an error there and still succeed, but only for the
// errors that stand for the end. Sectors 6 to 9 cover bytes 3072 to 5119 and cross the end at
// 4096: EIO and ENXIO give the two real sectors and full length, while EINVAL fails the whole
// read.
TEST(SectorSourceRead, ErrorsFailInsideTheMediumButNotBeyondIt) {
  struct Case {
    const char* name;
    std::uint64_t bad_offset;
    int error;
    std::uint64_t sector;
    std::size_t expected;
  };
  // The medium holds 8 sectors (4096 bytes); each read asks for 4 sectors.
  const Case cases[] = {
      {"bad sector inside", 1024, EIO, 0, 0},
      {"EIO at the end", 4096, EIO, 6, 4 * kSector},
      {"ENXIO at the end", 4096, ENXIO, 6, 4 * kSector},
      {"EINVAL at the end is a real error", 4096, EINVAL, 6, 0},
      {"read after the bad sector", 1024, EIO, 3, 4 * kSector},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaQueue media;
    auto medium = std::make_unique<MemoryMedium>(MarkedSectors(8));
    // An error placed at the end covers 1 MiB, enough for anything read past it; one placed inside
    // covers a single sector. Bytes 1024 to 1535 are sector 2, so a read of sectors 0 to 3 hits it
    // and one starting at sector 3 just misses it.
    medium->FailReads(c.bad_offset, c.bad_offset == 4096 ? 1 << 20 : kSector, c.error);
    media.AddMedium(std::move(medium));
    ScriptedFrontEnd front_end;
    SectorSource source(media.Opener());
    ASSERT_EQ(OpenScanImage(source, "memory", front_end), OpenOutcome::Opened);

    Bytes buffer(4 * kSector, 0xCC);
    ASSERT_EQ(source.ReadSectors(c.sector, 4, buffer, kSector), c.expected);
    if (c.expected > 0) {
      EXPECT_EQ(MarkAt(buffer), c.sector);
    }
  }
}

TEST(SectorSourceRead, RefusesRequestsItCannotPlace) {
  test::TempDir dir;
  const std::string image = dir.WriteFile("disk.img", MarkedSectors(4));
  ScriptedFrontEnd front_end;
  SectorSource source;
  // Room for two sectors, so the request for three below needs 1536 bytes and finds 1024.
  Bytes buffer(2 * kSector);
  EXPECT_EQ(source.ReadSectors(0, 1, buffer, kSector), 0u) << "nothing open";

  ASSERT_EQ(OpenScanSource(source, image, front_end), OpenOutcome::Opened);
  EXPECT_EQ(source.ReadSectors(0, 3, buffer, kSector), 0u) << "buffer too small";
  EXPECT_EQ(source.ReadSectors(0, 0, buffer, kSector), 0u);
  EXPECT_EQ(source.ReadSectors(0, 1, buffer, 0), 0u);
}

// --------------------------------------------------------------- images

TEST(SectorSourceImage, SectorSizeComesFromAFourByteTrailer) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> trailer;
    std::uint32_t bytes_per_sector;
  };
  const Case cases[] = {
      {"no trailer", std::nullopt, 512},
      {"4096", 4096, 4096},
      {"1024", 1024, 1024},
      {"256 is raised", 256, 512},
      {"0 is raised", 0, 512},
      {"garbage is ignored", 0x10000000, 512},
      {"65536 is the largest kept", 65536, 65536},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a trailer the last four bytes are fill, 0x5A5A5A5A as a number. That is far above
    // 65536, so it is ignored like the garbage case and 512 is used.
    Bytes bytes = MarkedSectors(16);
    if (c.trailer) {
      // The trailer is added after the 16 sectors, making 8196 bytes, and stays part of the size
      // that the last sector is computed from.
      bytes.resize(bytes.size() + 4);
      PutLe(&bytes[bytes.size() - 4], *c.trailer, 4);
    }
    const std::string image = dir.WriteFile("image.img", bytes);
    ScriptedFrontEnd front_end;
    SectorSource source;
    ASSERT_EQ(OpenScanSource(source, image, front_end), OpenOutcome::Opened);
    EXPECT_EQ(source.BytesPerSector(), c.bytes_per_sector);
    // For an image the figure is the byte count divided by the sector size, rounded down, with no
    // one subtracted as for a device. Here 8196 bytes give 16 at 512 bytes, 2 at 4096 and 0 at
    // 65536.
    EXPECT_EQ(source.LastSector(false), bytes.size() / c.bytes_per_sector);
  }
}

TEST(SectorSourceImage, OverrideStartShiftsEveryReadAndTheVolumeSearch) {
  test::TempDir dir;
  Bytes bytes = MarkedSectors(200);
  // Absolute sector 105 is sector 5 when seen from an override that starts at 100.
  PlantBootSector(bytes, 105);
  const std::string image = dir.WriteFile("disk.img", bytes);
  ScriptedFrontEnd front_end;
  SectorSource source;
  ASSERT_EQ(OpenScanSource(source, image, front_end), OpenOutcome::Opened);

  struct Case {
    std::optional<SectorRange> range;
    std::uint64_t expected_mark;
  };
  for (const Case& c : {Case{SectorRange::From(0), 0}, Case{std::nullopt, 0}, Case{SectorRange::From(100), 100}}) {
    source.SetOverride(c.range);
    Bytes buffer(kSector);
    ASSERT_EQ(source.ReadSectors(0, 1, buffer, kSector), kSector);
    EXPECT_EQ(MarkAt(buffer), c.expected_mark);
  }

  source.SetOverride(SectorRange::From(100));
  ASSERT_TRUE(source.FindVolumeStart());
  EXPECT_EQ(source.VolumeStart(), 5u);
  Bytes buffer(2 * kSector);
  // Three offsets add up: override start 100, volume start 5 and requested sector 1 reach absolute
  // sector 106.
  ASSERT_EQ(source.ReadSectors(1, 2, buffer, kSector), buffer.size());
  EXPECT_EQ(MarkAt(buffer), 106u);
  EXPECT_EQ(MarkAt(buffer, kSector), 107u);
  // The argument decides whether the override counts: false gives 200 - 100 = 100, true ignores
  // the override and gives 200.
  EXPECT_EQ(source.LastSector(false), 100u);
  EXPECT_EQ(source.LastSector(true), 200u);
}

// --------------------------------------------------------- last sector

TEST(SectorSourceLastSector, DeviceFigureIsAnEvenSectorCountMinusOne) {
  struct Case {
    std::optional<std::uint32_t> sector_size;
    std::optional<std::uint64_t> length;
    // A count of sectors, unlike the length above, which is in bytes.
    std::optional<std::uint64_t> geometry;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {512, 1'000'001ull * 512, std::nullopt, 999'999},
      {512, 1'000'000ull * 512 + 511, std::nullopt, 999'999},
      {4096, 1'000'001ull * 4096, std::nullopt, 999'999},
      {std::nullopt, 7ull * 512, std::nullopt, 5},  // size query failed: 512
      {0, 7ull * 512, std::nullopt, 5},
      {512, 512, std::nullopt, 0},  // one sector rounds down to none
      {512, std::nullopt, 1024ull * 255 * 63, 1024ull * 255 * 63 - 1},
      {std::nullopt, std::nullopt, 1024ull * 255 * 63, 0},  // geometry counts only with a sector size
      {512, std::nullopt, std::nullopt, 0},
  };
  // The length is divided by the sector size, rounded down to an even count and reduced by one:
  // 1,000,001 sectors become 1,000,000 and then 999,999, and 7 become 6 and then 5. A count of
  // zero stays 0 instead of wrapping around. A missing or zero sector size means 512 for a length,
  // but a missing one makes the geometry useless.
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceLastSector(c.sector_size, c.length, c.geometry), c.expected)
        << "size " << c.sector_size.value_or(0) << " length " << c.length.value_or(0);
  }
}

TEST(SectorSourceLastSector, DeviceQueriesAndOverrideLimits) {
  MediaQueue media;
  // The reported length is far larger than the 16 small sectors held, which works because this
  // test only asks for sizes and reads nothing near the claimed end.
  media.AddMedium(DeviceMedium(MarkedSectors(16), {4096, 1'000'001ull * 4096, std::nullopt}));
  ScriptedFrontEnd front_end;
  SectorSource source(media.Opener());
  ASSERT_EQ(OpenScanDevice(source, "/dev/memory", front_end), OpenOutcome::Opened);
  EXPECT_FALSE(source.IsImage());
  EXPECT_EQ(source.BytesPerSector(), 4096u);
  EXPECT_EQ(source.LastSector(false), 999'999u);

  struct Case {
    std::optional<SectorRange> range;
    std::uint64_t expected;
  };
  // The result is the distance from the override's start to its end or to the drive's last sector,
  // whichever comes first. From 1000 that is 999,999 - 1000 = 998,999, and an end of 2,000,000
  // changes nothing. A start beyond the drive gives 0 rather than a negative distance.
  const Case cases[] = {
      {std::nullopt, 999'999},         {SectorRange::From(1000), 998'999},
      {SectorRange::Make(1000, 5000), 4000}, {SectorRange::Make(1000, 2'000'000), 998'999},
      {SectorRange::Make(0, 10), 10},  {SectorRange::From(2'000'000), 0},
  };
  for (const Case& c : cases) {
    source.SetOverride(c.range);
    EXPECT_EQ(source.LastSector(false), c.expected);
    EXPECT_EQ(source.LastSector(true), 999'999u);
  }
  EXPECT_FALSE(SectorRange::Make(5000, 1000)) << "a range that ends before it starts cannot be made";
}

// -------------------------------------------------------- volume start

// A drive's reported sector size is believed only from 512 bytes to 64 KiB,
// alike when it is scanned and when an image is written onto it.
TEST(SectorSourceOpen, ADrivesSectorSizeIsUsedOnlyWithinLimits) {
  const struct {
    std::optional<std::uint32_t> reported;
    // A size above the limit falls back to 512 and is not cut down to 65536.
    std::uint32_t used;
  } cases[] = {{std::nullopt, 512}, {256, 512}, {512, 512}, {4096, 4096}, {65536, 65536}, {131072, 512}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported.value_or(0));
    MediaQueue media;
    // Two media are queued because the source and the sink each open one, and both must judge the
    // same reported size alike.
    for (int opener = 0; opener < 2; ++opener) {
      auto medium = std::make_unique<MemoryMedium>(MarkedSectors(16));
      // Set directly because DeviceMedium would replace the missing sector size with 512 and hide
      // the failed query.
      medium->ActAsDevice({c.reported, 16 * kSector, std::nullopt});
      media.AddMedium(std::move(medium));
    }
    ScriptedFrontEnd front_end;
    SectorSource source(media.Opener());
    ASSERT_EQ(OpenScanDevice(source, "/dev/memory", front_end), OpenOutcome::Opened);
    EXPECT_EQ(source.BytesPerSector(), c.used);
    ImageSink sink(media.Opener());
    ASSERT_TRUE(sink.Open("/dev/memory"));
    EXPECT_EQ(sink.BytesPerSector(), c.used);
  }
}

TEST(SectorSourceVolumeStart, SearchesTheFirst2049Sectors) {
  test::TempDir dir;
  // Sector 2048 is the last one searched when counting from 0, and 2049 the first one missed.
  for (const std::uint64_t boot : {std::uint64_t{0}, std::uint64_t{300}, std::uint64_t{2048}, std::uint64_t{2049}}) {
    SCOPED_TRACE(boot);
    Bytes bytes = MarkedSectors(2100);
    PlantBootSector(bytes, boot);
    const std::string image = dir.WriteFile("disk.img", bytes);
    ScriptedFrontEnd front_end;
    SectorSource source;
    ASSERT_EQ(OpenScanSource(source, image, front_end), OpenOutcome::Opened);
    // A boot sector found earlier must not survive a failed search.
    source.SetOverride(SectorRange::From(1));
    // With the search starting at sector 1, a boot sector at 0 lies before it and is missed, while
    // one at 2049 becomes relative sector 2048 and is found. That last case leaves a result behind
    // for the next search to clear.
    ASSERT_EQ(source.FindVolumeStart(), boot >= 1);
    source.SetOverride(std::nullopt);

    const bool found = boot <= 2048;
    EXPECT_EQ(source.FindVolumeStart(), found);
    // A failed search gives 0, the same as a boot sector at sector 0, so only the return value of
    // FindVolumeStart tells the two apart.
    EXPECT_EQ(source.VolumeStart(), found ? boot : 0);
  }
}

// The closing signature is the same in all three rounds, so the first byte alone decides the
// result.
TEST(SectorSourceVolumeStart, AcceptsJumpBytesEBAndEAOnly) {
  test::TempDir dir;
  for (const std::uint8_t jump : {0xEB, 0xEA, 0xE9}) {
    Bytes bytes = MarkedSectors(64);
    PlantBootSector(bytes, 3, jump);
    const std::string image = dir.WriteFile("disk.img", bytes);
    ScriptedFrontEnd front_end;
    SectorSource source;
    ASSERT_EQ(OpenScanSource(source, image, front_end), OpenOutcome::Opened);
    EXPECT_EQ(source.FindVolumeStart(), jump != 0xE9) << std::hex << int{jump};
  }
}

TEST(SectorSourceVolumeStart, StopsAtTheLastSectorOfTheOverride) {
  test::TempDir dir;
  Bytes bytes = MarkedSectors(100);
  PlantBootSector(bytes, 50);
  const std::string image = dir.WriteFile("disk.img", bytes);
  ScriptedFrontEnd front_end;
  SectorSource source;
  ASSERT_EQ(OpenScanSource(source, image, front_end), OpenOutcome::Opened);
  // The end of the range is exclusive for the search: an end of 50 stops after sector 49, and 51
  // is needed to reach the boot sector.
  source.SetOverride(SectorRange::Make(0, 50));
  EXPECT_FALSE(source.FindVolumeStart());
  source.SetOverride(SectorRange::Make(0, 51));
  EXPECT_TRUE(source.FindVolumeStart());
  EXPECT_EQ(source.VolumeStart(), 50u);
}

TEST(SectorSourceVolumeStart, BadSectorInABatchFallsBackToSingleSectors) {
  MediaQueue media;
  Bytes bytes = MarkedSectors(300);
  PlantBootSector(bytes, 20);
  auto medium = std::make_unique<MemoryMedium>(std::move(bytes));
  // The unreadable sector 10 comes before the boot sector at 20. Giving up at the error, or
  // skipping everything read together with it, could miss the boot sector.
  medium->FailReads(10 * kSector, kSector, EIO);
  media.AddMedium(std::move(medium));
  ScriptedFrontEnd front_end;
  SectorSource source(media.Opener());
  ASSERT_EQ(OpenScanImage(source, "memory", front_end), OpenOutcome::Opened);
  EXPECT_TRUE(source.FindVolumeStart());
  EXPECT_EQ(source.VolumeStart(), 20u);
}

// ---------------------------------------------------------- opening

TEST(SectorSourceOpen, ImageThatCannotBeScanned) {
  test::TempDir dir;
  fs::create_directory(dir.File("folder"));
  const std::string empty = dir.WriteFile("empty.img", {});
  struct Case {
    std::string path;
    const char* text;
    const char* os_error;
  };
  // The empty file has no system error text because opening it worked; it is turned down for its
  // size.
  const Case cases[] = {
      {dir.File("missing.img").string(), "The selected image could not be opened.", "No such file or directory"},
      {dir.File("folder").string(), "The selected image could not be opened.", "Is a directory"},
      {empty, "The selected image is empty.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ScriptedFrontEnd front_end;
    SectorSource source;
    EXPECT_EQ(OpenScanSource(source, c.path, front_end), OpenOutcome::Abandoned);
    // An abandoned opening must leave the source closed, so that later code cannot read from a
    // half-opened image.
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(source.LastOsError(), c.os_error);
    EXPECT_TRUE(front_end.questions.empty());
    ASSERT_EQ(front_end.messages.size(), 1u);
    EXPECT_EQ(front_end.messages[0].text, c.text);
    EXPECT_EQ(front_end.messages[0].caption, "Image failed to open");
    EXPECT_EQ(front_end.messages[0].icon, Icon::Warning);
  }
}

TEST(SectorSourceOpen, CompressedImageOffersDecompression) {
  test::TempDir dir;
  // Both recognised words lie in the first 16 bytes, ahead of the mark, so ordinary marked sectors
  // can serve as the rest of the file.
  Bytes header = MarkedSectors(4);
  PutLe(&header[0], 0x5F32FE01, 4);
  PutLe(&header[12], 0x7654ABCD, 4);
  const std::string compressed = dir.WriteFile("packed.img", header);

  for (const Reply reply : {Reply::Yes, Reply::No}) {
    ScriptedFrontEnd front_end;
    front_end.Script(reply);
    SectorSource source;
    EXPECT_EQ(OpenScanSource(source, compressed, front_end),
              reply == Reply::Yes ? OpenOutcome::StartDecompression : OpenOutcome::Abandoned);
    // Either reply leaves the source closed. Yes only tells the caller to start decompression;
    // nothing has been opened for scanning.
    EXPECT_FALSE(source.IsOpen());
    ASSERT_EQ(front_end.questions.size(), 1u);
    EXPECT_EQ(front_end.questions[0].text,
              "The image file is compressed. To scan the image file it must be decompressed first.\r\n"
              "Would you like to decompress this image now?");
    EXPECT_EQ(front_end.questions[0].caption, "Compressed Image");
    EXPECT_EQ(front_end.questions[0].icon, Icon::Question);
    EXPECT_EQ(front_end.questions[0].buttons, Buttons::YesNo);
  }

  // Another version word is an ordinary raw image.
  PutLe(&header[12], 0x76550000, 4);
  const std::string raw = dir.WriteFile("raw.img", header);
  ScriptedFrontEnd front_end;
  SectorSource source;
  EXPECT_EQ(OpenScanSource(source, raw, front_end), OpenOutcome::Opened);
  EXPECT_TRUE(front_end.questions.empty());
  EXPECT_TRUE(source.IsImage());
  EXPECT_EQ(source.Kind(), SourceKind::Image);
  EXPECT_EQ(source.Path(), raw);
}

// Works through Linux's /proc. Listing the directory uses a descriptor of its own, which is
// counted too, so only differences between two calls mean anything.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

TEST(SectorSourceOpen, ChoosingAnotherSourceClosesThePreviousOne) {
  test::TempDir dir;
  const std::string first = dir.WriteFile("first.img", MarkedSectors(4));
  const std::string second = dir.WriteFile("second.img", MarkedSectors(4));
  ScriptedFrontEnd front_end;
  // Taken before the source exists, as the baseline for the counts below.
  const std::size_t before = OpenDescriptors();
  {
    SectorSource source;
    ASSERT_EQ(OpenScanSource(source, first, front_end), OpenOutcome::Opened);
    ASSERT_EQ(OpenScanSource(source, second, front_end), OpenOutcome::Opened);
    // One more than before, not two: opening the second image must have released the first.
    EXPECT_EQ(OpenDescriptors(), before + 1);
    EXPECT_EQ(source.Path(), second);
    source.Close();
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_FALSE(source.IsOpen());
  }
}

TEST(SectorSourceOpen, DeviceFailuresAreClassified) {
  constexpr const char* kNotReady = "The drive is not ready.\r\nWould you like to try again?";
  constexpr const char* kDenied =
      "Access to the drive was denied.\r\n"
      "Run Quillmend with root rights (for example with sudo) to scan this drive. "
      "Disk image files can be scanned without them.";
  constexpr const char* kInsufficient =
      "Insufficient sector data.  Modify or\r\nremove the manual override settings.";
  constexpr const char* kScanFailed =
      "A Linux error is preventing the physical drive scan.\r\n"
      "It is recommended that an image of the drive is created and the image file scanned.\r\n"
      "Would you like to create an image of the drive now?";

  struct Case {
    const char* name;
    // A factory rather than a ready medium, because an OpenedMedium owns its medium and can only
    // be moved; each case builds its own when it runs.
    std::function<OpenedMedium()> medium;
    // An override of 0 is not the same as none. Both 8-sector cases are too small, but the one
    // with an override gets a message about the settings instead of the offer to create an image.
    std::optional<std::int64_t> override_start;
    Reply reply;
    const char* question;  // or nullptr
    const char* message;   // or nullptr
    OpenOutcome outcome;
  };
  // The error is captured by value because the returned lambda outlives this call.
  auto fails = [](int error) { return [error] { return OpenedMedium{nullptr, error}; }; };
  // The default of all one bits means that no sector is bad.
  auto device = [](std::size_t sectors, std::uint64_t bad_offset = ~0ull) {
    return [=] {
      auto medium = DeviceMedium(MarkedSectors(sectors));
      if (bad_offset != ~0ull) medium->FailReads(bad_offset, kSector, EIO);
      return OpenedMedium{std::move(medium), 0};
    };
  };
  const Case cases[] = {
      {"missing", fails(ENOENT), {}, Reply::No, kNotReady, nullptr, OpenOutcome::Abandoned},
      {"no medium", fails(ENOMEDIUM), {}, Reply::No, kNotReady, nullptr, OpenOutcome::Abandoned},
      {"busy", fails(EBUSY), {}, Reply::No, kNotReady, nullptr, OpenOutcome::Abandoned},
      {"no permission", fails(EACCES), {}, Reply::Yes, nullptr, kDenied, OpenOutcome::Abandoned},
      {"not permitted", fails(EPERM), {}, Reply::Yes, nullptr, kDenied, OpenOutcome::Abandoned},
      {"bad sector, image it", device(64, 3 * kSector), {}, Reply::Yes, kScanFailed, nullptr,
       OpenOutcome::StartImaging},
      {"bad sector, give up", device(64, 3 * kSector), {}, Reply::No, kScanFailed, nullptr,
       OpenOutcome::Abandoned},
      {"too small", device(8), {}, Reply::No, kScanFailed, nullptr, OpenOutcome::Abandoned},
      {"too small with override", device(8), 0, Reply::Yes, nullptr, kInsufficient, OpenOutcome::Abandoned},
      {"override beyond the end", device(64), 100, Reply::Yes, nullptr, kInsufficient,
       OpenOutcome::Abandoned},
      {"not a block device",
       [] { return OpenedMedium{std::make_unique<MemoryMedium>(MarkedSectors(64)), 0}; }, {}, Reply::No,
       kScanFailed, nullptr, OpenOutcome::Abandoned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaQueue media;
    media.Add(c.medium());
    ScriptedFrontEnd front_end;
    front_end.Script(c.reply);
    SectorSource source(media.Opener());
    // Set before opening because the override affects which failure is reported.
    if (c.override_start) source.SetOverride(SectorRange::From(static_cast<std::uint64_t>(*c.override_start)));

    EXPECT_EQ(OpenScanDevice(source, "/dev/memory", front_end), c.outcome);
    EXPECT_FALSE(source.IsOpen());
    // Even cases whose medium opened without an error must leave some error text behind.
    EXPECT_FALSE(source.LastOsError().empty());
    // One opening is enough here, since No ends the retry question and the other failures do not
    // try again. A second attempt would find the queue empty and get ENOENT.
    EXPECT_EQ(media.Calls(), 1);
    // Each case names either a question or a message, and the other kind must not appear. Where a
    // message is expected, the scripted Yes goes unused.
    if (c.question) {
      ASSERT_EQ(front_end.questions.size(), 1u);
      EXPECT_TRUE(front_end.messages.empty());
      EXPECT_EQ(front_end.questions[0].text, c.question);
      EXPECT_EQ(front_end.questions[0].caption, "Drive Error");
      EXPECT_EQ(front_end.questions[0].icon, Icon::Warning);
      EXPECT_EQ(front_end.questions[0].buttons, Buttons::YesNo);
    } else {
      ASSERT_EQ(front_end.messages.size(), 1u);
      EXPECT_TRUE(front_end.questions.empty());
      EXPECT_EQ(front_end.messages[0].text, c.message);
      // Comparing pointers is enough here because the table stores kInsufficient itself, not a
      // copy of its text.
      EXPECT_EQ(front_end.messages[0].caption,
                c.message == kInsufficient ? "Insufficient Sector Data" : "Drive Error");
    }
  }
}

TEST(SectorSourceOpen, DriveNotReadyRetriesWhileTheUserSaysYes) {
  {
    MediaQueue media;
    media.AddError(ENODEV);
    media.AddMedium(DeviceMedium(MarkedSectors(64)));
    ScriptedFrontEnd front_end;
    front_end.Script(Reply::Yes);
    SectorSource source(media.Opener());
    EXPECT_EQ(OpenScanDevice(source, "/dev/memory", front_end), OpenOutcome::Opened);
    EXPECT_EQ(media.Calls(), 2);
    EXPECT_EQ(front_end.questions.size(), 1u);
    EXPECT_TRUE(source.IsOpen());
    EXPECT_EQ(source.Kind(), SourceKind::Device);
    EXPECT_EQ(source.Path(), "/dev/memory");
    // The ENODEV from the first attempt must not linger once the second one succeeds.
    EXPECT_TRUE(source.LastOsError().empty());
  }
  {
    MediaQueue media;
    media.AddError(EBUSY);
    media.AddError(EBUSY);
    ScriptedFrontEnd front_end;
    // Replies are used in order: Yes causes the second opening and No ends the loop, giving two
    // openings and two questions.
    front_end.Script(Reply::Yes);
    front_end.Script(Reply::No);
    SectorSource source(media.Opener());
    EXPECT_EQ(OpenScanDevice(source, "/dev/memory", front_end), OpenOutcome::Abandoned);
    EXPECT_EQ(media.Calls(), 2);
    EXPECT_EQ(front_end.questions.size(), 2u);
    EXPECT_EQ(source.LastOsError(), "Device or resource busy");
  }
}

TEST(SectorSourceOpen, ReadGranularityIsTheSmallestReadThatWorks) {
  MediaQueue media;
  auto* medium = media.AddMedium(std::make_unique<MinimumReadMedium>(MarkedSectors(128), 8 * kSector));
  ScriptedFrontEnd front_end;
  SectorSource source(media.Opener());
  ASSERT_EQ(OpenScanDevice(source, "/dev/memory", front_end), OpenOutcome::Opened);
  // Granularity is counted in sectors: the minimum of 8 * 512 = 4096 bytes is first met by a read
  // of 8.
  EXPECT_EQ(source.ReadGranularity(), 8);

  // The source still owns the medium, so the new limit takes effect without reopening, but the
  // stored granularity changes only when it is probed again.
  medium->minimum = 64 * kSector;
  source.ProbeReadGranularity();
  EXPECT_EQ(source.ReadGranularity(), 64);
  // One byte more than 64 sectors makes even a read of that size fail, and the result falls back
  // to 1. The medium holds 128 sectors, so a longer read would work, but none is chosen.
  medium->minimum = 64 * kSector + 1;
  source.ProbeReadGranularity();
  EXPECT_EQ(source.ReadGranularity(), 1);
}

// ------------------------------------------------------------ writing

// The scanned medium cannot be written: the source has no way to.
template <typename Source>
concept Writable = requires(Source& source, std::span<const std::uint8_t> data) {
  // Only checks whether such a call would compile; nothing is run.
  source.WriteSectors(std::uint64_t{0}, std::uint32_t{1}, data, std::uint32_t{512});
};
static_assert(!Writable<SectorSource>);
// Proves that the concept can be met. Without it, a mistake in the call above would make the
// previous assertion pass for every type.
static_assert(Writable<ImageSink>);

TEST(ImageSink, WritesAbsoluteSectors) {
  test::TempDir dir;
  Bytes expected = MarkedSectors(8);
  const std::string target = dir.WriteFile("target.img", expected);
  const Bytes data(2 * kSector, 0x77);
  // Sectors 3 and 4, bytes 1536 to 2559, are replaced in the expected copy. Comparing the whole
  // file later also shows that the neighbouring sectors and the refused write left it unchanged.
  std::copy(data.begin(), data.end(), expected.begin() + 3 * kSector);

  ImageSink sink;
  ASSERT_TRUE(sink.Open(target));
  // The sink reports sectors written, whereas ReadSectors on the source reports bytes.
  EXPECT_EQ(sink.WriteSectors(3, 2, data, kSector), 2u);
  EXPECT_EQ(sink.WriteSectors(0, 3, data, kSector), 0u) << "buffer too small";
  sink.Close();
  EXPECT_EQ(ReadFile(target), expected);

  EXPECT_FALSE(sink.Open(dir.File("missing.img").string()));
  EXPECT_EQ(sink.LastOsError(), "No such file or directory");
}

TEST(ImageSink, FullWritesOnlyAndSixtyFourBitSectors) {
  MediaQueue media;
  // Queue order matters: the first Open gets this four-sector medium and the second gets the
  // recorder.
  media.AddMedium(std::make_unique<MemoryMedium>(MarkedSectors(4)));
  auto* recorder = media.AddMedium(std::make_unique<RecordingMedium>());
  const Bytes data(2 * kSector, 0x77);

  ImageSink sink(media.Opener());
  ASSERT_TRUE(sink.Open("small"));
  // Sector 3 would fit and sector 4 would not. A partial write counts as a failure and returns 0,
  // not 1.
  EXPECT_EQ(sink.WriteSectors(3, 2, data, kSector), 0u) << "only one of two sectors fits";
  EXPECT_FALSE(sink.LastOsError().empty());

  ASSERT_TRUE(sink.Open("huge"));
  // Cut to 32 bits this number would be 1, and the write would land at byte 512 instead of
  // 2,199,023,256,064.
  const std::uint64_t beyond_2tib = (std::uint64_t{1} << 32) + 1;
  EXPECT_EQ(sink.WriteSectors(beyond_2tib, 1, data, kSector), 1u);
  EXPECT_EQ(sink.WriteSectors(std::numeric_limits<std::uint64_t>::max(), 1, data, kSector), 0u);
  // A single recorded offset also shows that the write to the largest sector number, whose byte
  // offset does not fit in 64 bits, was refused before reaching the medium.
  EXPECT_EQ(recorder->offsets, std::vector<std::uint64_t>{beyond_2tib * kSector});
}

}  // namespace
}  // namespace qm
