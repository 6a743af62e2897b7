/*
 * Builds small FAT volumes byte by byte and checks what is read from them: links in the allocation
 * table, deleted files found by walking folders, directory entries found in raw data, and finally
 * the contents of one file from a sample image. Most volumes live in memory, so a test can plant
 * one damaged or odd value at a known offset. Bytes go behind a sector source, a table or reader
 * is set up over it with a layout, and results land in a result store that the test inspects by
 * record index. The store gets its scan limits through BeginScan before a reader adds anything.
 */
#include "scan/fat_reader.h"
#include "scan/file_start.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/file_time.h"
#include "common/le_reader.h"
#include "session/event_log.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

// A FAT date packs the years since 1980 from bit 9, the month from bit 5 and the day in the low
// five bits: (44 << 9) | (3 << 5) | 5 is 0x5865.
constexpr std::uint16_t kDate2024_03_05 = ((2024 - 1980) << 9) | (3 << 5) | 5;

// The volume's bytes behind a sector source, opened as an image.
class MemoryVolume {
 public:
  explicit MemoryVolume(std::vector<std::uint8_t> bytes)
      : source_(test::OpenMemorySource(std::move(bytes))) {
    // A fatal ASSERT returns from its function and does not compile in a constructor, hence EXPECT
    // here.
    EXPECT_NE(source_, nullptr);
  }
  // The reference is good only while this object lives, so tests declare the volume before the
  // table or reader that uses it.
  const SectorSource& Source() const { return *source_; }

 private:
  std::unique_ptr<SectorSource> source_;
};

// Writes one 32-byte directory entry; the caller makes sure that it fits at the offset. The array
// reference makes the compiler insist on exactly 11 name characters, padded with spaces and
// without a dot, plus the terminator, which is not copied. Attribute 0x10 marks a folder and 0x20
// an ordinary file.
void PutEntry(std::vector<std::uint8_t>& bytes, std::size_t offset, const char (&name)[12],
              std::uint8_t attributes, std::uint32_t cluster, std::uint32_t size = 100) {
  std::memcpy(&bytes[offset], name, 11);
  bytes[offset + 11] = attributes;
  PutLe(&bytes[offset + 24], kDate2024_03_05, 2);
  // The cluster number is split: its high half is at 20 and its low half at 26. Cluster 10 gives 0
  // and 10.
  PutLe(&bytes[offset + 20], cluster >> 16, 2);
  PutLe(&bytes[offset + 26], cluster & 0xFFFF, 2);
  PutLe(&bytes[offset + 28], size, 4);
}

// The FAT begins at sector 1, right after the single reserved sector, which is why tests write
// entries from byte 512 on. Tests that need a larger volume change the result.
FatLayout TableLayout(FileSystemKind kind) {
  FatLayout layout;
  layout.kind = kind;
  layout.bytes_per_sector = 512;
  layout.sectors_per_cluster = 1;
  layout.reserved_sectors = 1;
  layout.fat_count = 1;
  layout.sectors_per_fat = 2;
  layout.total_sectors = 64;
  layout.total_clusters = 60;
  return layout;
}

TEST(FatTable, Fat12EntriesIncludingOneAcrossASectorBoundary) {
  // Cluster 340's entry sits in bytes 510-511 of the first FAT sector; odd
  // cluster 341's 12 bits start at bit 4 of byte 511 and end in the next sector.
  std::vector<std::uint8_t> bytes(4 * 512, 0);
  const std::size_t fat = 512;
  bytes[fat + 510] = 0x23;
  bytes[fat + 511] = 0xC1;
  bytes[fat + 512] = 0xAB;
  bytes[fat + 3] = 0x03;  // cluster 2 -> 3: bytes 3-4, low 12 bits
  MemoryVolume volume(bytes);
  // The bytes 23 C1 AB hold both entries: the low 12 bits of 0xC123 give 0x123 for cluster 340,
  // and 0xABC1 >> 4 gives 0xABC for 341.
  FatTable table(volume.Source(), TableLayout(FileSystemKind::Fat12));
  EXPECT_EQ(table.FatNextCluster(2), 3);
  EXPECT_EQ(table.FatNextCluster(340), 0x123);
  EXPECT_EQ(table.FatNextCluster(341), 0xABC);
  // Asked again after 341 needed the next sector, so an answer must not depend on which part of
  // the FAT was read last.
  EXPECT_EQ(table.FatNextCluster(340), 0x123);
}

