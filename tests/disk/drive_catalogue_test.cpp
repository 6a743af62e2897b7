#include "disk/drive_catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "disk/boot_sector_kind.h"
#include "support/cli_run.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The first sector of a FAT volume, with its label in the extended block.
std::vector<std::uint8_t> FatBootSector(bool fat32, const std::string& label) {
  std::vector<std::uint8_t> b(512, 0);
  b[0] = 0xEB, b[1] = 0x3C, b[2] = 0x90;
  std::memcpy(&b[3], "MSWIN4.1", 8);
  Put16(b, 0x0B, 512);
  b[0x0D] = 4;
  Put16(b, 0x0E, fat32 ? 32 : 1);
  b[0x10] = 2;
  Put16(b, 0x16, fat32 ? 0 : 32);
  const std::size_t signature = fat32 ? 0x42 : 0x26, name = fat32 ? 0x47 : 0x2B;
  b[signature] = 0x29;
  std::string padded = label;
  padded.resize(11, ' ');
  std::memcpy(&b[name], padded.data(), 11);
  std::memcpy(&b[name + 11], fat32 ? "FAT32   " : "FAT16   ", 8);
  Put16(b, 510, 0xAA55);
  return b;
}

std::vector<std::uint8_t> NtfsBootSector() {
  std::vector<std::uint8_t> b(512, 0);
  b[0] = 0xEB, b[1] = 0x52, b[2] = 0x90;
  std::memcpy(&b[3], "NTFS    ", 8);
  Put16(b, 510, 0xAA55);
  return b;
}

// A volume of `bytes` bytes starting with the boot sector (zeros without one).
std::vector<std::uint8_t> Volume(std::vector<std::uint8_t> boot, std::size_t bytes = 64 * 1024) {
  boot.resize(bytes, 0);
  return boot;
}

struct FakeDevice {
  std::vector<std::uint8_t> bytes;
  int open_error = 0;
  int read_error = 0;  // every read fails with it
  bool image = false;
};

// A prepared sysfs tree and mount table, and an opener that hands out the
// prepared devices from memory.
class DriveCatalogueTest : public ::testing::Test {
 protected:
  DriveCatalogueTest() {
    settings_.paths.sysfs_root = dir_.path() / "sys";
    settings_.paths.mountinfo = dir_.File("mountinfo");
    settings_.opener = [this](const std::string& path, Access access) -> OpenedMedium {
      accesses_.push_back(access);
      const auto found = devices_.find(path);
      if (found == devices_.end()) return {nullptr, ENOENT};
      const FakeDevice& device = found->second;
      if (device.open_error != 0) return {nullptr, device.open_error};
      auto medium = std::make_unique<MemoryMedium>(device.bytes);
      if (!device.image) medium->ActAsDevice({512, device.bytes.size(), std::nullopt});
      if (device.read_error != 0) medium->FailReads(0, device.bytes.size() + 1, device.read_error);
      return {std::move(medium), 0};
    };
    // Labels are read from the real files behind the devices that have one,
    // never from this machine's own /dev.
    settings_.volume_label = [this](const std::string& path) {
      const auto found = label_files_.find(path);
      return found == label_files_.end() ? std::string() : ReadVolumeLabel(found->second);
    };
    Write("mountinfo", "");
  }

  // A device holding a copy of an image file, which labels are read from.
  void RealDevice(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    devices_[path] = {bytes};
    label_files_[path] = dir_.WriteFile("label" + std::to_string(label_files_.size()) + ".img", bytes);
  }

