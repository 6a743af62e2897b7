// Reading a found file's bytes back: which FAT clusters make up a file under
// each follow rule, adjacent clusters in one request, carved files from their
// first sector, and what happens where the data runs out.
#include "scan/file_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "common/le_reader.h"
#include "disk/medium.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"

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

  // Opens the volume; the reads counter starts at 0.
  void Open() {
    source_ = std::make_unique<SectorSource>([this](const std::string&, Access) {
      return OpenedMedium{std::make_unique<CountingMedium>(bytes_, reads), 0};
    });
    test::ScriptedFrontEnd front_end;
    ASSERT_EQ(source_->OpenImage("volume", front_end), OpenOutcome::Opened);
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
    FoundFile record{};
    record.start = first;
    record.size = static_cast<std::int64_t>(size);
    const auto data = LoadFoundFileData(record, From(follow), size);
    EXPECT_TRUE(data);
    if (!data) return {};
    EXPECT_EQ(data->size(), size);
    std::vector<int> seen;
    for (std::size_t at = 0; at < data->size(); at += 512) seen.push_back((*data)[at]);
    return seen;
  }

  std::atomic<int> reads{0};

 private:
  std::vector<std::uint8_t> bytes_;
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
  const FileDataOutcome outcome = ReadFoundFileData(
      record, volume.From(ClusterFollow::Next), record.size, [&](std::span<const std::uint8_t>) {
        ++calls;
        return false;
      });
  EXPECT_EQ(outcome, FileDataOutcome::Stopped);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ReadFoundFileData(record, FileDataSource{volume.From(ClusterFollow::Next).source}, 10,
                              [](std::span<const std::uint8_t>) { return true; }),
            FileDataOutcome::Unsupported);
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

}  // namespace
}  // namespace qm