TEST(FatTable, EndOfChainBadAndFreeEntriesLinkNowhere) {
  std::vector<std::uint8_t> bytes(4 * 512, 0);
  // The values sit on both sides of the limits: 0x0FFFFFF6 is still a link, 0x0FFFFFF7 marks a bad
  // cluster and 0x0FFFFFF8 ends a chain. Cluster 4 is left at zero, meaning free.
  const std::map<std::uint32_t, std::uint32_t> fat32 = {
      {2, 0x0FFFFFF8}, {3, 5}, {5, 0x0FFFFFF6}, {6, 0x0FFFFFF7}, {7, 0x10000005}, {8, 9}, {9, 10}};
  for (const auto& [cluster, value] : fat32) PutLe(&bytes[512 + 4 * cluster], value, 4);
  MemoryVolume volume(bytes);
  FatTable table(volume.Source(), TableLayout(FileSystemKind::Fat32));
  // Cluster 7 shows that a value with a bit set above the low 28 links nowhere, rather than to 5.
  // Cluster 5 yields a number far beyond the layout's 60 clusters, so callers cannot take a
  // returned link to lie inside the volume.
  const std::map<std::uint32_t, std::int64_t> expected = {
      {2, kNoCluster}, {3, 5}, {4, kNoCluster}, {5, 0x0FFFFFF6},
      {6, kNoCluster}, {7, kNoCluster}, {8, 9}};
  for (const auto& [cluster, next] : expected) EXPECT_EQ(table.FatNextCluster(cluster), next) << cluster;
  EXPECT_EQ(table.FatNextFreeCluster(2), 4u);
  EXPECT_EQ(table.FatNextFreeCluster(8), 10u);
  EXPECT_EQ(table.FatNextFreeCluster(59), 59u);  // none left below the cluster count

  // The same limit in 16 bits: 0xFFF7 is bad, while 0xFFF6 is one below it and still counts as a
  // link.
  std::vector<std::uint8_t> fat16(4 * 512, 0);
  PutLe(&fat16[512 + 2 * 2], 0xFFF7, 2);
  PutLe(&fat16[512 + 2 * 3], 0xFFF6, 2);
  MemoryVolume volume16(fat16);
  FatTable table16(volume16.Source(), TableLayout(FileSystemKind::Fat16));
  EXPECT_EQ(table16.FatNextCluster(2), kNoCluster);
  EXPECT_EQ(table16.FatNextCluster(3), 0xFFF6);
}

// Leaves out the gtest base class, which each fixture below adds for itself. Every test gets a new
// fixture object and so an empty store.
class StoreFixture {
 protected:
  std::string Name(std::uint32_t i) { return store.Text(store.Record(i).name); }
  std::string Path(std::uint32_t i) { return store.PathText(store.Record(i)); }

  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  // Must stay below front_end and flags: members are built in declaration order, and the store is
  // constructed from both.
  ResultStore store{front_end, flags, nullptr};
};

class FatGradeTest : public StoreFixture, public ::testing::Test {};