  void Write(const fs::path& relative, const std::string& text) {
    const fs::path file = dir_.path() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // A whole disk under sys/block (a real folder) with its sysfs values.
  void Disk(const std::string& name, const std::string& dev, const std::string& removable = "0") {
    Write("sys/block/" + name + "/dev", dev + "\n");
    Write("sys/block/" + name + "/removable", removable + "\n");
  }
  void Partition(const std::string& disk, const std::string& name, const std::string& dev,
                 const std::string& size_units) {
    const std::string base = "sys/block/" + disk + "/" + name + "/";
    Write(base + "partition", "1\n");
    Write(base + "dev", dev + "\n");
    if (!size_units.empty()) Write(base + "size", size_units + "\n");
  }
  DriveList Refresh() {
    DriveList list;
    EXPECT_TRUE(RefreshDriveList(list, settings_, std::nullopt, front_end_));
    return list;
  }

  test::TempDir dir_;
  DriveCatalogueSettings settings_;
  std::map<std::string, FakeDevice> devices_;
  std::map<std::string, std::string> label_files_;
  std::vector<Access> accesses_;
  test::ScriptedFrontEnd front_end_;
};

TEST_F(DriveCatalogueTest, ListsGroupsInOrderWithLinuxTexts) {
  // sda: fixed disk. sda1 is mounted ext4 (listed for being mounted), sda2 an
  // unmounted FAT32 volume with a label, sda3 an unmounted foreign file
  // system (left out), sda10 an NTFS volume without a size file.
  Disk("sda", "8:0");
  Partition("sda", "sda1", "8:1", "204800");
  Partition("sda", "sda2", "8:2", "2097152");
  Partition("sda", "sda3", "8:3", "2048");
  Partition("sda", "sda10", "8:10", "");
  Write("sys/block/sda/queue/rotational", "1\n");  // not a partition
  devices_["/dev/sda"] = {Volume({}, 1 << 20)};
  devices_["/dev/sda1"] = {Volume({})};
  devices_["/dev/sda2"] = {Volume(FatBootSector(true, "DATA"))};
  devices_["/dev/sda3"] = {Volume({})};
  devices_["/dev/sda10"] = {Volume(NtfsBootSector(), 3 * 1024)};
  // sdb: removable stick, FAT16 on its only partition.
  Disk("sdb", "8:16", "1");
  Partition("sdb", "sdb1", "8:17", "15625000");
  devices_["/dev/sdb"] = {Volume({}, 8 * 1024)};
  devices_["/dev/sdb1"] = {Volume(FatBootSector(false, "USBSTICK"))};
  // sdc: a USB hard disk (removable 0, reached through a USB bus), its
  // btrfs partition mounted under an anonymous device number.
  const std::string sdc_dir = "sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/block/sdc";
  Write(sdc_dir + "/removable", "0\n");
  Write(sdc_dir + "/sdc1/partition", "1\n");
  Write(sdc_dir + "/sdc1/dev", "8:33\n");
  Write(sdc_dir + "/sdc1/size", "2048\n");
  fs::create_symlink("../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/block/sdc",
                     dir_.path() / "sys/block/sdc");
  devices_["/dev/sdc1"] = {Volume({})};
  // vdb: a FAT16 file system on the whole device, no partition table.
  Disk("vdb", "252:16");
  Write("sys/block/vdb/size", "4096\n");
  devices_["/dev/vdb"] = {Volume(FatBootSector(false, "NO NAME"))};
  // Left out: a loop device with no file behind it, an optical drive, a
  // RAM disk, device-mapper volumes.
  Disk("loop0", "7:0");
  Disk("sr0", "11:0", "1");
  Disk("ram0", "1:0");
  Disk("dm-0", "253:0");
  for (const char* name : {"/dev/loop0", "/dev/sr0", "/dev/ram0", "/dev/dm-0"})
    devices_[name] = {Volume(FatBootSector(false, "HIDDEN"))};
  // loop1 has a backing file but cannot be opened: it still takes number 0.
  Disk("loop1", "7:1");
  Write("sys/block/loop1/loop/backing_file", "/srv/images/old.img\n");

  Write("mountinfo",
        "22 1 0:21 / /sys rw,relatime shared:7 - sysfs sysfs rw\n"
        "31 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
        "40 31 0:45 /@home /media/my\\040disk rw - btrfs /dev/sdc1 rw,space_cache\n"
        "garbage line without separator\n"
        "41 31 8:3\n");
  devices_["/srv/backup/disk.2024.img"] = {std::vector<std::uint8_t>(3 * 1024 * 1024 + 100), 0, 0, true};
  settings_.image_path = "/srv/backup/disk.2024.img";
  settings_.current_source = "/dev/sdb1";

  const DriveList list = Refresh();

  const std::vector<DriveEntry> expected{
      {"Drives", DriveKind::Header, ""},
      {"Logical Drives", DriveKind::Header, ""},
      {"/dev/sda1 (100.00 MB)", DriveKind::Logical, "/dev/sda1"},
      {"/dev/sda2 DATA (1.00 GB)", DriveKind::Logical, "/dev/sda2"},
      {"/dev/sda10 (3.00 KB)", DriveKind::Logical, "/dev/sda10"},
      {"/dev/vdb (2.00 MB)", DriveKind::Logical, "/dev/vdb"},
      {"Removable Drives", DriveKind::Header, ""},
      {"/dev/sdb1 USBSTICK (7.45 GB)", DriveKind::Removable, "/dev/sdb1"},
      {"/dev/sdc1 (1.00 MB)", DriveKind::Removable, "/dev/sdc1"},
      {"Physical Drives", DriveKind::Header, ""},
      {"Disk 1 /dev/sda (1023.50 KB)", DriveKind::Physical, "/dev/sda"},
      {"Disk 2 /dev/sdb (7.50 KB)", DriveKind::Physical, "/dev/sdb"},
      {"Disk 4 /dev/vdb (63.50 KB)", DriveKind::Physical, "/dev/vdb"},
      {"Drive Images", DriveKind::Header, ""},
      {"* disk (3.00 MB)", DriveKind::Image, "/srv/backup/disk.2024.img"},
  };
  EXPECT_EQ(list.entries, expected);
  EXPECT_EQ(list.removable_header, std::optional<std::size_t>(6));
  EXPECT_EQ(list.selected, 7u);
  EXPECT_FALSE(list.access_denied);
  EXPECT_TRUE(front_end_.statuses.empty());
  EXPECT_TRUE(front_end_.messages.empty());
  for (const Access access : accesses_) EXPECT_EQ(access, Access::Scan);
}

TEST_F(DriveCatalogueTest, ListsOnlyMediaWhoseFirstSectorsRead) {
  // Each partition holds a FAT volume, so only readability decides.
  Disk("sda", "8:0");
  Partition("sda", "sda1", "8:1", "2048");
  Partition("sda", "sda2", "8:2", "2048");
  Partition("sda", "sda3", "8:3", "2048");
  devices_["/dev/sda1"] = {Volume(FatBootSector(false, "READS"))};
  devices_["/dev/sda2"] = {Volume(FatBootSector(false, "BADSECTOR")), 0, EIO};
  devices_["/dev/sda3"] = {{}};  // opens, but holds nothing to read
  // A card reader without a card: the open fails.
  Disk("sdb", "8:16", "1");
  devices_["/dev/sdb"] = {Volume(FatBootSector(false, "CARD")), ENOMEDIUM};

  const DriveList list = Refresh();

  const std::vector<DriveEntry> expected{
      {"Drives", DriveKind::Header, ""},
      {"Logical Drives", DriveKind::Header, ""},
      {"/dev/sda1 READS (1.00 MB)", DriveKind::Logical, "/dev/sda1"},
  };
  EXPECT_EQ(list.entries, expected);
  EXPECT_FALSE(list.removable_header);
  EXPECT_EQ(list.selected, 0u);
  EXPECT_EQ(front_end_.statuses, std::vector<std::string>{"Select a Drive to Scan"});
}

TEST_F(DriveCatalogueTest, AccessDeniedIsMarkedOnlyForFixedDrivesWhenNothingIsListed) {
  struct Case {
    const char* name;
    int fixed_error;
    int removable_error;
    bool image;
    bool marked;
  };
  const Case cases[] = {
      {"fixed drive denied", EACCES, 0, false, true},
      {"fixed drive not permitted", EPERM, 0, false, true},
      {"only a removable drive denied", ENOENT, EACCES, false, false},
      {"fixed drive missing", ENOENT, 0, false, false},
      {"denied but the image is listed", EACCES, 0, true, false},
  };
  Disk("sda", "8:0");
  Partition("sda", "sda1", "8:1", "2048");
  Disk("sdb", "8:16", "1");
  Partition("sdb", "sdb1", "8:17", "2048");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devices_.clear();
    // The whole disks refuse too, as they do for a user without rights.
    for (const char* path : {"/dev/sda", "/dev/sda1"})
      devices_[path] = {Volume(FatBootSector(false, "FIXED")), c.fixed_error};
    for (const char* path : {"/dev/sdb", "/dev/sdb1"})
      devices_[path] = {Volume(FatBootSector(false, "STICK")), c.removable_error == 0 ? ENOENT : c.removable_error};
    settings_.image_path.reset();
    if (c.image) {
      devices_["/home/me/saved.img"] = {std::vector<std::uint8_t>(1024), 0, 0, true};
      settings_.image_path = "/home/me/saved.img";
    }

    const DriveList list = Refresh();

    EXPECT_EQ(list.access_denied, c.marked);
    // Nothing that failed to open is listed, and no empty group shows its header.
    EXPECT_EQ(list.entries.size(), c.image ? 3u : 1u);
    if (c.image) {
      EXPECT_EQ(list.entries[2].text, "* saved (1.00 KB)");
    }
  }
}

