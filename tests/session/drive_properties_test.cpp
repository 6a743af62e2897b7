// Drive properties of real disk images: an MBR disk made by sfdisk with a
// primary FAT16 and a logical FAT12 volume (mkfs.fat), an extended partition
// and free space; a floppy whose boot sector names no file system; and the
// table's text.
#include "session/drive_properties.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/le_reader.h"
#include "support/scripted_front_end.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tool_files.h"

namespace qm {
namespace {

enum Row { kFrom, kTo, kTotal, kFileSystem, kBytesPerSector, kSectorsPerCluster, kReserved, kHeads, kCapacity, kShare };

TEST(DrivePropertiesTest, AnMbrDiskHasAColumnPerPartitionAndFreeSpaceButNoneForItsExtendedContainer) {
  test::TempDir dir;
  const std::string disk = test::SfdiskImage(dir.path(), "disk.img", 65536,
                                             "label: dos\\nstart=2048, size=8192, type=6\\n"
                                             "start=12288, size=40960, type=5\\n"
                                             "start=14336, size=8192, type=6\\n");
  if (disk.empty()) GTEST_SKIP() << "sfdisk is needed";
  ASSERT_TRUE(test::RunIn(dir, "PATH=$PATH:/usr/sbin:/sbin && mkfs.fat --offset 2048 -F 16 -s 1 disk.img 4096 "
                               ">/dev/null && mkfs.fat --offset 14336 -F 12 -s 4 disk.img 4096 >/dev/null"));
  test::ScriptedFrontEnd front_end;
  const std::optional<DriveProperties> properties =
      ReadDriveProperties(DriveEntry{"* disk (32.00 MB)", DriveKind::Image, disk}, front_end);
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->heading, "Image File: * disk (32.00 MB)");

  // The columns are the discovered list without its containers, in order.
  const PartitionDiscovery found = DiscoverPartitions(disk, front_end);
  std::vector<std::string> expected, labels;
  for (const PartitionEntry& entry : found.entries)
    if (entry.container == 0) expected.emplace_back(entry.Label());
  for (const DrivePropertiesColumn& column : properties->columns) labels.push_back(column.label);
  EXPECT_EQ(labels, expected);
  ASSERT_GE(labels.size(), 4u);
  EXPECT_EQ(labels.front(), "Entire Disk");

  const DrivePropertiesColumn& whole = properties->columns.front();
  EXPECT_EQ(whole.values[kShare], "100.00%");
  EXPECT_EQ(whole.values[kTotal], "65536");

