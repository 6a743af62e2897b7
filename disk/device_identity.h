#pragma once
// Would a file written at some path land on the medium being scanned? Linux
// paths carry no drive letter, so the answer comes from the block devices:
// the file system holding the path sits on a device (st_dev), and sysfs tells
// whether that device is the scanned one, one of its partitions, its parent
// disk, or a mapped volume (LVM, dm-crypt, md) built on any of these.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct DeviceNumber {
  unsigned major = 0;
  unsigned minor = 0;
  bool operator==(const DeviceNumber&) const = default;
};

// The source last opened for scanning.
struct ScannedSource {
  std::string device_path;  // empty while nothing has been scanned
  // An image file: a write lands on it only through a loop device that
  // serves it and whose file system is mounted.
  bool is_image = false;
};

// True when the file system holding `target` lies on the block device
// `device_path` (or a partition, parent disk or volume built on it). False
// when `device_path` is not a block device or nothing can be resolved.
bool PathIsOnDevice(const std::filesystem::path& target, const std::string& device_path,
                    const std::filesystem::path& sysfs_root = "/sys");

// The device whose file system holds `target`: the target itself or, when it
// does not exist yet, its nearest existing parent folder.
std::optional<DeviceNumber> DeviceHoldingPath(const std::filesystem::path& target);

// The sysfs part of PathIsOnDevice: are the two devices the same, a disk and
// one of its partitions, or is `target_device` a mapped volume built on
// `scanned_device`? Both resolve through <sysfs_root>/dev/block/MAJ:MIN.
bool BlockDevicesOverlap(DeviceNumber target_device, DeviceNumber scanned_device,
                         const std::filesystem::path& sysfs_root = "/sys");

// The mount source ("/dev/sda2") of the mount that holds `absolute_path`,
// from the text of /proc/self/mountinfo. Used for file systems whose st_dev
// is an anonymous number with no block device behind it (btrfs subvolumes).
std::optional<std::string> MountSourceOf(std::string_view mountinfo,
                                         const std::filesystem::path& absolute_path);

// Where the whole file system on `device` is mounted (a mount of its root
// folder), from the text of /proc/self/mountinfo; nothing when it is not.
std::optional<std::string> MountPointOf(std::string_view mountinfo, DeviceNumber device);
// The same for the block device at `device_path`, from this system's table.
std::optional<std::string> MountPointOf(const std::string& device_path);

// The loop devices ("/dev/loop0") that serve `file`: those whose
// <sysfs_root>/block/loopN/loop/backing_file names the same file (device and
// inode, not the path's text).
std::vector<std::string> LoopDevicesBackedBy(const std::filesystem::path& file,
                                             const std::filesystem::path& sysfs_root = "/sys");

// True when `path` is the source itself under another name: the same file
// (a hard link, a symbolic link to it), a device node of the same device, or
// the file that the loop device `source` (or the loop device a partition
// `source` lies on) reads.
bool IsSameSource(const std::filesystem::path& path, const std::string& source,
                  const std::filesystem::path& sysfs_root = "/sys");

// The question "would this write land on the scanned medium?" as callers
// pose it; a test can substitute its own answer.
using SameDeviceCheck =
    std::function<bool(const std::filesystem::path& target, const std::string& device_path)>;

// Asks `on_device` (PathIsOnDevice when empty) about the scanned device or,
// for an image file, about each loop device that serves it; false while
// nothing has been scanned.
bool WritesOntoScannedSource(const std::filesystem::path& target, const ScannedSource& scanned,
                             const SameDeviceCheck& on_device = {});

}  // namespace qm