TEST_F(DriveCatalogueTest, RefusesWhileALongOperationRunsAndKeepsTheList) {
  const std::pair<Operation, const char*> cases[] = {
      {Operation::Scan, "Drive list cannot be refreshed during a scan."},
      {Operation::OverlapCheck, "Drive list cannot be refreshed during a scan."},
      {Operation::Recovery, "Drive list cannot be refreshed during recovery."},
      {Operation::Imaging, "Drive list cannot be refreshed while imaging a drive."},
      {Operation::Decompression, "Drive list cannot be refreshed while imaging a drive."},
  };
  Disk("sda", "8:0");
  devices_["/dev/sda"] = {Volume({})};
  DriveList list;
  list.entries = {{"Drives", DriveKind::Header, ""}, {"kept", DriveKind::Image, "/x.img"}};
  list.selected = 1;
  const DriveList before = list;
  for (const auto& [operation, text] : cases) {
    SCOPED_TRACE(text);
    front_end_.messages.clear();
    EXPECT_FALSE(RefreshDriveList(list, settings_, operation, front_end_));
    EXPECT_EQ(list.entries, before.entries);
    EXPECT_EQ(list.selected, 1u);
    ASSERT_EQ(front_end_.messages.size(), 1u);
    EXPECT_EQ(front_end_.messages[0].text, text);
    EXPECT_EQ(front_end_.messages[0].caption, "Unable to update");
    EXPECT_EQ(front_end_.messages[0].icon, Icon::Warning);
  }
  EXPECT_TRUE(accesses_.empty());
  EXPECT_TRUE(front_end_.statuses.empty());
}