  const std::vector<std::uint8_t> bytes = test::ReadBytes(disk);
  for (const std::uint64_t start : {2048u, 14336u}) {
    SCOPED_TRACE(start);
    const auto column = std::find_if(properties->columns.begin(), properties->columns.end(),
                                     [&](const DrivePropertiesColumn& c) { return c.values[kFrom] == std::to_string(start); });
    ASSERT_NE(column, properties->columns.end());
    LeReader boot(std::span<const std::uint8_t>(bytes).subspan(start * 512, 512));
    EXPECT_EQ(column->values[kTo], std::to_string(start + 8191));
    EXPECT_EQ(column->values[kTotal], "8191");
    EXPECT_EQ(column->values[kFileSystem], start == 2048 ? "FAT 16" : "FAT 12");
    EXPECT_EQ(column->values[kBytesPerSector], "512");
    EXPECT_EQ(column->values[kSectorsPerCluster], start == 2048 ? "1" : "4");
    EXPECT_EQ(column->values[kReserved], std::to_string(boot.U16(14)));
    EXPECT_EQ(column->values[kHeads], std::to_string(boot.U16(26)));
    EXPECT_EQ(column->values[kCapacity], "4.00 MB");
    EXPECT_EQ(column->values[kShare], "12.50%");
  }
  // The free space after the extended partition (a smaller range would be
  // taken for a FAT12 floppy).
  const DrivePropertiesColumn* free = &properties->columns.back();
  ASSERT_TRUE(free->label.starts_with("Unallocated")) << free->label;
  EXPECT_GE(std::stoull(free->values[kTotal]), 3000u);
  EXPECT_EQ(free->values[kFileSystem], "Unknown");
  EXPECT_EQ(free->values[kBytesPerSector], "512");
  for (const Row row : {kSectorsPerCluster, kReserved, kHeads}) EXPECT_EQ(free->values[row], "Unknown");
}

TEST(DrivePropertiesTest, AFloppyWhoseBootSectorNamesNoFileSystemIsTakenForFat12) {
  test::TempDir dir;
  ASSERT_TRUE(test::RunIn(dir, "PATH=$PATH:/usr/sbin:/sbin && mkfs.fat -C -F 12 floppy.img 1440 >/dev/null && "
                               "printf '\\0\\0\\0\\0\\0\\0\\0\\0' | dd of=floppy.img bs=1 seek=54 conv=notrunc "
                               "2>/dev/null"));
  test::ScriptedFrontEnd front_end;
  const std::optional<DriveProperties> properties = ReadDriveProperties(
      DriveEntry{"/dev/fd0 (1.41 MB)", DriveKind::Removable, dir.File("floppy.img").string()}, front_end);
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->heading, "Removable: /dev/fd0 (1.41 MB)");
  ASSERT_EQ(properties->columns.size(), 1u);
  const DrivePropertiesColumn& floppy = properties->columns.front();
  EXPECT_EQ(floppy.values[kFileSystem], "FAT 12");
  EXPECT_EQ(floppy.values[kBytesPerSector], "512");
  for (const Row row : {kSectorsPerCluster, kReserved, kHeads}) EXPECT_EQ(floppy.values[row], "Unknown");
  EXPECT_EQ(floppy.values[kCapacity], "1.41 MB");
}

TEST(DrivePropertiesTest, ATinyRangeOfABigDiskIsBelowAHundredthOfAPercent) {
  std::vector<PartitionEntry> partitions(2);
  partitions[0].end = 1'000'000'000;
  partitions[1].start = 2048;
  partitions[1].end = 2049;
  const DriveProperties properties = BuildDriveProperties(
      "Physical: Disk 1", partitions, 4096, [](std::uint64_t, std::size_t) { return std::vector<std::uint8_t>(); });
  ASSERT_EQ(properties.columns.size(), 2u);
  EXPECT_EQ(properties.columns[1].values[kShare], "<0.01%");
  EXPECT_EQ(properties.columns[1].values[kFileSystem], "FAT 12") << "one sector: a small medium";
  EXPECT_EQ(properties.columns[1].values[kCapacity], "4.00 KB") << "the drive's 4096-byte sectors";
  EXPECT_EQ(properties.columns[0].values[kFileSystem], "Unknown") << "nothing could be read";
}

TEST(DrivePropertiesTest, TheTextPadsEveryCellToTheLongestLabel) {
  DriveProperties properties;
  properties.heading = "Physical: Disk 1 /dev/sdb (7.45 GB)";
  properties.columns.push_back({"Entire Disk", {"0", "100", "100", "Unknown", "512", "Unknown", "Unknown", "Unknown",
                                                "50.00 KB", "100.00%"}});
  properties.columns.push_back({"Unallocated - Free Space (50.00 KB)",
                                {"0", "100", "100", "Unknown", "512", "Unknown", "Unknown", "Unknown", "50.00 KB",
                                 "100.00%"}});
  const std::string text = DrivePropertiesText(properties);
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], properties.heading);
  EXPECT_EQ(lines[1], "");
  // The longest label is 35 characters: every cell takes 36.
  const std::size_t cell = 36;
  EXPECT_EQ(lines[2], std::string(cell, ' ') + "Entire Disk" + std::string(cell - 11, ' ') +
                          "Unallocated - Free Space (50.00 KB) ");
  EXPECT_EQ(lines[3].substr(0, cell + 1), "From Sector" + std::string(cell - 11, ' ') + "0");
  EXPECT_EQ(lines[12].substr(0, 18), "Percentage of Disk");
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 3 * cell) << i;
}

}  // namespace
}  // namespace qm