TEST_F(FatGradeTest, ModerateWhenTheFirstClusterIsFreeOrLastPoorWhenLinked) {
  std::vector<std::uint8_t> bytes(4 * 512, 0);
  PutLe(&bytes[512 + 4 * 2], 0x0FFFFFF8, 4);
  PutLe(&bytes[512 + 4 * 3], 5, 4);
  MemoryVolume volume(bytes);
  FatReader reader(volume.Source(), TableLayout(FileSystemKind::Fat32), store, flags, nullptr);
  store.BeginScan(ScanLimits{64, 512, false});
  // Added out of cluster order, so a grade must reach its record by that record's own start and
  // not by position.
  for (const std::uint64_t start : {3, 2, 4}) {
    FoundFileInput input;
    input.name = "x";
    input.start = start;
    store.AddFoundFile(input);
  }
  reader.FatGrade();
  // The unary plus hands EXPECT_EQ a promoted copy, since the macro binds its arguments by
  // reference.
  EXPECT_EQ(+store.Record(0).condition, kConditionPoor);      // 3 -> 5
  EXPECT_EQ(+store.Record(1).condition, kConditionModerate);  // end of chain
  EXPECT_EQ(+store.Record(2).condition, kConditionModerate);  // free
}

// A FAT16 volume of 64 sectors: boot sector, one FAT sector, a one-sector
// root area, then one-sector clusters from sector 3 (cluster 2).
std::vector<std::uint8_t> TinyFat16() { return test::SmallFat16(64, 1); }

class FatWalkTest : public StoreFixture, public ::testing::Test {};

// Two loops are planted: the FAT chain of cluster 2 returns to itself, and the folder in that
// cluster lists a subfolder starting at cluster 2 again. Following either one would never end, or
// would record ?NNER.TXT more than once.
TEST_F(FatWalkTest, ACorruptTreeThatLoopsIntoItselfIsWalkedOnce) {
  std::vector<std::uint8_t> bytes = TinyFat16();
  PutLe(&bytes[512 + 2 * 2], 2, 2);  // cluster 2's chain points back at itself
  const std::size_t root = 2 * 512, cluster2 = 3 * 512;
  PutEntry(bytes, root, "LOOP       ", 0x10, 2);
  PutEntry(bytes, root + 32, "\xE5ONE    TXT", 0x20, 5);
  PutEntry(bytes, cluster2, ".          ", 0x10, 2);
  PutEntry(bytes, cluster2 + 32, "..         ", 0x10, 0);
  PutEntry(bytes, cluster2 + 64, "SELF       ", 0x10, 2);  // a folder queued under itself
  PutEntry(bytes, cluster2 + 96, "\xE5NNER   TXT", 0x20, 6);
  // Not deleted, so the walk leaves it out and the count stays at two.
  PutEntry(bytes, cluster2 + 128, "ACTIVE  TXT", 0x20, 7);
  MemoryVolume volume(bytes);
  const auto layout = ReadFatLayout(std::span(bytes).first(512), 512, FileSystemKind::Fat16);
  ASSERT_TRUE(layout);
  // Adding this base to a cluster number gives its sector: cluster 2 is at sector 3, byte 1536,
  // where the test put the folder.
  EXPECT_EQ(+layout->data_base, 1);
  store.BeginScan(ScanLimits{layout->total_sectors, 512, false});
  FatReader reader(volume.Source(), *layout, store, flags, nullptr);
  reader.FatWalk();

  ASSERT_EQ(store.Count(), 2u);
  EXPECT_EQ(Name(0), "?ONE.TXT");
  EXPECT_EQ(Path(0), "\\");
  EXPECT_EQ(Name(1), "?NNER.TXT");
  EXPECT_EQ(Path(1), "\\LOOP\\");
  EXPECT_EQ(+store.Record(1).active, 0);
  EXPECT_EQ(+store.Record(1).start, 6u);
}

