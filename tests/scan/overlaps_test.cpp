#include "scan/overlaps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/scripted_front_end.h"

namespace qm {
namespace {

constexpr std::int64_t kSectorsPerCluster = 8;

// What the check leaves on one record, copied out of the packed record.
struct Marks {
  std::string name;
  std::uint32_t count;
  std::string largest;
  std::int64_t largest_size;
};

class CheckOverlapsTest : public ::testing::Test {
 protected:
  CheckOverlapsTest() { store.BeginScan(ScanLimits{1'000'000, 512, false}); }

  // A file a directory parser found: its extent starts at a cluster that is
  // scaled to sectors by the check.
  void AddListed(std::string_view name, std::uint64_t cluster, std::int64_t sectors,
                 std::uint8_t condition = kConditionModerate) {
    Add(name, cluster, sectors * 512, condition, 0);
  }
  // A carved file: its extent is in sectors already.
  void AddCarved(std::string_view name, std::uint64_t sector, std::int64_t sectors) {
    Add(name, sector, sectors * 512, kConditionUnknown, kCarvedAttributes);
  }
  void Add(std::string_view name, std::uint64_t start, std::int64_t size, std::uint8_t condition,
           std::uint8_t attributes) {
    FoundFileInput input;
    input.name = name;
    input.size = size;
    input.start = start;
    input.condition = condition;
    input.attributes = attributes;
    const std::uint32_t slot = store.Count();
    store.AddFoundFile(input);
    ASSERT_EQ(store.Count(), slot + 1) << name;
    // The extension as the file-type catalogue would set it.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
      store.MutableRecord(slot).extension = store.Pool().PoolAddText(name.substr(dot), false, false);
  }

  // A file the NTFS reader found: one run of `clusters` clusters from
  // `cluster`, start and length both counted in clusters.
  void AddRun(std::string_view name, std::uint64_t cluster, std::uint64_t clusters) {
    FoundFileInput input;
    input.name = name;
    input.size = static_cast<std::int64_t>(clusters * kSectorsPerCluster * 512);
    input.start = 5;  // the file record's number, which the run list came from
    input.condition = kConditionModerate;
    input.first_extent = store.Extents().AddExtent(cluster, clusters, kExtentInClusters, kNoOwner);
    input.extent_count = 1;
    const std::uint32_t slot = store.Count();
    store.AddFoundFile(input);
    ASSERT_EQ(store.Count(), slot + 1) << name;
  }

