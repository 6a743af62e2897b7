// Reading a found file's bytes back: which FAT clusters make up a file under
// each follow rule, adjacent clusters in one request, carved files from their
// first sector, what happens where the data runs out, and one reader serving
// many files in turn.
#include "scan/file_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "common/le_reader.h"
#include "disk/medium.h"
#include "support/fixtures.h"

namespace qm {
namespace {

// Counts the reads that reach the medium.
class CountingMedium : public MemoryMedium {
 public:
  CountingMedium(std::vector<std::uint8_t> bytes, std::atomic<int>& reads)
      : MemoryMedium(std::move(bytes)), reads_(reads) {}
  IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    ++reads_;
    return MemoryMedium::ReadAt(offset, out);
  }

 private:
  std::atomic<int>& reads_;
};

// A FAT16 volume of 256 sectors, one 512-byte sector per cluster, one FAT
// sector and a one-sector root: cluster c starts at sector c + 1. Every data
// cluster is filled with its own number (mod 256).
class ClusterVolume {
 public:
  ClusterVolume() : bytes_(test::SmallFat16(256, 1)) {
    for (std::uint32_t cluster = 2; cluster < 255; ++cluster)
      std::fill_n(&bytes_[(cluster + 1) * 512], 512, static_cast<std::uint8_t>(cluster));
  }
  void SetEntry(std::uint32_t cluster, std::uint16_t value) { PutLe(&bytes_[512 + 2 * cluster], value, 2); }

  // Sectors the medium will fail to read, from the next Open on.
  void FailSector(std::uint64_t sector) { failing_.push_back(sector); }

  // Opens the volume; the reads counter starts at 0.
  void Open() {
    source_ = std::make_unique<SectorSource>([this](const std::string&, Access) {
      auto medium = std::make_unique<CountingMedium>(bytes_, reads);
      for (const std::uint64_t sector : failing_) medium->FailReads(sector * 512 + 7, 1, EIO);
      return OpenedMedium{std::move(medium), 0};
    });
    ASSERT_EQ(source_->OpenImage("volume"), OpenStatus::Opened);
    layout_ = ReadFatLayout(std::span(bytes_).first(512), 512, FileSystemKind::Fat16);
    ASSERT_TRUE(layout_);
    reads = 0;
  }

  FileDataSource From(ClusterFollow follow) {
    FileDataSource from;
    from.source = source_.get();
    from.fat = &*layout_;
    from.fat_follow = follow;
    return from;
  }

  // The numbers of the clusters a file of `size` bytes from `first` reads.
  std::vector<int> Clusters(std::uint64_t first, std::uint64_t size, ClusterFollow follow) {
    FileReader reader(From(follow));
    return Clusters(reader, first, size);
  }
  std::vector<int> Clusters(FileReader& reader, std::uint64_t first, std::uint64_t size) {
    FoundFile record{};
    record.start = first;
    record.size = static_cast<std::int64_t>(size);
    std::vector<std::uint8_t> data;
    const FileDataOutcome outcome = reader.Read(record, size, [&](std::span<const std::uint8_t> part) {
      data.insert(data.end(), part.begin(), part.end());
      return true;
    });
    EXPECT_EQ(outcome, FileDataOutcome::Delivered);
    EXPECT_EQ(data.size(), size);
    std::vector<int> seen;
    for (std::size_t at = 0; at < data.size(); at += 512) seen.push_back(data[at]);
    return seen;
  }