// Both folders are one cluster long, each chain ending at once. A single bad name in BAD's cluster
// also costs the valid deleted entry before it, while GOOD is accepted even without dot entries.
TEST_F(FatWalkTest, ABlockThatFailsTheChecksIsSkippedWhole) {
  std::vector<std::uint8_t> bytes = TinyFat16();
  PutLe(&bytes[512 + 2 * 2], 0xFFFF, 2);
  PutLe(&bytes[512 + 2 * 3], 0xFFFF, 2);
  const std::size_t root = 2 * 512;
  PutEntry(bytes, root, "GOOD       ", 0x10, 2);
  PutEntry(bytes, root + 32, "BAD        ", 0x10, 3);
  // The literal is split because a hex escape takes in every hex digit that follows, and the A
  // would become part of it.
  PutEntry(bytes, 3 * 512, "\xE5" "ANTED  TXT", 0x20, 9);
  PutEntry(bytes, 4 * 512, "\xE5OST    TXT", 0x20, 10);
  PutEntry(bytes, 4 * 512 + 32, "lower   TXT", 0x20, 11);  // not a short name
  MemoryVolume volume(bytes);
  const auto layout = ReadFatLayout(std::span(bytes).first(512), 512, FileSystemKind::Fat16);
  store.BeginScan(ScanLimits{layout->total_sectors, 512, false});
  FatReader reader(volume.Source(), *layout, store, flags, nullptr);
  reader.FatWalk();
  ASSERT_EQ(store.Count(), 1u);
  EXPECT_EQ(Name(0), "?ANTED.TXT");
  EXPECT_EQ(Path(0), "\\GOOD\\");
}

class FatDeepTest : public StoreFixture, public ::testing::Test {};

