#include "disk/device_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// A sysfs tree as the kernel lays it out: disks with their partitions
// inside, mapped devices listing what they are built on under "slaves",
// and /sys/dev/block/MAJ:MIN links to every device folder.
//   sda (8:0): sda1 (8:1), sda2 (8:2)      sdb (8:16): sdb1 (8:17)
//   dm-0 (253:0) on sda2                   dm-1 (253:1) on dm-0
class FakeSysfs : public ::testing::Test {
 protected:
  FakeSysfs() {
    Device("8:0", "devices/pci0/block/sda");
    Device("8:1", "devices/pci0/block/sda/sda1");
    Device("8:2", "devices/pci0/block/sda/sda2");
    Device("8:16", "devices/pci0/block/sdb");
    Device("8:17", "devices/pci0/block/sdb/sdb1");
    Device("253:0", "devices/virtual/block/dm-0");
    Device("253:1", "devices/virtual/block/dm-1");
    Slave("devices/virtual/block/dm-0", "../../../../pci0/block/sda/sda2");
    Slave("devices/virtual/block/dm-1", "../../dm-0");
  }

  void Device(const std::string& number, const std::string& folder) {
    fs::create_directories(sys() / folder);
    fs::create_directories(sys() / "dev" / "block");
    fs::create_symlink("../../" + folder, sys() / "dev" / "block" / number);
  }
  void Slave(const std::string& folder, const std::string& link) {
    const fs::path slaves = sys() / folder / "slaves";
    fs::create_directories(slaves);
    fs::create_symlink(link, slaves / fs::path(link).filename());
  }
  fs::path sys() const { return root.path() / "sys"; }

  test::TempDir root;
};

TEST_F(FakeSysfs, SameDevicePartitionParentDiskAndStackedVolumesOverlap) {
  struct Case {
    DeviceNumber target;
    DeviceNumber scanned;
    bool overlap;
  };
  const Case cases[] = {
      {{8, 1}, {8, 1}, true},     // the scanned partition itself
      {{8, 1}, {8, 0}, true},     // a partition of the scanned disk
      {{8, 0}, {8, 1}, true},     // the disk the scanned partition is on
      {{8, 2}, {8, 1}, false},    // a sibling partition
      {{8, 17}, {8, 0}, false},   // another disk
      {{253, 0}, {8, 0}, true},   // LVM volume on the scanned disk
      {{253, 0}, {8, 2}, true},   // ... on the scanned partition
      {{253, 0}, {8, 1}, false},  // ... on a sibling of it
      {{253, 1}, {8, 0}, true},   // encrypted volume on that LVM volume
      {{253, 1}, {8, 16}, false},
      {{9, 9}, {8, 0}, false},    // no such device
      {{8, 0}, {9, 9}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockDevicesOverlap(c.target, c.scanned, sys()), c.overlap)
        << c.target.major << ":" << c.target.minor << " on " << c.scanned.major << ":"
        << c.scanned.minor;
  }
}

TEST_F(FakeSysfs, LoopingSlavesEnd) {
  Slave("devices/virtual/block/dm-0", "../../dm-1");  // dm-0 and dm-1 on each other
  EXPECT_FALSE(BlockDevicesOverlap({253, 1}, {8, 16}, sys()));
  EXPECT_TRUE(BlockDevicesOverlap({253, 1}, {8, 0}, sys()));
}

// Loop devices as sysfs shows them: /sys/block/loopN/loop/backing_file
// holds the path of the file the device reads, followed by a line end.
class FakeLoopSysfs : public FakeSysfs {
 protected:
  FakeLoopSysfs() {
    fs::create_directories(root.File("images"));
    std::ofstream(image) << "image";
    std::ofstream(other) << "other";
    Loop("loop0", "7:0", other.string());
    Loop("loop2", "7:2", (root.path() / "images" / ".." / "images" / "disk.img").string());
    Loop("loop3", "7:3", "");  // no file attached
    Device("259:0", "devices/virtual/block/loop2/loop2p1");
  }
  void Loop(const std::string& name, const std::string& number, const std::string& backing) {
    const std::string folder = "devices/virtual/block/" + name;
    Device(number, folder);
    fs::create_directories(sys() / folder / "loop");
    std::ofstream(sys() / folder / "loop" / "backing_file") << backing << (backing.empty() ? "" : "\n");
    fs::create_directories(sys() / "block");
    fs::create_symlink("../" + folder, sys() / "block" / name);
  }

  const fs::path image = root.File("images/disk.img");
  const fs::path other = root.File("images/other.img");
};

TEST_F(FakeLoopSysfs, TheLoopDevicesOfAFileAreFoundByItsInodeNotItsName) {
  fs::create_hard_link(image, root.File("hard link.img"));
  EXPECT_EQ(LoopDevicesBackedBy(image, sys()), std::vector<std::string>{"/dev/loop2"});
  EXPECT_EQ(LoopDevicesBackedBy(root.File("hard link.img"), sys()), std::vector<std::string>{"/dev/loop2"});
  EXPECT_EQ(LoopDevicesBackedBy(other, sys()), std::vector<std::string>{"/dev/loop0"});
  EXPECT_TRUE(LoopDevicesBackedBy(root.File("missing.img"), sys()).empty());
  EXPECT_TRUE(LoopDevicesBackedBy(image, root.File("no sysfs")).empty());
}

