#include "session/drive_details.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "support/fixtures.h"

namespace qm {
namespace {

// The first two sectors of a fixture volume made by mkfs.fat or mkntfs.
std::vector<std::uint8_t> FirstSectors(const char* fixture) {
  std::vector<std::uint8_t> bytes = test::ReadGzFixture(fixture);
  bytes.resize(std::min<std::size_t>(bytes.size(), 1024));
  return bytes;
}

// Two zeroed sectors with texts written at their offsets, cut to `size`.
std::vector<std::uint8_t> Sectors(std::initializer_list<std::pair<std::size_t, const char*>> texts,
                                  std::size_t size = 1024) {
  std::vector<std::uint8_t> bytes(1024, 0);
  for (const auto& [offset, text] : texts) std::memcpy(bytes.data() + offset, text, std::strlen(text));
  bytes.resize(size);
  return bytes;
}

TEST(DriveDetailsTest, TheFileSystemLineComesFromTheBootSectorsSignature) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> sectors;
    std::uint64_t sector_count;
    const char* line;
  };
  const Case cases[] = {
      {"mkfs.fat -F 12", FirstSectors("fat12.img.gz"), 2880, "File System: FAT 12\n"},
      {"mkfs.fat -F 16", FirstSectors("fat16.img.gz"), 32768, "File System: FAT 16\n"},
      {"mkfs.fat -F 32", FirstSectors("fat32.img.gz"), 81920, "File System: FAT 32\n"},
      {"mkntfs", FirstSectors("ntfs.img.gz"), 32768, "File System: NTFS\n"},
      // NTFS is tried first, then FAT32: a type text further on does not win.
      {"NTFS before FAT32", Sectors({{3, "NTFS    "}, {82, "FAT32"}}), 32768, "File System: NTFS\n"},
      {"FAT32 before FAT16", Sectors({{82, "FAT32"}, {54, "FAT16"}}), 81920, "File System: FAT 32\n"},
      {"FAT12 text on a large medium", Sectors({{54, "FAT12"}}), 100000, "File System: FAT 12\n"},
      {"no signature on a small medium", Sectors({}), 2999, "File System: FAT 12\n"},
      {"no signature from 3000 sectors on", Sectors({}), 3000, ""},
      {"nothing read from a small medium", {}, 10, "File System: FAT 12\n"},
      {"a buffer ending inside the FAT16 text", Sectors({{54, "FAT16"}}, 58), 5000, ""},
      {"a buffer ending inside the NTFS text", Sectors({{3, "NTFS"}}, 6), 5000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FileSystemLine(c.sectors, c.sector_count), c.line);
  }
}

TEST(DriveDetailsTest, TheDetailsNameTheDriveItsFileSystemAndItsSize) {
  EXPECT_EQ(DriveDetailsText("* fat16 (16.00 MB)", "File System: FAT 16\n", 32768, 512),
            "* fat16 (16.00 MB)\nFile System: FAT 16\nTotal sectors: 32768\nTotal Size: 16.00 MB");
  // No file-system line; a size beyond 32 bits of bytes.
  EXPECT_EQ(DriveDetailsText("Disk 1 /dev/sdb", "", 976754646, 4096),
            "Disk 1 /dev/sdb\nTotal sectors: 976754646\nTotal Size: 3726.02 GB");
}

// The catalogue's groups: a mounted system disk, a USB stick, an image.
DriveList Catalogue() {
  DriveList list;
  list.entries = {
      {kDrivesHeader, DriveKind::Header, ""},
      {kLogicalDrivesHeader, DriveKind::Header, ""},
      {"sda1 (System)", DriveKind::Logical, "/dev/sda1"},
      {kRemovableDrivesHeader, DriveKind::Header, ""},
      {"sdb1 (STICK)", DriveKind::Removable, "/dev/sdb1"},
      {kPhysicalDrivesHeader, DriveKind::Header, ""},
      {"Disk 0 /dev/sda (100.00 GB)", DriveKind::Physical, "/dev/sda"},
      {"Disk 1 /dev/sdb (7.50 GB)", DriveKind::Physical, "/dev/sdb"},
      {kDriveImagesHeader, DriveKind::Header, ""},
      {"* floppy (1.41 MB)", DriveKind::Image, "/home/u/floppy.img"},
  };
  list.selected = 9;
  list.removable_header = 3;
  return list;
}

TEST(DriveDetailsTest, WriteTargetsAreTheDrivesNotInUse) {
  struct Case {
    const char* what;
    std::set<std::string> busy;
    std::vector<std::string> texts;
    std::size_t selected;
    std::optional<std::size_t> removable_header;
    std::vector<std::string> left_out;
  };
  const Case cases[] = {
      {"the system disk in use",
       {"/dev/sda1", "/dev/sda"},
       {"Drives", "Removable Drives", "sdb1 (STICK)", "Physical Drives", "Disk 1 /dev/sdb (7.50 GB)"},
       2,
       1,
       {"sda1 (System): /dev/sda1 is mounted on /", "Disk 0 /dev/sda (100.00 GB): /dev/sda1 is mounted on /"}},
      {"nothing in use",
       {},
       {"Drives", "Logical Drives", "sda1 (System)", "Removable Drives", "sdb1 (STICK)", "Physical Drives",
        "Disk 0 /dev/sda (100.00 GB)", "Disk 1 /dev/sdb (7.50 GB)"},
       2,
       3,
       {}},
      {"only the whole stick free",
       {"/dev/sda1", "/dev/sda", "/dev/sdb1"},
       {"Drives", "Physical Drives", "Disk 1 /dev/sdb (7.50 GB)"},
       2,
       std::nullopt,
       {"sda1 (System): /dev/sda1 is mounted on /", "sdb1 (STICK): /dev/sdb1 is mounted on /",
        "Disk 0 /dev/sda (100.00 GB): /dev/sda1 is mounted on /"}},
      {"everything in use",
       {"/dev/sda1", "/dev/sda", "/dev/sdb1", "/dev/sdb"},
       {},
       0,
       std::nullopt,
       {"sda1 (System): /dev/sda1 is mounted on /", "sdb1 (STICK): /dev/sdb1 is mounted on /",
        "Disk 0 /dev/sda (100.00 GB): /dev/sda1 is mounted on /",
        "Disk 1 /dev/sdb (7.50 GB): /dev/sdb1 is mounted on /"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> asked;
    const WriteTargets targets = WriteTargetsOf(Catalogue(), [&](const std::string& path) {
      asked.push_back(path);
      // A disk is busy through its mounted first partition, as the real check words it.
      const std::string partition = path.back() == '1' ? path : path + "1";
      return c.busy.count(path) ? std::optional<std::string>(partition + " is mounted on /") : std::nullopt;
    });
    std::vector<std::string> texts;
    for (const DriveEntry& entry : targets.list.entries) {
      texts.push_back(entry.text);
      EXPECT_NE(entry.kind, DriveKind::Image);
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(targets.list.selected, c.selected);
    EXPECT_EQ(targets.list.removable_header, c.removable_header);
    if (c.removable_header) {
      EXPECT_EQ(targets.list.entries[*c.removable_header].text, kRemovableDrivesHeader);
    }
    EXPECT_EQ(targets.left_out, c.left_out);
    // The image is no write target: it is neither asked about nor named.
    EXPECT_EQ(asked, (std::vector<std::string>{"/dev/sda1", "/dev/sdb1", "/dev/sda", "/dev/sdb"}));
  }
}

}  // namespace
}  // namespace qm
