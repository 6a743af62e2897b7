#include "disk/boot_sector_kind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/fixtures.h"

namespace qm {
namespace {

// The boot sector of a fixture volume made by mkfs.fat or mkntfs.
std::vector<std::uint8_t> BootSectorOf(const char* fixture) {
  std::vector<std::uint8_t> bytes = test::ReadGzFixture(fixture);
  bytes.resize(512);
  return bytes;
}

std::vector<std::uint8_t> With(std::vector<std::uint8_t> sector, std::size_t offset, const void* bytes,
                               std::size_t count) {
  std::memcpy(sector.data() + offset, bytes, count);
  return sector;
}

// One recogniser answers the drive list (signature), the volume-start search
// (frame with EB or EA), the scans' boot-sector check (frame with EB or E9)
// and the file system the scans and the drive details name.
TEST(BootSectorKind, RealAndDamagedBootSectors) {
  const std::vector<std::uint8_t> fat12 = BootSectorOf("fat12.img.gz"), fat16 = BootSectorOf("fat16.img.gz"),
                                  fat32 = BootSectorOf("fat32.img.gz"), ntfs = BootSectorOf("ntfs.img.gz");
  ASSERT_EQ(fat12.size(), 512u);
  const std::uint8_t near_jump = 0xE9, far_jump = 0xEA, zero = 0;
  std::vector<std::uint8_t> short_fat16 = fat16;
  short_fat16.resize(511);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> sector;
    FileSystemKind named;
    bool signature;
    bool near_frame;  // EB or E9
    bool far_frame;   // EB or EA
  };
  const Case cases[] = {
      {"mkfs.fat -F 12", fat12, FileSystemKind::Fat12, true, true, true},
      {"mkfs.fat -F 16", fat16, FileSystemKind::Fat16, true, true, true},
      {"mkfs.fat -F 32", fat32, FileSystemKind::Fat32, true, true, true},
      {"mkntfs", ntfs, FileSystemKind::Ntfs, true, true, true},
      // The type text is only a note: a FAT volume without one is still a
      // volume to list, though it names no file system.
      {"FAT16 with a blank type text", With(fat16, 54, "        ", 8), FileSystemKind::None, true, true, true},
      // The scans take this for NTFS; the drive list offers it too.
      {"NTFS with a damaged OEM name", With(ntfs, 7, "\0\0\0\0", 4), FileSystemKind::Ntfs, true, true, true},
      {"exFAT", With(ntfs, 3, "EXFAT   ", 8), FileSystemKind::None, false, true, true},
      {"FAT16 starting with a near jump", With(fat16, 0, &near_jump, 1), FileSystemKind::Fat16, true, true, false},
      {"FAT16 starting with a far jump", With(fat16, 0, &far_jump, 1), FileSystemKind::Fat16, false, false, true},
      // Damage that leaves the texts: the name stays, the volume is no longer offered.
      {"FAT32 without 55 AA", With(fat32, 511, &zero, 1), FileSystemKind::Fat32, false, false, false},
      {"FAT16 without a FAT", With(fat16, 0x10, &zero, 1), FileSystemKind::Fat16, false, true, true},
      {"FAT16 cut before 55 AA", short_fat16, FileSystemKind::Fat16, false, false, false},
      {"zeros", std::vector<std::uint8_t>(512), FileSystemKind::None, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NamedFileSystem(c.sector), c.named);
    EXPECT_EQ(HasFatOrNtfsSignature(c.sector), c.signature);
    EXPECT_EQ(HasBootSectorFrame(c.sector, BootJump::ShortOrNear), c.near_frame);
    EXPECT_EQ(HasBootSectorFrame(c.sector, BootJump::ShortOrFar), c.far_frame);
  }
}

}  // namespace
}  // namespace qm