  std::atomic<int> reads{0};

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint64_t> failing_;
  std::unique_ptr<SectorSource> source_;
  std::optional<FatLayout> layout_;
};

TEST(FatFileData, EachFollowRulePicksItsClusters) {
  ClusterVolume volume;
  volume.SetEntry(101, 0xFFFF);  // cluster 101 belongs to another file
  volume.SetEntry(150, 151);     // a live chain 150 -> 151 -> 120
  volume.SetEntry(151, 120);
  volume.SetEntry(120, 0xFFFF);
  volume.Open();
  const std::uint64_t three = 3 * 512 - 100;
  // A deleted file whose chain was cleared: the allocated 101 is passed over.
  EXPECT_EQ(volume.Clusters(100, three, ClusterFollow::FreeRunOrChain), (std::vector<int>{100, 102, 103}));
  // Deep scans: the chain where the FAT has one, else the clusters in order.
  EXPECT_EQ(volume.Clusters(100, three, ClusterFollow::Next), (std::vector<int>{100, 101, 102}));
  EXPECT_EQ(volume.Clusters(100, three, ClusterFollow::Chain), (std::vector<int>{100, 101, 102}));
  // A first cluster still in a chain is followed along it under the fast rule too.
  EXPECT_EQ(volume.Clusters(150, three, ClusterFollow::FreeRunOrChain), (std::vector<int>{150, 151, 120}));
  EXPECT_EQ(volume.Clusters(150, three, ClusterFollow::Chain), (std::vector<int>{150, 151, 120}));
}

TEST(FatFileData, AdjacentClustersAreReadInOneRequest) {
  ClusterVolume volume;
  volume.SetEntry(101, 0xFFFF);
  volume.Open();
  std::vector<int> expected{2};
  for (int cluster = 3; cluster < 2 + 200; ++cluster) expected.push_back(cluster);
  EXPECT_EQ(volume.Clusters(2, 200 * 512, ClusterFollow::Next), expected);
  EXPECT_EQ(volume.reads.load(), 1);
  volume.reads = 0;
  // Around the allocated 101 the free run splits into two reads.
  volume.Clusters(90, 30 * 512, ClusterFollow::FreeRunOrChain);
  EXPECT_EQ(volume.reads.load(), 2 + 1);  // the two data runs and the FAT sector
}

TEST(FatFileData, AFileRunningOffTheVolumeEndsInZeros) {
  ClusterVolume volume;
  // Every cluster after 250 is in use, so the free run ends at the volume's end.
  volume.Open();
  const auto seen = volume.Clusters(250, 10 * 512, ClusterFollow::Next);
  // Clusters 250-254 exist (254 is the last of 253 clusters from 2), then zeros.
  EXPECT_EQ(seen, (std::vector<int>{250, 251, 252, 253, 254, 0, 0, 0, 0, 0}));
}

// A disk that fails some sectors: a read that fails is tried again in
// smaller reads, so only the failing sectors read as zeros, and those that
// hold the file's bytes are counted, in ranges of volume sectors. Sectors
// past the end of the source (the volume's clusters 255 and 256, sectors 256
// and 257) are lost like failing ones; where the clusters run off the
// volume (257 on) the zeros are no read failure.
TEST(FatFileData, OnlyTheFailingSectorsAreLostAndCounted) {
  const auto range = [](std::uint64_t first, std::uint64_t last) { return *SectorRange::Make(first, last); };
  const struct {
    const char* what;
    std::vector<std::uint64_t> bad;  // sectors; cluster c is sector c + 1
    std::uint64_t first_cluster, clusters;
    std::vector<int> seen;
    std::uint64_t count;
    std::vector<SectorRange> ranges;
    bool more_ranges = false;
  } cases[] = {
      {"one sector inside a run", {13}, 10, 5, {10, 11, 0, 13, 14}, 1, {range(13, 13)}},
      {"neighbours join, others stand apart", {12, 13, 15}, 10, 6, {10, 0, 0, 13, 0, 15}, 3,
       {range(12, 13), range(15, 15)}},
      {"past the source's end: lost; off the volume: zeros, but nothing failed", {253}, 250, 8,
       {250, 251, 0, 253, 254, 0, 0, 0}, 3, {range(253, 253), range(256, 257)}},
      {"every other sector: the count covers the unlisted ranges",
       {12, 14, 16, 18, 20, 22, 24, 26, 28, 30},
       10,
       20,
       {10, 0, 12, 0, 14, 0, 16, 0, 18, 0, 20, 0, 22, 0, 24, 0, 26, 0, 28, 0},
       10,
       {range(12, 12), range(14, 14), range(16, 16), range(18, 18), range(20, 20), range(22, 22),
        range(24, 24), range(26, 26)},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClusterVolume volume;
    for (const std::uint64_t sector : c.bad) volume.FailSector(sector);
    volume.Open();
    FileReader reader(volume.From(ClusterFollow::Next));
    EXPECT_EQ(volume.Clusters(reader, c.first_cluster, c.clusters * 512 - 100), c.seen);
    EXPECT_EQ(reader.Unreadable().count, c.count);
    EXPECT_EQ(reader.Unreadable().ranges, c.ranges);
    EXPECT_EQ(reader.Unreadable().more_ranges, c.more_ranges);
  }
}

TEST(CarvedFileData, ReadsOneRunFromTheFirstSectorWhateverTheFatSays) {
  ClusterVolume volume;
  volume.Open();
  FoundFile carved{};
  carved.attributes = kCarvedAttributes;
  carved.condition = kConditionModerate;
  carved.start = 41;  // a sector: cluster 40's
  carved.size = 700;
  const auto data = LoadFoundFileData(carved, volume.From(ClusterFollow::Chain), 10'000);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->size(), 700u);
  EXPECT_EQ((*data)[0], 40);
  EXPECT_EQ((*data)[511], 40);
  EXPECT_EQ((*data)[512], 41);
  EXPECT_EQ((*data)[699], 41);
}

TEST(FileData, TheSinkStopsTheReading) {
  ClusterVolume volume;
  volume.Open();
  FoundFile record{};
  record.start = 2;
  record.size = 3 * 1024 * 1024;  // more than one chunk
  int calls = 0;
  FileReader reader(volume.From(ClusterFollow::Next));
  const FileDataOutcome outcome = reader.Read(record, record.size, [&](std::span<const std::uint8_t>) {
    ++calls;
    return false;
  });
  EXPECT_EQ(outcome, FileDataOutcome::Stopped);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(FileReader(FileDataSource{volume.From(ClusterFollow::Next).source})
                .Read(record, 10, [](std::span<const std::uint8_t>) { return true; }),
            FileDataOutcome::Unsupported);
}

// One reader's buffers start at a chunk; a device that answers only reads
// larger than that makes them grow, and they serve smaller files after.
TEST(FileReader, ReadsLargerThanAChunkGrowTheBuffers) {
  ClusterVolume volume;
  volume.SetEntry(150, 151);  // a chain 150 -> 151 -> 120: two reads
  volume.SetEntry(151, 120);
  volume.SetEntry(120, 0xFFFF);
  volume.Open();
  FileReader reader(volume.From(ClusterFollow::Chain));
  EXPECT_EQ(volume.Clusters(reader, 10, 512), (std::vector<int>{10}));
  reader.SetReadGranularity(4096);  // 4096 sectors a cluster: 2 MiB reads
  EXPECT_EQ(volume.Clusters(reader, 150, 3 * 512 - 1), (std::vector<int>{150, 151, 120}));
  reader.SetReadGranularity(1);
  EXPECT_EQ(volume.Clusters(reader, 150, 2 * 512), (std::vector<int>{150, 151}));
}

// Files of several chunks are read ahead on a second thread while the sink
// takes the chunk before; the bytes must come in order, whole.
TEST(FileDataThreads, ReadAheadKeepsTheBytesInOrder) {
  std::vector<std::uint8_t> bytes(3 * kFileDataChunkBytes + 4096);
  for (std::size_t i = 0; i < bytes.size(); i += 4) PutLe(&bytes[i], static_cast<std::uint32_t>(i), 4);
  const std::vector<std::uint8_t> image = bytes;
  const auto source = test::OpenMemorySource(std::move(bytes));
  ASSERT_NE(source, nullptr);
  FoundFile carved{};
  carved.attributes = kCarvedAttributes;
  carved.condition = kConditionModerate;
  carved.start = 3;
  carved.size = static_cast<std::int64_t>(image.size() - 3 * 512 - 100);
  FileDataSource from;
  from.source = source.get();
  const auto data = LoadFoundFileData(carved, from, UINT64_MAX);
  ASSERT_TRUE(data);
  EXPECT_TRUE(std::equal(data->begin(), data->end(), image.begin() + 3 * 512, image.end() - 100));
  EXPECT_EQ(data->size(), image.size() - 3 * 512 - 100);
}

// A medium whose every 4-byte word holds its own offset, so that a byte out
// of place shows. Reads reaching past `slow_from` take a while, so that a
// read left running on the worker would still be under way when the reader
// turns to the next file.
class PatternMedium : public MemoryMedium {
 public:
  PatternMedium(std::size_t size, std::uint64_t slow_from) : MemoryMedium(Pattern(size)), slow_from_(slow_from) {}
  IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset + out.size() > slow_from_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return MemoryMedium::ReadAt(offset, out);
  }
  static std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i + 4 <= size; i += 4) PutLe(&bytes[i], static_cast<std::uint32_t>(i), 4);
    return bytes;
  }

