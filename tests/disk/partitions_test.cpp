#include "disk/partitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/le_reader.h"
#include "common/silent_front_end.h"
#include "disk/medium.h"
#include "support/cli_run.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kSector = 512;

// What a test compares: the entry without its padding and packing.
struct Row {
  std::uint64_t start, end;
  std::string label;
  bool free_space;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "{" << row.start << ", " << row.end << ", \"" << row.label << "\""
             << (row.free_space ? ", free" : "") << "}";
}

std::vector<Row> Rows(const std::vector<PartitionEntry>& entries) {
  std::vector<Row> rows;
  for (const PartitionEntry& e : entries) {
    EXPECT_EQ(e.container, 0) << "containers are never listed";
    rows.push_back(Row{e.start, e.end, std::string(e.Label()), e.free_space != 0});
  }
  return rows;
}

std::vector<Row> DiscoverFile(const std::string& path) {
  SilentFrontEnd front_end;
  const PartitionDiscovery found = DiscoverPartitions(path, front_end);
  EXPECT_TRUE(found.opened) << path << ": " << found.os_error;
  return Rows(found.entries);
}

std::vector<Row> DiscoverBytes(Bytes bytes) {
  const auto source = test::OpenMemorySource(std::move(bytes));
  if (!source) {
    ADD_FAILURE() << "the memory image did not open";
    return {};
  }
  return Rows(DiscoverPartitions(*source));
}

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1 || test -x /usr/sbin/" + name +
                      " || test -x /sbin/" + name).c_str()) == 0;
}

// A sparse image partitioned by sfdisk; the test fails when sfdisk does.
std::string SfdiskImage(const test::TempDir& dir, const std::string& name, std::uint64_t sectors,
                        const std::string& script) {
  const std::string path = test::SfdiskImage(dir.path(), name, sectors, script);
  EXPECT_FALSE(path.empty()) << script;
  return path;
}

struct SfdiskPartition {
  std::uint64_t start, size;
  std::string type;
};