  Marks MarksOf(std::uint32_t position) {
    const FoundFile record = store.Record(position);
    return {store.Text(record.name), record.overlap_count, store.Text(record.overlap_name),
            record.overlap_size};
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < store.Count(); ++i) names.push_back(store.Text(store.Record(i).name));
    return names;
  }
  void Check(bool deep = true) { CheckOverlaps(store, kSectorsPerCluster, deep, &progress, flags); }
  // Exchanges two records, as the filter does when it moves shown files forward.
  void SwapRecords(std::uint32_t a, std::uint32_t b) {
    const FoundFile spare = store.Record(a);
    store.MutableRecord(a) = store.Record(b);
    store.MutableRecord(b) = spare;
  }

  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ProgressState progress;
  ResultStore store{front_end, flags, nullptr};
};

TEST_F(CheckOverlapsTest, SameStartCountsAsOneFileOnlyWithTheSameExtension) {
  // The listed file's cluster 100 is sector 800 once scaled.
  const struct {
    const char* carved_name;
    std::uint64_t carved_sector;
    std::uint32_t overlaps;
  } cases[] = {
      {"f0000800.jpg", 800, 0},  // the same photo, found twice
      {"f0000800.JPG", 800, 0},  // extensions compare without case
      {"f0000800.png", 800, 1},  // another file in the same place
      {"f0000801.jpg", 801, 1},  // same type, but it starts elsewhere
      {"f0000808.jpg", 808, 0},  // starts where the photo ends
      {"f0000792.jpg", 792, 0},  // ends where the photo starts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.carved_name);
    store.BeginScan(ScanLimits{1'000'000, 512, false});
    AddListed("photo.jpg", 100, 8);
    AddCarved(c.carved_name, c.carved_sector, 8);
    Check();
    EXPECT_EQ(MarksOf(0).count, c.overlaps);
    EXPECT_EQ(MarksOf(1).count, c.overlaps);
  }
}

TEST_F(CheckOverlapsTest, ScalesClusterStartsOnlyWhenTheClusterSizeIsKnown) {
  for (const std::int64_t sectors_per_cluster : {std::int64_t{8}, std::int64_t{0}, std::int64_t{-1}}) {
    SCOPED_TRACE(sectors_per_cluster);
    store.BeginScan(ScanLimits{1'000'000, 512, false});
    AddListed("listed.doc", 100, 8);   // sectors 800-807 once scaled
    AddCarved("carved.zip", 804, 8);
    const bool known = sectors_per_cluster > 0;
    CheckOverlaps(store, sectors_per_cluster, false, nullptr, flags);
    const Extent extent = store.Extents()[0];
    EXPECT_EQ(+extent.start, known ? 800u : 100u);
    EXPECT_EQ(+extent.in_clusters, known ? 0 : 1);
    EXPECT_EQ(MarksOf(0).count, known ? 1u : 0u);
    EXPECT_EQ(+store.Extents()[1].start, 804u);  // carved extents are never scaled
  }
}

TEST_F(CheckOverlapsTest, ComparesWholeRunsInSectorsWhateverTheirUnits) {
  // Runs count clusters in start and length; a listed FAT file counts its
  // first cluster and its size in sectors; carved files count sectors.
  constexpr std::uint64_t kFar = std::uint64_t{1} << 30;  // cluster 2^30 is sector 2^33
  enum Kind { kRun, kListed, kCarved };
  const struct {
    const char* what;
    Kind kind;
    std::uint64_t where;  // cluster for a run or a listed file, sector for a carved file
    std::uint64_t length;  // clusters for a run, sectors otherwise
    bool overlaps;
  } cases[] = {
      // Against a run of 4 clusters at cluster 100: sectors 800-831.
      {"run sharing only the first run's last clusters", kRun, 102, 4, true},
      {"run starting where the first one ends", kRun, 104, 4, false},
      {"run ending where the first one starts", kRun, 96, 4, false},
      {"carved file in the run's last sectors", kCarved, 828, 8, true},
      {"carved file right after the run", kCarved, 832, 8, false},
      {"listed file whose sectors reach into the run", kListed, 99, 9, true},
      {"listed file ending where the run starts", kListed, 99, 8, false},
      {"run 2^33 sectors further on", kRun, kFar + 100, 4, false},
      {"run from cluster 2^32, which is no cluster 0", kRun, std::uint64_t{1} << 32, 4, false},
      {"carved file 2^32 sectors further on", kCarved, (std::uint64_t{1} << 32) + 810, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store.BeginScan(ScanLimits{std::uint64_t{1} << 40, 512, false});
    AddRun("first.dat", 100, 4);
    if (c.kind == kRun) AddRun("second.bin", c.where, c.length);
    if (c.kind == kListed) AddListed("second.doc", c.where, static_cast<std::int64_t>(c.length));
    if (c.kind == kCarved) AddCarved("second.zip", c.where, static_cast<std::int64_t>(c.length));
    Check();
    EXPECT_EQ(MarksOf(0).count, c.overlaps ? 1u : 0u);
    EXPECT_EQ(MarksOf(1).count, c.overlaps ? 1u : 0u);
  }

  // Far beyond 2^32 sectors the same rules hold: nothing is cut to 32 bits.
  store.BeginScan(ScanLimits{std::uint64_t{1} << 40, 512, false});
  AddRun("far.dat", kFar, 4);                         // sectors 2^33 .. 2^33 + 31
  AddCarved("tail.zip", (kFar << 3) + 24, 16);        // its last 8 sectors and beyond
  AddCarved("after.zip", (kFar << 3) + 32, 16);       // right after it
  Check();
  EXPECT_EQ(MarksOf(0).count, 1u);
  EXPECT_EQ(MarksOf(0).largest, "tail.zip");
  EXPECT_EQ(MarksOf(2).count, 1u);  // only with tail.zip
  EXPECT_EQ(MarksOf(2).largest, "tail.zip");
  const Extent far = store.Extents()[0];
  EXPECT_EQ(+far.start, kFar << 3);
  EXPECT_EQ(+far.length, 32u);
}

TEST_F(CheckOverlapsTest, MarksBothFilesWithTheLargestOtherFile) {
  AddCarved("big.avi", 1000, 100);   // 51,200 bytes
  AddCarved("small.txt", 1010, 10);  // 5,120 bytes, inside big.avi
  Check();
  const Marks big = MarksOf(0);
  const Marks small = MarksOf(1);
  EXPECT_EQ(big.count, 1u);
  EXPECT_EQ(big.largest, "small.txt");
  EXPECT_EQ(big.largest_size, 5120);
  EXPECT_EQ(small.count, 1u);
  EXPECT_EQ(small.largest, "big.avi");
  EXPECT_EQ(small.largest_size, 51200);
}

TEST_F(CheckOverlapsTest, LargestOverlapWinsWhicheverComesFirst) {
  const struct {
    std::uint64_t mid_sector, tiny_sector;
  } layouts[] = {{1010, 1050}, {1050, 1010}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.mid_sector);
    store.BeginScan(ScanLimits{1'000'000, 512, false});
    AddCarved("big.avi", 1000, 100);
    AddCarved("mid.bin", layout.mid_sector, 20);
    AddCarved("tiny.bin", layout.tiny_sector, 10);
    Check();
    const Marks big = MarksOf(0);
    EXPECT_EQ(big.count, 2u);
    EXPECT_EQ(big.largest, "mid.bin");
    EXPECT_EQ(big.largest_size, 20 * 512);
    EXPECT_EQ(MarksOf(1).count, 1u);
    EXPECT_EQ(MarksOf(2).count, 1u);
  }
}

TEST_F(CheckOverlapsTest, ExcellentFileIsNeverMarkedButMarksOthers) {
  // Resident data: its extent is the two sectors at start x 2 (sectors 1000-1001).
  Add("resident.txt", 500, 300, kConditionExcellent, 0);
  AddCarved("carved.pdf", 990, 40);
  Check();
  EXPECT_EQ(MarksOf(0).count, 0u);
  EXPECT_EQ(MarksOf(0).largest, "");
  const Marks carved = MarksOf(1);
  EXPECT_EQ(carved.count, 1u);
  EXPECT_EQ(carved.largest, "resident.txt");
  EXPECT_EQ(carved.largest_size, 300);
}

TEST_F(CheckOverlapsTest, ExtentsWithoutOwnerOrOfTheSameFileAreSkipped) {
  AddCarved("a.bin", 1000, 10);
  store.Extents().AddExtent(1002, 4, false, kNoOwner);
  // A second run of a.bin that overlaps its first.
  store.Extents().AddExtent(1005, 10, false, 0);
  Check();
  EXPECT_EQ(MarksOf(0).count, 0u);
}

TEST_F(CheckOverlapsTest, OwnersAreCreationIndicesAndTheOrderIsKept) {
  AddCarved("one.bin", 1000, 10);
  AddCarved("two.bin", 5000, 10);
  AddCarved("three.bin", 1005, 10);  // overlaps one.bin
  // The filter moved three.bin to the front.
  SwapRecords(0, 2);
  SwapRecords(1, 2);
  const std::vector<std::string> before = Names();
  ASSERT_EQ(before, (std::vector<std::string>{"three.bin", "one.bin", "two.bin"}));
  Check();
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(MarksOf(0).largest, "one.bin");
  EXPECT_EQ(MarksOf(1).largest, "three.bin");
  EXPECT_EQ(MarksOf(2).count, 0u);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(+store.Record(i).original_index, i);
}

TEST_F(CheckOverlapsTest, RunningAgainGivesTheSameMarks) {
  AddCarved("big.avi", 1000, 100);
  AddCarved("small.txt", 1010, 10);
  Check();
  Check();
  EXPECT_EQ(MarksOf(0).count, 1u);
  EXPECT_EQ(MarksOf(1).count, 1u);
}

// A view that notes, when it is told to stop reading and to read again,
// how many overlaps the first record carries at that moment.
class NotingViewer : public RecordViewer {
 public:
  explicit NotingViewer(ResultStore& store) : store_(store) { store_.AddViewer(*this); }
  ~NotingViewer() { store_.RemoveViewer(*this); }
  void RecordsRewriting() override { Note("rewriting"); }
  void RecordsRewritten() override { Note("rewritten"); }