TEST_F(DriveCatalogueTest, ImageLineIsCutAtTheFirstDotAndSelectedWhenScanned) {
  devices_["/data/my.disk.v2.bin"] = {std::vector<std::uint8_t>(5 * 512 + 300), 0, 0, true};
  settings_.image_path = "/data/my.disk.v2.bin";
  settings_.current_source = "/data/my.disk.v2.bin";
  DriveList list = Refresh();
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[1].text, "Drive Images");
  // Whole 512-byte sectors count.
  EXPECT_EQ(list.entries[2].text, "* my (2.50 KB)");
  EXPECT_EQ(list.selected, 2u);
  EXPECT_TRUE(front_end_.statuses.empty());

  // An image that is gone is left out.
  devices_.clear();
  list = Refresh();
  EXPECT_EQ(list.entries.size(), 1u);
}

TEST_F(DriveCatalogueTest, LabelsComeFromTheFileSystemNtfsIncluded) {
  Disk("sda", "8:0");
  for (const char* name : {"sda1", "sda2", "sda3", "sda4"})
    Partition("sda", name, std::string("8:") + name[3], "32768");
  // NTFS keeps its label (mkntfs -L) in the $Volume record, not the boot sector.
  RealDevice("/dev/sda1", test::ReadGzFixture("ntfs.img.gz"));
  // FAT: the root folder's volume entry is the label the system shows; the
  // boot sector's copy may be stale.
  std::vector<std::uint8_t> fat = test::ReadGzFixture("fat16.img.gz");
  std::memcpy(&fat[0x2B], "STALE      ", 11);
  RealDevice("/dev/sda2", fat);
  // A FAT boot sector alone is no volume libblkid accepts: its label still counts.
  RealDevice("/dev/sda3", Volume(FatBootSector(false, "DAMAGED")));
  // An NTFS volume whose record cannot be found has no label at all.
  RealDevice("/dev/sda4", Volume(NtfsBootSector()));

  const DriveList list = Refresh();
  const std::vector<std::string> expected{"Drives", "Logical Drives", "/dev/sda1 QMNTFS (16.00 MB)",
                                          "/dev/sda2 QMFAT16 (16.00 MB)", "/dev/sda3 DAMAGED (16.00 MB)",
                                          "/dev/sda4 (16.00 MB)"};
  std::vector<std::string> texts;
  for (const DriveEntry& entry : list.entries)
    if (entry.kind != DriveKind::Physical && entry.text != kPhysicalDrivesHeader) texts.push_back(entry.text);
  EXPECT_EQ(texts, expected);
}