// The partitions as sfdisk itself reads them back ("sfdisk -d"), in its order.
std::vector<SfdiskPartition> SfdiskDump(const std::string& path) {
  std::vector<SfdiskPartition> parts;
  std::istringstream lines(test::ShellOutput("PATH=$PATH:/usr/sbin:/sbin sfdisk -d " + path + " 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    const auto start = line.find("start=");
    const auto size = line.find("size=");
    const auto type = line.find("type=");
    if (start == std::string::npos || size == std::string::npos || type == std::string::npos) continue;
    std::string type_text = line.substr(type + 5);
    type_text = type_text.substr(0, type_text.find(','));
    parts.push_back({std::stoull(line.substr(start + 6)), std::stoull(line.substr(size + 5)), type_text});
  }
  return parts;
}

#define REQUIRE_TOOL(name) \
  if (!HaveTool(name)) GTEST_SKIP() << name " is not installed"

// ---- crafted tables ----

void PutSlot(Bytes& disk, std::uint64_t sector, int k, std::uint8_t type, std::uint32_t first,
             std::uint32_t count) {
  std::uint8_t* slot = &disk[sector * kSector + 446 + 16 * k];
  slot[4] = type;
  PutLe(slot + 8, first, 4);
  PutLe(slot + 12, count, 4);
  disk[sector * kSector + 510] = 0x55;
  disk[sector * kSector + 511] = 0xAA;
}

std::size_t CountLabel(const std::vector<Row>& rows, const std::string& prefix) {
  return std::count_if(rows.begin(), rows.end(),
                       [&](const Row& r) { return r.label.rfind(prefix, 0) == 0; });
}

TEST(PartitionDiscovery, UnpartitionedStickListsOnlyEntireDisk) {
  REQUIRE_TOOL("mkfs.fat");
  test::TempDir dir;
  const std::string path = dir.File("stick.img").string();
  ASSERT_EQ(std::system(("truncate -s 8M " + path + " && PATH=$PATH:/usr/sbin:/sbin mkfs.fat -I " +
                         path + " >/dev/null 2>&1").c_str()),
            0);
  EXPECT_EQ(DiscoverFile(path), (std::vector<Row>{{0, 16384, "Entire Disk", false}}));
}

TEST(PartitionDiscovery, VolumeBootSectorIsNotReadAsATable) {
  // Boot code can look like a used slot; the short jump says it is not a table.
  Bytes disk(4096 * kSector);
  PutSlot(disk, 0, 0, 0x83, 100, 200);
  EXPECT_EQ(DiscoverBytes(disk).size(), 3u);  // disk, partition, the space after it
  disk[0] = 0xEB;
  EXPECT_EQ(DiscoverBytes(disk), (std::vector<Row>{{0, 4096, "Entire Disk", false}}));
  disk[0] = 0;
  disk[511] = 0;  // no 0x55 0xAA: not a table either
  EXPECT_EQ(DiscoverBytes(disk), (std::vector<Row>{{0, 4096, "Entire Disk", false}}));
}

TEST(PartitionDiscovery, MbrPrimariesAndTheFreeSpaceBetweenThem) {
  REQUIRE_TOOL("sfdisk");
  test::TempDir dir;
  // Partition ends: 2062, 8191, 12287, 18383; the disk ends at 131072.
  // After 2062 a gap of 2033 sectors (not listed); after 8191 one of exactly
  // 2048 (not listed); after 12287 one of 6048 (listed, from 2049 past the end).
  const std::string path = SfdiskImage(dir, "mbr.img", 131072,
                                       "label: dos\\n"
                                       "start=63, size=2000, type=83\\n"
                                       "start=4096, size=4096, type=7\\n"
                                       "start=10240, size=2048, type=b\\n"
                                       "start=18336, size=48, type=c\\n");
  const std::vector<SfdiskPartition> oracle = SfdiskDump(path);
  ASSERT_EQ(oracle.size(), 4u);
  const std::vector<Row> rows = DiscoverFile(path);
  std::vector<Row> partitions;
  for (const Row& r : rows)
    if (!r.free_space && r.start != 0) partitions.push_back(r);
  ASSERT_EQ(partitions.size(), oracle.size());
  for (std::size_t i = 0; i < oracle.size(); ++i) {
    EXPECT_EQ(partitions[i].start, oracle[i].start);
    EXPECT_EQ(partitions[i].end, oracle[i].start + oracle[i].size - 1);
    EXPECT_EQ(partitions[i].label.rfind("Partition " + std::to_string(i) + " (", 0), 0u) << partitions[i];
  }
  EXPECT_EQ(rows, (std::vector<Row>{
                      {0, 131072, "Entire Disk", false},
                      {63, 2062, "Partition 0 (999.50 KB)", false},
                      {4096, 8191, "Partition 1 (2.00 MB)", false},
                      {10240, 12287, "Partition 2 (1023.50 KB)", false},
                      {14336, 18336, "Unallocated - Free Space (1.95 MB)", true},
                      {18336, 18383, "Partition 3 (23.50 KB)", false},
                      {18383, 131072, "Unallocated - Free Space (55.02 MB)", true},
                  }));
}

TEST(PartitionDiscovery, FreeSpaceBeforeTheFirstPartitionStartsAtSectorOne) {
  REQUIRE_TOOL("sfdisk");
  test::TempDir dir;
  // A partition reaching the end of the disk leaves no trailing space.
  const std::string path =
      SfdiskImage(dir, "late.img", 16384, "label: dos\\nstart=4096, size=12288, type=83\\n");
  EXPECT_EQ(DiscoverFile(path), (std::vector<Row>{
                                    {0, 16384, "Entire Disk", false},
                                    {1, 4096, "Unallocated - Free Space (2.00 MB)", true},
                                    {4096, 16383, "Partition 0 (6.00 MB)", false},
                                }));
  // At 2048 and below, nothing is listed before the first partition.
  const std::string early =
      SfdiskImage(dir, "early.img", 16384, "label: dos\\nstart=2048, size=14336, type=83\\n");
  EXPECT_EQ(DiscoverFile(early).size(), 2u);
}

TEST(PartitionDiscovery, FreeSpaceRowsAroundPartitionsOfEveryGap) {
  // Primaries (first sector, last sector) on a disk of 16384 sectors, and
  // the rows expected after Entire Disk as {start, end, free space}.
  struct Span {
    std::uint32_t first, last;
  };
  struct Expected {
    std::uint64_t start, end;
    bool free_space;
  };
  // "start-end", with " free" for free space: easy to read in a failure.
  const auto text = [](std::uint64_t start, std::uint64_t end, bool free_space) {
    return std::to_string(start) + "-" + std::to_string(end) + (free_space ? " free" : "");
  };
  const struct {
    const char* what;
    std::vector<Span> partitions;
    std::vector<Expected> rows;
  } cases[] = {
      {"last partition after a gap of exactly 2048 sectors, space after it",
       {{2048, 4095}, {6144, 8191}},
       {{2048, 4095, false}, {6144, 8191, false}, {8191, 16384, true}}},
      {"a gap of 2049 sectors is listed",
       {{2048, 4095}, {6145, 8191}},
       {{2048, 4095, false}, {6144, 6145, true}, {6145, 8191, false}, {8191, 16384, true}}},
      {"a gap of 2047 sectors is not",
       {{2048, 4095}, {6143, 8191}},
       {{2048, 4095, false}, {6143, 8191, false}, {8191, 16384, true}}},
      {"exactly 2048 sectors between each of three partitions",
       {{2048, 4095}, {6144, 8191}, {10240, 12287}},
       {{2048, 4095, false}, {6144, 8191, false}, {10240, 12287, false}, {12287, 16384, true}}},
      {"first partition just past sector 2048",
       {{2049, 4095}},
       {{1, 2049, true}, {2049, 4095, false}, {4095, 16384, true}}},
      // Trailing space is listed while the last end + 2048 is below the
      // disk's end (its sector count).
      {"last end + 2048 one below the disk's end",
       {{2048, 14335}},
       {{2048, 14335, false}, {14335, 16384, true}}},
      {"last end + 2048 at the disk's end",
       {{2048, 14336}},
       {{2048, 14336, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes disk(16384 * kSector);
    for (std::size_t k = 0; k < c.partitions.size(); ++k) {
      const Span p = c.partitions[k];
      PutSlot(disk, 0, static_cast<int>(k), 0x83, p.first, p.last - p.first + 1);
    }
    const std::vector<Row> rows = DiscoverBytes(disk);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (Row{0, 16384, "Entire Disk", false}));
    std::vector<std::string> found, expected;
    for (const Expected& e : c.rows) expected.push_back(text(e.start, e.end, e.free_space));
    for (std::size_t i = 1; i < rows.size(); ++i) {
      found.push_back(text(rows[i].start, rows[i].end, rows[i].free_space));
      const std::string prefix = rows[i].free_space ? "Unallocated - Free Space (" : "Partition ";
      EXPECT_EQ(rows[i].label.rfind(prefix, 0), 0u) << rows[i];
    }
    EXPECT_EQ(found, expected);
  }
}

TEST(PartitionDiscovery, LogicalDrivesAreNumberedUnderTheirExtendedSlot) {
  REQUIRE_TOOL("sfdisk");
  test::TempDir dir;
  const std::string path = SfdiskImage(dir, "ext.img", 65536,
                                       "label: dos\\n"
                                       "start=2048, size=8192, type=83\\n"
                                       "start=10240, size=55296, type=5\\n"
                                       "start=12288, size=4096, type=83\\n"
                                       "start=20480, size=8192, type=b\\n");
  std::vector<SfdiskPartition> logical;
  for (const SfdiskPartition& p : SfdiskDump(path))
    if (p.type != "5" && p.type != "f" && p.start != 2048) logical.push_back(p);
  ASSERT_EQ(logical.size(), 2u);

  // The container at 10240 is not listed; logical drives count from their
  // own EBR, the link to the second EBR from the container's start.
  EXPECT_EQ(DiscoverFile(path),
            (std::vector<Row>{
                {0, 65536, "Entire Disk", false},
                {2048, 10239, "Partition 0 (4.00 MB)", false},
                {logical[0].start, logical[0].start + logical[0].size - 1,
                 "Partition 1 Logical 1 (2.00 MB)", false},
                {18432, 20480, "Unallocated - Free Space (1.00 MB)", true},
                {logical[1].start, logical[1].start + logical[1].size - 1,
                 "Partition 1 Logical 2 (4.00 MB)", false},
                {28671, 65536, "Unallocated - Free Space (18.00 MB)", true},
            }));
}

TEST(PartitionDiscovery, GptListsOnlyTheEntriesInItsFirstFourSectors) {
  REQUIRE_TOOL("sfdisk");
  test::TempDir dir;
  std::string script = "label: gpt\\n";
  for (int i = 0; i < 20; ++i) script += "size=1000\\n";
  const std::string path = SfdiskImage(dir, "gpt.img", 65536, script);
  const std::vector<SfdiskPartition> oracle = SfdiskDump(path);
  ASSERT_EQ(oracle.size(), 20u);

  const std::vector<Row> rows = DiscoverFile(path);
  ASSERT_EQ(rows.size(), 18u) << ::testing::PrintToString(rows);  // disk, 16, trailing space
  EXPECT_EQ(rows[0], (Row{0, 65536, "Entire Disk", false}));
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(rows[i + 1], (Row{oracle[i].start, oracle[i].start + oracle[i].size - 1,
                                "Partition " + std::to_string(i) + " (499.50 KB)", false}));
  }
  EXPECT_EQ(rows[17], (Row{oracle[15].start + 999, 65536, "Unallocated - Free Space (15.51 MB)", true}));
}

TEST(PartitionDiscovery, SelfPointingExtendedChainEnds) {
  // MBR: extended container at 100, whose EBR holds a logical drive at 110
  // and links to 150 (links count from the container's start). The EBR at
  // 150 holds a drive at 160 and links either to itself or on to 200, whose
  // EBR holds a drive at 210 and links back to 150.
  for (const bool two_step_loop : {false, true}) {
    SCOPED_TRACE(two_step_loop ? "150 -> 200 -> 150" : "150 -> 150");
    Bytes disk(8192 * kSector);
    PutSlot(disk, 0, 0, 0x05, 100, 1000);
    PutSlot(disk, 100, 0, 0x83, 10, 20);
    PutSlot(disk, 100, 1, 0x05, 50, 100);
    PutSlot(disk, 150, 0, 0x07, 10, 20);
    PutSlot(disk, 150, 1, 0x0F, two_step_loop ? 100 : 50, 100);
    if (two_step_loop) {
      PutSlot(disk, 200, 0, 0x0B, 10, 20);
      PutSlot(disk, 200, 1, 0x05, 50, 100);
    }
    const std::vector<Row> rows = DiscoverBytes(disk);
    ASSERT_LE(rows.size(), kMaxPartitionEntries);
    // The loop is walked until the list is full; repeats of a start are then
    // dropped, so each drive appears once, under its first number.
    std::vector<Row> expected = {{0, 8192, "Entire Disk", false},
                                 {110, 129, "Partition 0 Logical 1 (9.50 KB)", false},
                                 {160, 179, "Partition 0 Logical 2 (9.50 KB)", false}};
    if (two_step_loop) expected.push_back({210, 229, "Partition 0 Logical 3 (9.50 KB)", false});
    const std::uint64_t last_end = expected.back().end;
    expected.push_back({last_end, 8192, "Unallocated - Free Space " +
                                            std::string(two_step_loop ? "(3.89 MB)" : "(3.91 MB)"),
                        true});
    EXPECT_EQ(rows, expected);
  }
}

TEST(PartitionDiscovery, LongLogicalChainStopsAtTheListLimit) {
  // 150 logical drives, each EBR linking to the next.
  constexpr std::uint32_t kDrives = 150;
  Bytes disk((16 + 16 * kDrives) * kSector);
  PutSlot(disk, 0, 3, 0x0F, 16, 16 * kDrives);
  for (std::uint32_t i = 0; i < kDrives; ++i) {
    const std::uint64_t ebr = 16 + 16 * i;
    PutSlot(disk, ebr, 0, 0x83, 1, 15);
    if (i + 1 < kDrives) PutSlot(disk, ebr, 1, 0x05, 16 * (i + 1), 16);
  }
  const std::vector<Row> rows = DiscoverBytes(disk);
  // Partitions stop once more than 96 entries exist. The links count while
  // walking and are dropped afterwards: Entire Disk, the container and 47
  // (drive, link) pairs make 96, so the 48th drive is the last one added.
  ASSERT_EQ(rows.size(), 49u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[1], (Row{17, 31, "Partition 3 Logical 1 (7.00 KB)", false}));
  EXPECT_EQ(rows[48], (Row{17 + 16 * 47, 31 + 16 * 47, "Partition 3 Logical 48 (7.00 KB)", false}));
  EXPECT_EQ(CountLabel(rows, "Partition 3 Logical "), 48u);
}

// A protective MBR, a GPT header at sector 1 and 8 sectors of entries at
// sector 2, every one of them with a type and a range.
Bytes GptDisk(std::uint64_t entry_lba, std::uint32_t count, std::uint32_t size) {
  Bytes disk(4096 * kSector);
  PutSlot(disk, 0, 0, 0xEE, 1, 4095);
  std::memcpy(&disk[kSector], "EFI PART", 8);
  PutLe(&disk[kSector + 72], entry_lba, 8);
  PutLe(&disk[kSector + 80], count, 4);
  PutLe(&disk[kSector + 84], size, 4);
  // Every 8-byte word of the entry area differs (and none is zero), so an
  // entry read at any stride has a type and a start of its own.
  for (std::size_t at = 2 * kSector; at < 10 * kSector; at += 2) PutLe(&disk[at], at / 2 + 1, 2);
  for (std::size_t at = 2 * kSector; at + 128 <= 10 * kSector; at += 128) {
    PutLe(&disk[at + 32], 100 + at, 8);
    PutLe(&disk[at + 40], 110 + at, 8);
  }
  return disk;
}

TEST(PartitionDiscovery, HostileGptHeadersNeitherLoopNorOverrun) {
  const struct {
    const char* what;
    std::uint64_t entry_lba;
    std::uint32_t count, size;
    std::size_t partitions;
  } cases[] = {
      {"ordinary", 2, 128, 128, 16},
      {"fewer entries than fit", 2, 3, 128, 3},
      {"huge count", 2, 0xFFFFFFFF, 128, 16},
      {"entry size 0", 2, 0xFFFFFFFF, 0, 0},
      {"entry size 1", 2, 0xFFFFFFFF, 1, 0},
      {"entry size too small for its fields", 2, 100, 47, 0},
      {"entry size 48", 2, 0xFFFFFFFF, 48, 42},
      {"huge entry size", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0},
      {"one entry fills the four sectors", 2, 5, 2048, 1},
      {"entries past the end of the disk", 1u << 20, 128, 128, 0},
      {"entry start that overflows", ~std::uint64_t{0} - 1, 128, 128, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Row> rows = DiscoverBytes(GptDisk(c.entry_lba, c.count, c.size));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (Row{0, 4096, "Entire Disk", false}));
    EXPECT_EQ(CountLabel(rows, "Partition "), c.partitions) << ::testing::PrintToString(rows);
    EXPECT_LE(rows.size(), kMaxPartitionEntries);
  }
}

TEST(PartitionDiscovery, GptEntryNeedsBothHalvesOfItsTypeAndAnyCaseSignature) {
  Bytes disk = GptDisk(2, 4, 128);
  std::memcpy(&disk[kSector], "efi Part", 8);
  std::memset(&disk[2 * kSector], 0, 8);            // entry 0: first half of the type zero
  std::memset(&disk[2 * kSector + 128 + 8], 0, 8);  // entry 1: second half zero
  const std::vector<Row> rows = DiscoverBytes(disk);
  ASSERT_EQ(CountLabel(rows, "Partition "), 2u) << ::testing::PrintToString(rows);
  // Numbered by their index in the table; the protective MBR is not read.
  EXPECT_EQ(rows[1], (Row{100 + 2 * kSector + 256, 110 + 2 * kSector + 256, "Partition 2 (5.00 KB)", false}));
  EXPECT_EQ(rows[2].label, "Partition 3 (5.00 KB)");
}

TEST(PartitionDiscovery, GptEntryThatEndsBeforeItStartsIsNotAPartition) {
  Bytes disk = GptDisk(2, 4, 128);
  PutLe(&disk[2 * kSector + 128 + 40], 50, 8);  // entry 1: last sector 50, before its start
  const std::vector<Row> rows = DiscoverBytes(disk);
  EXPECT_EQ(CountLabel(rows, "Partition "), 3u) << ::testing::PrintToString(rows);
  EXPECT_EQ(CountLabel(rows, "Partition 1 "), 0u);
}

TEST(PartitionDiscovery, ImageSectorSizeFromTheTrailerSizesTablesAndLabels) {
  constexpr std::uint32_t kBig = 4096;
  Bytes disk(64 * kBig + 4);
  PutLe(&disk[disk.size() - 4], kBig, 4);
  // The table sits in sector 0 as on any disk; with 4096-byte sectors its
  // mark is still at byte 510.
  PutSlot(disk, 0, 0, 0x83, 8, 16);
  const std::vector<Row> rows = DiscoverBytes(disk);
  EXPECT_EQ(rows, (std::vector<Row>{{0, 64, "Entire Disk", false},
                                    {8, 23, "Partition 0 (60.00 KB)", false}}));
}

TEST(PartitionDiscovery, CompressedImageIsListedWholeWithoutBeingExpanded) {
  Bytes image(5000, 0x33);
  PutLe(&image[0], 0x5F32FE01, 4);
  PutLe(&image[12], 0x765423E2, 4);
  PutSlot(image, 0, 0, 0x83, 1, 2);  // never read as a table
  test::ScriptedFrontEnd front_end;
  const PartitionDiscovery found = DiscoverPartitions("memory.bin", front_end, MemoryOpener(image));
  EXPECT_TRUE(found.opened);
  EXPECT_EQ(Rows(found.entries), (std::vector<Row>{{0, 9, "Entire Disk", false}}));
  EXPECT_TRUE(front_end.questions.empty());
}

TEST(PartitionDiscovery, UnopenableSourcesReportWhy) {
  test::TempDir dir;
  dir.WriteFile("empty.img", {});
  const struct {
    std::string path, message, os_error;
  } cases[] = {
      {dir.File("missing.img").string(), "The selected image could not be opened.",
       "No such file or directory"},
      {dir.File("empty.img").string(), "The selected image is empty.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    test::ScriptedFrontEnd front_end;
    const PartitionDiscovery found = DiscoverPartitions(c.path, front_end);
    EXPECT_FALSE(found.opened);
    EXPECT_TRUE(found.entries.empty());
    EXPECT_EQ(found.os_error, c.os_error);
    ASSERT_EQ(front_end.messages.size(), 1u);
    EXPECT_EQ(front_end.messages[0].text, c.message);
  }
}

TEST(PartitionCli, ListsEachEntryWithItsSectors) {
  REQUIRE_TOOL("sfdisk");
  test::TempDir dir;
  const std::string path = SfdiskImage(dir, "cli.img", 32768,
                                       "label: dos\\nstart=4096, size=8192, type=83\\n");
  const test::CliRun run = test::RunCli(dir, "partitions " + path);
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) {
    // Collapse the column padding.
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    got.push_back(joined);
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Entire Disk 0 32768",
                     "Unallocated - Free Space (2.00 MB) 1 4096",
                     "Partition 0 (4.00 MB) 4096 12287",
                     "Unallocated - Free Space (10.00 MB) 12287 32768",
                 }));

  const test::CliRun missing = test::RunCli(dir, "partitions " + dir.File("nope.img").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("The selected image could not be opened."), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
  EXPECT_EQ(test::RunCli(dir, "partitions").status, 2);
}

}  // namespace
}  // namespace qm