 private:
  std::uint64_t slow_from_;
};

// Files read one after another through one reader, large and small, one cut
// short by its sink and one with an unreadable sector: each gets exactly its
// own bytes, none of an earlier file's, and read-ahead between files.
TEST(FileReaderThreads, ManyFilesThroughOneReader) {
  constexpr std::uint64_t kChunk = kFileDataChunkBytes;
  constexpr std::uint64_t kSlowFrom = 10 * kChunk;      // the stopped file's later chunks
  constexpr std::uint64_t kUnreadable = 7 * kChunk + 4096;  // in the second chunk of a file from 6 MiB
  const std::vector<std::uint8_t> image = PatternMedium::Pattern(16 * kChunk);
  auto medium = std::make_unique<PatternMedium>(image.size(), kSlowFrom);
  medium->FailReads(kUnreadable, 1, EIO);
  SectorSource source([&medium](const std::string&, Access) { return OpenedMedium{std::move(medium), 0}; });
  ASSERT_EQ(source.OpenImage("pattern"), OpenStatus::Opened);

  const struct {
    const char* what;
    std::uint64_t sector;
    std::uint64_t size;
    int stop_after = 0;  // parts the sink takes before it stops; 0: all
  } files[] = {
      {"several chunks and a part", 1, 3 * kChunk + 700},
      {"a small file after a large one", 5, 700},
      {"exactly two chunks", 9, 2 * kChunk},
      {"stopped while its next chunk is read ahead", kSlowFrom / 512 - 1, 4 * kChunk, 1},
      {"the file after the stopped one", 3, 2 * kChunk + 1},
      {"an unreadable sector reads as zeros", 6 * kChunk / 512, 3 * kChunk},
      {"one chunk, read without the worker", 7, kChunk},
      {"a second file cut short", 11, 3 * kChunk, 2},
      {"a small file after it", 2, 1},
  };
  FileReader reader(FileDataSource{&source});
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    FoundFile carved{};
    carved.attributes = kCarvedAttributes;
    carved.condition = kConditionModerate;
    carved.start = file.sector;
    carved.size = static_cast<std::int64_t>(file.size);
    std::vector<std::uint8_t> got;
    int parts = 0;
    const FileDataOutcome outcome = reader.Read(carved, UINT64_MAX, [&](std::span<const std::uint8_t> part) {
      got.insert(got.end(), part.begin(), part.end());
      return ++parts != file.stop_after;
    });
    EXPECT_EQ(outcome, file.stop_after == 0 ? FileDataOutcome::Delivered : FileDataOutcome::Stopped);

    const std::uint64_t from = file.sector * 512;
    const std::uint64_t length = file.stop_after == 0 ? file.size : file.stop_after * kChunk;
    std::vector<std::uint8_t> want(image.begin() + static_cast<std::ptrdiff_t>(from),
                                   image.begin() + static_cast<std::ptrdiff_t>(from + length));
    // The failing sector alone reads as zeros.
    const bool hit = from <= kUnreadable && kUnreadable < from + length;
    if (hit) {
      const std::uint64_t sector_start = kUnreadable / 512 * 512 - from;
      std::fill_n(want.begin() + static_cast<std::ptrdiff_t>(sector_start), 512, std::uint8_t{0});
    }
    EXPECT_EQ(reader.Unreadable().count, hit ? 1u : 0u);
    ASSERT_EQ(got.size(), want.size());
    const auto wrong = std::mismatch(got.begin(), got.end(), want.begin()).first;
    EXPECT_EQ(wrong - got.begin(), std::ssize(got)) << "first wrong byte";
  }
}

}  // namespace
}  // namespace qm