TEST(DriveCatalogueVolumeLabel, ReadsImagesAndRefusesWhatIsNoFileOrDevice) {
  test::TempDir dir;
  const struct {
    const char* fixture;
    const char* label;
  } cases[] = {{"ntfs.img.gz", "QMNTFS"}, {"fat12.img.gz", "QMFAT12"}, {"fat32.img.gz", "QMFAT32"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string image = dir.WriteFile(c.fixture, test::ReadGzFixture(c.fixture));
    const auto before = fs::last_write_time(image);
    EXPECT_EQ(ReadVolumeLabel(image), c.label);
    EXPECT_EQ(fs::last_write_time(image), before);  // probed, never written
  }
  // FAT labels are code page 437 bytes: 0x8E is A with diaeresis.
  std::vector<std::uint8_t> fat = test::ReadGzFixture("fat16.img.gz");
  const std::string root_label("QMFAT16    \x08", 12);
  const auto entry = std::search(fat.begin(), fat.end(), root_label.begin(), root_label.end());
  ASSERT_NE(entry, fat.end());
  std::memcpy(&*entry, "\x8EPFEL      ", 11);
  EXPECT_EQ(ReadVolumeLabel(dir.WriteFile("cp437.img", fat)), "\xC3\x84PFEL");
  EXPECT_EQ(ReadVolumeLabel(dir.WriteFile("zeros.img", std::vector<std::uint8_t>(1 << 20))), "");
  EXPECT_EQ(ReadVolumeLabel(dir.File("missing.img").string()), "");
  EXPECT_EQ(ReadVolumeLabel(dir.path().string()), "");  // a folder
  // A FIFO would block an open for reading until a writer came.
  const fs::path fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadVolumeLabel(fifo.string()), "");
}

