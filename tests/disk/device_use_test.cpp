#include "disk/device_use.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "support/shell.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// A sysfs tree as the kernel lays it out: partitions are folders inside
// their disk's folder with a "partition" file, every device folder has a
// "dev" file, mapped devices appear under "holders" of what they are built
// on, and /sys/dev/block/MAJ:MIN links to every device folder.
//   sdb (8:16): sdb1 (8:17) held by dm-0 (253:0, "vg-data"), sdb2 (8:18)
//   sdc (8:32)                loop3 (7:3): loop3p1 (259:0)
class DeviceUseSysfs : public ::testing::Test {
 protected:
  DeviceUseSysfs() {
    Device("8:16", "devices/pci0/block/sdb");
    Device("8:17", "devices/pci0/block/sdb/sdb1");
    Device("8:18", "devices/pci0/block/sdb/sdb2");
    Device("8:32", "devices/pci0/block/sdc");
    Device("7:3", "devices/virtual/block/loop3");
    Device("259:0", "devices/virtual/block/loop3/loop3p1");
    Device("253:0", "devices/virtual/block/dm-0");
    std::ofstream(sys() / "devices/virtual/block/dm-0/dm/name") << "vg-data\n";
    Holder("devices/pci0/block/sdb/sdb1", "../../../../../virtual/block/dm-0");
    // What a real device folder also holds: links elsewhere and plain folders.
    // The link leads to a partition of another disk, which following it
    // would take for one of sdc's.
    fs::create_directories(sys() / "devices/pci0/block/sdc/queue");
    fs::create_directory_symlink("../../../virtual/block/loop3/loop3p1",
                                 sys() / "devices/pci0/block/sdc/bdi");
  }

  void Device(const std::string& number, const std::string& folder) {
    const fs::path dir = sys() / folder;
    fs::create_directories(dir / "holders");
    fs::create_directories(dir / "dm");
    std::ofstream(dir / "dev") << number << "\n";
    if (fs::path(folder).parent_path().filename() != "block") std::ofstream(dir / "partition") << "1\n";
    fs::create_directories(sys() / "dev" / "block");
    fs::create_symlink("../../" + folder, sys() / "dev" / "block" / number);
  }
  void Holder(const std::string& folder, const std::string& link) {
    fs::create_symlink(link, sys() / folder / "holders" / fs::path(link).filename());
  }
  std::optional<std::string> Reason(DeviceNumber device, std::string_view mountinfo,
                                    std::string_view swaps = kNoSwap) const {
    return DeviceInUseReason(device, mountinfo, swaps, sys());
  }
  fs::path sys() const { return root.path() / "sys"; }

  static constexpr std::string_view kNoSwap =
      "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
  static constexpr std::string_view kSystem =
      "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
      "40 27 0:45 /@home /home rw shared:1 - btrfs /dev/vdb2 rw\n";

  test::TempDir root;
};