  std::vector<std::string> notes;

 private:
  void Note(const std::string& what) {
    notes.push_back(what + " " + std::to_string(store_.Record(0).overlap_count));
  }
  ResultStore& store_;
};

TEST_F(CheckOverlapsTest, ChangesRecordsOnlyBetweenTellingTheViewsOnTheirThread) {
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled);
    store.BeginScan(ScanLimits{1'000'000, 512, false});
    AddCarved("big.avi", 1000, 100);
    AddCarved("small.txt", 1010, 10);
    // The marks of an earlier check, which this one clears.
    store.MutableRecord(0).overlap_count = 7;
    flags.cancel = cancelled;
    NotingViewer viewer(store);
    const int calls_before = front_end.main_thread_calls;
    Check();
    EXPECT_EQ(viewer.notes, (std::vector<std::string>{
                                "rewriting 7", cancelled ? "rewritten 0" : "rewritten 1"}));
    EXPECT_EQ(front_end.main_thread_calls - calls_before, 2);
  }
}

TEST_F(CheckOverlapsTest, ProgressEndsAtItsRangeForTheLastExtent) {
  for (const bool deep : {true, false}) {
    SCOPED_TRACE(deep);
    store.BeginScan(ScanLimits{1'000'000, 512, false});
    for (int i = 0; i < 5; ++i) AddCarved("f" + std::to_string(i) + ".bin", 1000 + 100 * i, 10);
    Check(deep);
    // Extent 4 of 5: 95 + 4 x 5 / 5 deep, 4 x 100 / 5 otherwise.
    EXPECT_EQ(progress.percent.load(), deep ? 99.0 : 80.0);
  }
}

TEST_F(CheckOverlapsTest, WaitsWhileHeldAndCancelStillRestoresTheOrder) {
  AddCarved("one.bin", 1000, 10);
  AddCarved("two.bin", 1005, 10);
  for (int i = 0; i < 3; ++i) AddCarved("f" + std::to_string(i) + ".bin", 5000 + 100 * i, 10);
  SwapRecords(0, 1);
  const std::vector<std::string> before = Names();
  flags.hold = true;
  std::thread worker([this] { Check(); });
  // The first extent's progress is published before the worker waits.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (progress.percent.load() != 95.0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(progress.percent.load(), 95.0);
  flags.cancel = true;
  worker.join();
  EXPECT_EQ(progress.percent.load(), 95.0);  // it went no further
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(MarksOf(0).count, 0u);
  EXPECT_EQ(MarksOf(1).count, 0u);
}

}  // namespace
}  // namespace qm