TEST(DriveCatalogueBootSector, ReadsFatLabelsAndSignatures) {
  auto cp437 = FatBootSector(false, "");
  const char raw[] = {'\x8E', 'P', 'F', 'E', 'L'};  // 0x8E is A with diaeresis
  std::memcpy(&cp437[0x2B], raw, sizeof raw);
  auto no_extended = FatBootSector(false, "OLDDISK");
  no_extended[0x26] = 0;
  auto exfat = NtfsBootSector();
  std::memcpy(&exfat[3], "EXFAT   ", 8);
  auto unsigned_sector = FatBootSector(false, "NOSIG");
  unsigned_sector[511] = 0;
  auto nul_padded = FatBootSector(true, "");
  std::memcpy(&nul_padded[0x47], "AB\0\0\0\0\0\0\0\0\0", 11);
  auto short_buffer = FatBootSector(false, "SHORT");
  short_buffer.resize(100);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> sector;
    bool signature;
    std::string label;
  };
  const Case cases[] = {
      {"FAT16", FatBootSector(false, "USBSTICK"), true, "USBSTICK"},
      {"FAT32", FatBootSector(true, "BIG DATA"), true, "BIG DATA"},
      {"placeholder", FatBootSector(true, "NO NAME"), true, ""},
      {"code page 437", cp437, true, "\xC3\x84PFEL"},
      {"no extended boot signature", no_extended, true, ""},
      {"NUL-padded", nul_padded, true, "AB"},
      {"NTFS", NtfsBootSector(), true, ""},
      {"exFAT", exfat, false, ""},
      {"no 55AA", unsigned_sector, false, ""},
      {"short buffer", short_buffer, false, ""},
      {"zeros", std::vector<std::uint8_t>(512), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HasFatOrNtfsSignature(c.sector), c.signature);
    EXPECT_EQ(FatBootSectorLabel(c.sector), c.label);
  }
}

// The real system: a FAT image attached to a loop device shows up both as a
// logical drive with its label and as a disk, in the library and in the
// command line's listing.
TEST(DriveCatalogueLoopDevice, ListsAnAttachedImage) {
  test::TempDir dir;
  const fs::path image = dir.File("stick.img");
  if (test::ShellLine("truncate -s 4M " + image.string() + " && mkfs.fat -n LOOPTEST " + image.string() +
                     " >/dev/null && echo ok") != "ok")
    GTEST_SKIP() << "mkfs.fat could not make the image";
  const test::LoopDevice loop(image);
  const std::string& device = loop.Path();
  if (device.rfind("/dev/loop", 0) != 0) GTEST_SKIP() << "loop devices cannot be attached here";
  const OpenedMedium probe = OpenFileMedium(device, Access::Scan);
  if (!probe.medium) GTEST_SKIP() << device << " cannot be opened: " << std::strerror(probe.error);

  test::ScriptedFrontEnd front_end;
  DriveCatalogueSettings settings;
  settings.current_source = device;
  DriveList list;
  ASSERT_TRUE(RefreshDriveList(list, settings, std::nullopt, front_end));

  const std::string logical = device + " LOOPTEST (4.00 MB)";
  bool logical_found = false, disk_found = false;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    const DriveEntry& entry = list.entries[i];
    if (entry.path != device) continue;
    if (entry.kind == DriveKind::Logical) {
      logical_found = entry.text == logical;
      EXPECT_EQ(list.selected, i);
    }
    if (entry.kind == DriveKind::Physical) {
      disk_found = entry.text.starts_with("Disk ") &&
                   entry.text.ends_with(" " + device + " (4.00 MB)");
    }
  }
  EXPECT_TRUE(logical_found) << logical;
  EXPECT_TRUE(disk_found);

  const test::CliRun run = test::RunCli(dir, "drives");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("Drives\n")) << run.out;
  EXPECT_NE(run.out.find("\n  " + logical + "\n"), std::string::npos) << run.out;
}

TEST(DriveCatalogueCli, DrivesTakesNoSource) {
  test::TempDir dir;
  const test::CliRun run = test::RunCli(dir, "drives /dev/sda");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("drives takes no SOURCE"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qm