TEST_F(DeviceUseSysfs, MountsOfTheDeviceItsPartitionsAndVolumesBuiltOnThem) {
  const std::string system(kSystem);
  struct Case {
    const char* what;
    DeviceNumber device;
    std::string mountinfo;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      // sdc's "bdi" link leads to loop3p1, which must not count as sdc's.
      {"a free disk beside a mounted one", {8, 32},
       system + "51 27 259:0 / /mnt/other rw - vfat /dev/loop3p1 rw\n", std::nullopt},
      {"the disk itself", {8, 32}, system + "50 27 8:32 / /mnt/whole rw - vfat /dev/sdc rw\n",
       "/dev/sdc is mounted on /mnt/whole"},
      {"a partition, mount point with a space", {7, 3},
       system + "51 27 259:0 / /mnt/my\\040usb rw,nosuid - vfat /dev/loop3p1 rw\n",
       "/dev/loop3p1 is mounted on /mnt/my usb"},
      // The source text is what the user typed; the number is what counts.
      {"a partition mounted through a by-id link", {8, 16},
       system + "52 27 8:18 / /data rw - ext4 /dev/disk/by-id/usb-x-part2 rw\n",
       "/dev/sdb2 is mounted on /data"},
      {"a volume on a partition", {8, 16},
       system + "53 27 253:0 / /srv rw - ext4 /dev/mapper/vg-data rw\n",
       "/dev/dm-0 is mounted on /srv"},
      // btrfs reports an anonymous number: only the source names the device.
      {"a btrfs volume on a partition", {8, 16},
       system + "54 27 0:52 / /backup rw - btrfs /dev/mapper/vg-data rw\n",
       "/dev/dm-0 is mounted on /backup"},
      {"a sibling partition is not the target", {8, 18},
       system + "55 27 253:0 / /srv rw - ext4 /dev/mapper/vg-data rw\n", std::nullopt},
      {"a device sysfs does not know", {9, 9},
       system + "56 27 9:9 / /mnt rw - ext4 /dev/md9 rw\n", "/dev/block/9:9 is mounted on /mnt"},
      {"an unknown and unmounted device", {9, 9}, system, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A mount wins over the holder sdb1 also has.
    EXPECT_EQ(Reason(c.device, c.mountinfo), c.reason);
  }
}

TEST_F(DeviceUseSysfs, UnmountedHolderSwapAndTheirLimits) {
  EXPECT_EQ(Reason({8, 16}, kSystem), "/dev/sdb1 is in use by dm-0 (vg-data)");
  EXPECT_EQ(Reason({8, 17}, kSystem), "/dev/sdb1 is in use by dm-0 (vg-data)");
  EXPECT_EQ(Reason({253, 0}, kSystem), std::nullopt);  // the volume itself is free

  const std::string swaps = std::string(kNoSwap) +
                            "/dev/loop3p1\t\t\t\tpartition\t1048572\t\t0\t\t-2\n"
                            "/swap\\040file\t\t\t\tfile\t\t1048572\t\t0\t\t-3\n";
  EXPECT_EQ(Reason({7, 3}, kSystem, swaps), "/dev/loop3p1 is used as swap");
  EXPECT_EQ(Reason({8, 32}, kSystem, swaps), std::nullopt);

  // Volumes stacked on each other in a loop still end, with the reason found.
  Device("253:1", "devices/virtual/block/dm-1");
  Holder("devices/virtual/block/dm-0", "../../dm-1");
  Holder("devices/virtual/block/dm-1", "../../dm-0");
  EXPECT_EQ(Reason({8, 16}, std::string(kSystem) + "60 27 253:1 / /x rw - ext4 /dev/dm-1 rw\n"),
            "/dev/dm-1 is mounted on /x");
  EXPECT_EQ(Reason({8, 16}, kSystem), "/dev/sdb1 is in use by dm-0 (vg-data)");
}

TEST(DeviceUse, RegularOrMissingFileIsNeverInUse) {
  test::TempDir dir;
  const std::string image = dir.WriteFile("disk.img", {1, 2, 3});
  EXPECT_EQ(DeviceInUseReason(image), std::nullopt);
  EXPECT_EQ(DeviceInUseReason((dir.path() / "missing").string()), std::nullopt);
}

// A loop device and a mount of it, undone when the test ends however it ends.
struct LoopMount {
  std::string device;
  fs::path mount_point;
  bool mounted = false;
  LoopMount() = default;
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;
  ~LoopMount() {
    if (mounted) test::ShellLine("umount '" + mount_point.string() + "'");
    if (!device.empty()) test::ShellLine("losetup -d " + device);
  }
};

TEST(DeviceUse, MountedLoopDeviceIsInUseUntilUnmounted) {
  if (geteuid() != 0) GTEST_SKIP() << "attaching and mounting a loop device needs root";
  if (!test::ShellLine("command -v losetup")) GTEST_SKIP() << "losetup is not installed";
  test::TempDir dir;
  const fs::path image = dir.path() / "disk.img";
  ASSERT_TRUE(test::ShellLine("truncate -s 4M '" + image.string() + "'"));
  LoopMount loop;
  auto device = test::ShellLine("losetup -f --show '" + image.string() + "'");
  if (!device) GTEST_SKIP() << "no free loop device could be attached";
  loop.device = *device;
  loop.mount_point = dir.path() / "usb stick";
  fs::create_directory(loop.mount_point);
  // FAT is what such a stick carries, but some kernels (containers) lack the
  // vfat driver; the check does not care which file system is mounted.
  const std::pair<const char*, const char*> formats[] = {{"mkfs.fat", "vfat"},
                                                         {"mke2fs -q -F", "ext2"}};
  for (const auto& [make, type] : formats) {
    loop.mounted = test::ShellLine(std::string(make) + " " + loop.device + " >/dev/null && mount -t " +
                         type + " " + loop.device + " '" + loop.mount_point.string() + "'")
                       .has_value();
    if (loop.mounted) break;
  }
  if (!loop.mounted) GTEST_SKIP() << "neither a FAT nor an ext2 file system can be mounted here";

  // Through a link, as /dev/disk/by-id names arrive.
  const fs::path link = dir.path() / "by-id-link";
  fs::create_symlink(loop.device, link);
  EXPECT_EQ(DeviceInUseReason(link.string()),
            loop.device + " is mounted on " + fs::canonical(loop.mount_point).string());

  ASSERT_TRUE(test::ShellLine("umount '" + loop.mount_point.string() + "'"));
  loop.mounted = false;
  EXPECT_EQ(DeviceInUseReason(loop.device), std::nullopt);
}

}  // namespace
}  // namespace qm