// Two folders whose dot entries name their own clusters fix the geometry. Cluster 10 at sector
// 1000 and cluster 18 at sector 1064 are 64 sectors and 8 clusters apart, so a cluster has 8
// sectors. The base is 1000 - 10 * 8 = 920, and 100,000 sectors make 12,500 clusters.
TEST_F(FatDeepTest, LearnsTheClusterSizeFromTwoDotEntries) {
  test::TempDir dir;
  EventLog log(dir.path());
  log.EnableLogging(front_end);
  FatLayout layout = TableLayout(FileSystemKind::Fat32);
  layout.total_sectors = 100'000;
  MemoryVolume volume(std::vector<std::uint8_t>(512, 0));
  store.BeginScan(ScanLimits{layout.total_sectors, 512, false});
  FatReader reader(volume.Source(), layout, store, flags, &log);

  // Builds one sector of folder data that names its own cluster in the dot entry, with one
  // believable file and one that must be rejected.
  const auto directory_sector = [](std::uint32_t cluster, const char (&file)[12]) {
    std::vector<std::uint8_t> sector(512, 0);
    PutEntry(sector, 0, ".          ", 0x10, cluster);
    PutEntry(sector, 32, "..         ", 0x10, 2);
    PutEntry(sector, 64, file, 0x20, cluster + 100);
    PutEntry(sector, 96, "UNDATED TXT", 0x20, cluster + 101);
    PutLe(&sector[96 + 24], 0, 2);  // no write date: not believable in data found anywhere
    return sector;
  };
  EXPECT_TRUE(reader.FatParseDeep(directory_sector(10, "FIRST   TXT"), 1000));
  // One folder gives a single point, not enough for a distance, so the size is still unknown.
  EXPECT_EQ(reader.Findings().sectors_per_cluster, -1);
  // Not directory data, then the second folder 64 sectors further on.
  std::vector<std::uint8_t> buffer(512, 0x41);
  const std::vector<std::uint8_t> second = directory_sector(18, "\xE5" "ECOND  TXT");
  buffer.insert(buffer.end(), second.begin(), second.end());
  // The second argument is the sector of the buffer's first byte. The folder lies one sector in,
  // at 1064.
  EXPECT_TRUE(reader.FatParseDeep(buffer, 1063));

  EXPECT_EQ(reader.Findings().sectors_per_cluster, 8);
  EXPECT_EQ(reader.Findings().data_base, 920);
  EXPECT_EQ(reader.Findings().dot_cluster, 10);
  EXPECT_EQ(reader.Findings().dot_sector, 1000);
  const std::string text = log.Text();
  EXPECT_NE(text.find(" - Total clusters 12500\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" - Sectors per cluster 8\r\n"), std::string::npos) << text;

  // Every file entry is kept, without a folder, under the folder's own cluster.
  ASSERT_EQ(store.Count(), 2u);
  EXPECT_EQ(Name(0), "FIRST.TXT");
  EXPECT_EQ(Path(0), "\\Lost");
  EXPECT_EQ(+store.Record(0).parent_ref, 10u);
  EXPECT_EQ(+store.Record(0).active, 1);
  EXPECT_EQ(+store.Record(0).condition, kConditionModerate);
  EXPECT_EQ(Name(1), "?ECOND.TXT");
  EXPECT_EQ(+store.Record(1).parent_ref, 18u);
  EXPECT_EQ(+store.Record(1).active, 0);
  EXPECT_EQ(+store.Record(1).condition, kConditionPoor);
}

// Of the 700 bytes only the first 512 form a whole sector. The second entry would fit completely
// in the remaining 188, yet it is not recorded.
TEST_F(FatDeepTest, NeverReadsPastItsBuffer) {
  FatLayout layout = TableLayout(FileSystemKind::Fat16);
  MemoryVolume volume(std::vector<std::uint8_t>(512, 0));
  store.BeginScan(ScanLimits{layout.total_sectors, 512, false});
  FatReader reader(volume.Source(), layout, store, flags, nullptr);
  std::vector<std::uint8_t> odd(700, 0);
  PutEntry(odd, 0, "A       TXT", 0x20, 3);
  PutEntry(odd, 512, "B       TXT", 0x20, 4);  // in the partial sector: not looked at
  EXPECT_TRUE(reader.FatParseDeep(odd, 50));
  EXPECT_EQ(store.Count(), 1u);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(FatFileData, ADeletedFileOfTheSampleDiskReadsBackWhole) {
  const auto source = test::OpenMemorySource(
      test::ReadGzFile(QM_SOURCE_DIR "/resources/sample/sample_disk.img.gz"));
  ASSERT_NE(source, nullptr);
  // Comes before the read of sector 0, which is then parsed as the volume's boot sector.
  ASSERT_TRUE(source->FindVolumeStart());
  std::vector<std::uint8_t> boot(512);
  ASSERT_EQ(source->ReadSectors(0, 1, boot, 512), 512u);
  const auto layout = ReadFatLayout(boot, 512, FileSystemKind::Fat16);
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  store.BeginScan(ScanLimits{layout->total_sectors, 512, false});
  FatReader reader(*source, *layout, store, flags, nullptr);
  reader.FatWalk();
  // Points into the store, so the store must outlive it and gets no more records before the file
  // is loaded.
  const FoundFile* report = nullptr;
  for (std::uint32_t i = 0; i < store.Count(); ++i)
    if (std::string(store.Text(store.Record(i).name)) == "?eport.doc") report = &store.Record(i);
  ASSERT_NE(report, nullptr);

  FileStartLoader loader;
  FileDataSource from;
  from.source = source.get();
  // Borrows the reader's own layout, so the reader has to stay alive until the load is done.
  from.fat = &reader.Layout();
  const auto data = loader.LoadFileStart(*report, from);
  ASSERT_TRUE(data);
  // The loader returns the file's 20,000 bytes followed by kSlack extra ones, the last of which is
  // checked to be zero.
  ASSERT_EQ(data->size(), 20000u + FileStartLoader::kSlack);
  // The file was written as numbered lines (tools/make_sample_disk.sh).
  EXPECT_EQ(std::string(data->begin(), data->begin() + 20000), test::NumberedLines("report.doc", 20000));
  EXPECT_EQ(data->back(), 0);
}

}  // namespace
}  // namespace qm