// A loop device (or its partition) as the source reads its file: the file
// is the source too. Needs the right to make device nodes.
TEST_F(FakeLoopSysfs, TheFileOfALoopDeviceSourceIsTheSource) {
  const fs::path loop = root.File("loop2"), partition = root.File("loop2p1"), twin = root.File("twin");
  if (mknod(loop.c_str(), S_IFBLK | 0600, makedev(7, 2)) != 0 ||
      mknod(partition.c_str(), S_IFBLK | 0600, makedev(259, 0)) != 0 ||
      mknod(twin.c_str(), S_IFBLK | 0600, makedev(7, 2)) != 0) {
    GTEST_SKIP() << "cannot make device nodes here";
  }
  EXPECT_TRUE(IsSameSource(image, loop.string(), sys()));
  EXPECT_TRUE(IsSameSource(image, partition.string(), sys()));
  EXPECT_TRUE(IsSameSource(twin, loop.string(), sys()));  // another node of the device
  EXPECT_FALSE(IsSameSource(other, loop.string(), sys()));
  EXPECT_TRUE(IsSameSource(image, image.string(), sys()));
  EXPECT_FALSE(IsSameSource(other, image.string(), sys()));
  EXPECT_FALSE(IsSameSource(root.File("missing"), image.string(), sys()));
}

TEST(DeviceIdentity, MissingTargetUsesNearestExistingFolder) {
  test::TempDir dir;
  auto folder = DeviceHoldingPath(dir.path());
  ASSERT_TRUE(folder);
  EXPECT_EQ(DeviceHoldingPath(dir.path() / "not" / "yet" / "log.txt"), folder);
}

TEST(DeviceIdentity, ImageFileOrMissingDeviceIsNeverTheTarget) {
  test::TempDir dir;
  const fs::path image = dir.path() / "disk.bin";
  std::ofstream(image) << "image";
  EXPECT_FALSE(PathIsOnDevice(dir.path() / "log.txt", image.string()));
  EXPECT_FALSE(PathIsOnDevice(dir.path() / "log.txt", (dir.path() / "missing").string()));
}

// A block device node for `device`: an existing one under /dev, or one
// made in `dir` (needs the right to create device nodes).
std::optional<fs::path> NodeFor(DeviceNumber device, const fs::path& dir) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/dev", error)) {
    struct stat info {};
    if (stat(entry.path().c_str(), &info) == 0 && S_ISBLK(info.st_mode) &&
        major(info.st_rdev) == device.major && minor(info.st_rdev) == device.minor) {
      return entry.path();
    }
  }
  const fs::path node = dir / "node";
  if (mknod(node.c_str(), S_IFBLK | 0600, makedev(device.major, device.minor)) == 0) return node;
  return std::nullopt;
}

TEST(DeviceIdentity, RealFileSystemIsOnItsOwnDevice) {
  test::TempDir dir;
  auto device = DeviceHoldingPath(dir.path());
  ASSERT_TRUE(device);
  if (!fs::exists("/sys/dev/block/" + std::to_string(device->major) + ":" +
                  std::to_string(device->minor))) {
    GTEST_SKIP() << "the temporary folder is not on a block device";
  }
  auto node = NodeFor(*device, dir.path());
  if (!node) GTEST_SKIP() << "no device node for the temporary folder's device";
  EXPECT_TRUE(PathIsOnDevice(dir.path() / "new" / "log.txt", node->string()));
}

constexpr const char* kMountinfo =
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "40 27 0:45 /@home /home rw shared:1 master:2 - btrfs /dev/sda2 rw\n"
    "41 27 8:33 / /home2 rw - ext4 /dev/sdc1 rw\n"
    "42 40 8:49 / /home/my\\040disk rw - vfat /dev/sdd1 rw\n"
    "43 27 0:48 / /mnt rw - tmpfs tmpfs rw\n"
    "44 43 8:65 / /mnt rw - ext4 /dev/sde1 rw\n"
    "truncated line\n";

TEST(DeviceIdentity, MountSourceIsTheDeepestMountHoldingThePath) {
  const std::string mountinfo = kMountinfo;
  struct Case {
    const char* path;
    const char* source;
  };
  const Case cases[] = {
      {"/home/user/log.txt", "/dev/sda2"}, {"/home", "/dev/sda2"},
      {"/home2/log.txt", "/dev/sdc1"},     {"/home/my disk/log.txt", "/dev/sdd1"},
      {"/mnt/log.txt", "/dev/sde1"},       {"/etc/log.txt", "/dev/vda"},
  };
  for (const Case& c : cases) EXPECT_EQ(MountSourceOf(mountinfo, c.path), c.source) << c.path;
  EXPECT_EQ(MountSourceOf("", "/home"), std::nullopt);
}

// Only a mount of the file system's root folder shows the whole volume.
TEST(DeviceIdentity, MountPointOfADeviceIsWhereItsRootFolderIsMounted) {
  const struct {
    DeviceNumber device;
    std::optional<std::string> mount_point;
  } cases[] = {
      {{254, 0}, "/"}, {{8, 33}, "/home2"}, {{8, 49}, "/home/my disk"}, {{0, 45}, std::nullopt}, {{8, 1}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MountPointOf(kMountinfo, c.device), c.mount_point) << c.device.major << ":" << c.device.minor;
  EXPECT_EQ(MountPointOf("", DeviceNumber{8, 33}), std::nullopt);
}

}  // namespace
}  // namespace qm
