#include "common/text.h"
#include "disk/device_identity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Mapped volumes stack (LUKS on LVM on md on partitions); a few dozen
// devices cover every real layout, and the cap keeps a looping sysfs tree
// from running away.
constexpr std::size_t kMaxStackedDevices = 64;

struct ExistingPath {
  fs::path path;
  DeviceNumber device;
};

// The target or, when it does not exist yet, its nearest existing parent.
std::optional<ExistingPath> NearestExisting(const fs::path& target) {
  std::error_code error;
  fs::path probe = fs::absolute(target, error);
  if (error) return std::nullopt;
  for (;;) {
    struct stat info {};
    if (stat(probe.c_str(), &info) == 0) {
      return ExistingPath{probe, DeviceNumber{major(info.st_dev), minor(info.st_dev)}};
    }
    fs::path parent = probe.parent_path();
    if (parent == probe) return std::nullopt;
    probe = std::move(parent);
  }
}

std::optional<DeviceNumber> BlockDeviceNumber(const std::string& device_path) {
  struct stat info {};
  if (stat(device_path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return std::nullopt;
  return DeviceNumber{major(info.st_rdev), minor(info.st_rdev)};
}

std::optional<fs::path> SysfsDeviceDir(DeviceNumber device, const fs::path& sysfs_root) {
  std::error_code error;
  fs::path link = sysfs_root / "dev" / "block" /
                  (std::to_string(device.major) + ":" + std::to_string(device.minor));
  fs::path dir = fs::canonical(link, error);
  if (error) return std::nullopt;
  return dir;
}

// `device` itself plus every device it is built on: the entries of its
// "slaves" folder (and of its disk's, for a partition of a mapped device),
// followed down the stack.
std::vector<fs::path> DeviceAndBacking(const fs::path& device) {
  std::vector<fs::path> found{device};
  for (std::size_t next = 0; next < found.size(); ++next) {
    const fs::path current = found[next];
    for (const fs::path& holder : {current, current.parent_path()}) {
      std::error_code error;
      for (fs::directory_iterator entry(holder / "slaves", error), end; !error && entry != end;
           entry.increment(error)) {
        std::error_code unresolved;
        fs::path slave = fs::canonical(entry->path(), unresolved);
        if (unresolved || std::find(found.begin(), found.end(), slave) != found.end()) continue;
        if (found.size() == kMaxStackedDevices) return found;
        found.push_back(std::move(slave));
      }
    }
  }
  return found;
}

// A partition's sysfs folder sits inside its disk's folder.
bool SameOrPartitionOf(const fs::path& a, const fs::path& b) {
  return a == b || a.parent_path() == b || b.parent_path() == a;
}

bool MountPointHolds(const std::string& mount_point, const std::string& path) {
  if (mount_point.empty() || path.compare(0, mount_point.size(), mount_point) != 0) return false;
  return path.size() == mount_point.size() || mount_point.back() == '/' ||
         path[mount_point.size()] == '/';
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the loop device whose sysfs folder is `device` reads `file`.
bool LoopReads(const fs::path& device, const struct stat& file) {
  std::string backing = ReadWholeFile(device / "loop" / "backing_file");
  while (!backing.empty() && backing.back() == '\n') backing.pop_back();
  struct stat info {};
  return !backing.empty() && stat(backing.c_str(), &info) == 0 && SameInode(info, file);
}

}  // namespace

std::optional<DeviceNumber> DeviceHoldingPath(const fs::path& target) {
  auto existing = NearestExisting(target);
  if (!existing) return std::nullopt;
  return existing->device;
}

bool BlockDevicesOverlap(DeviceNumber target_device, DeviceNumber scanned_device,
                         const fs::path& sysfs_root) {
  auto target_dir = SysfsDeviceDir(target_device, sysfs_root);
  auto scanned_dir = SysfsDeviceDir(scanned_device, sysfs_root);
  if (!target_dir || !scanned_dir) return false;
  for (const fs::path& device : DeviceAndBacking(*target_dir)) {
    if (SameOrPartitionOf(device, *scanned_dir)) return true;
  }
  return false;
}

std::optional<std::string> MountSourceOf(std::string_view mountinfo,
                                         const fs::path& absolute_path) {
  const std::string path = absolute_path.lexically_normal().string();
  std::optional<std::string> source;
  std::size_t best_length = 0;
  std::istringstream lines{std::string(mountinfo)};
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional fields] - type source options
    std::istringstream fields(line);
    std::vector<std::string> field{std::istream_iterator<std::string>(fields),
                                   std::istream_iterator<std::string>()};
    if (field.size() < 5) continue;
    std::size_t separator = 6;
    while (separator < field.size() && field[separator] != "-") ++separator;
    if (separator + 2 >= field.size()) continue;
    const std::string mount_point = UnescapeMountText(field[4]);
    // A later mount on the same point covers the earlier one, hence >=.
    if (!MountPointHolds(mount_point, path) || mount_point.size() < best_length) continue;
    best_length = mount_point.size();
    source = UnescapeMountText(field[separator + 2]);
  }
  return source;
}

std::optional<std::string> MountPointOf(std::string_view mountinfo, DeviceNumber device) {
  const std::string number = std::to_string(device.major) + ":" + std::to_string(device.minor);
  std::istringstream lines{std::string(mountinfo)};
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point ...
    std::istringstream fields(line);
    std::string id, parent, major_minor, root, mount_point;
    if (!(fields >> id >> parent >> major_minor >> root >> mount_point)) continue;
    if (major_minor == number && root == "/") return UnescapeMountText(mount_point);
  }
  return std::nullopt;
}

std::optional<std::string> MountPointOf(const std::string& device_path) {
  const std::optional<DeviceNumber> device = BlockDeviceNumber(device_path);
  if (!device) return std::nullopt;
  return MountPointOf(ReadWholeFile("/proc/self/mountinfo"), *device);
}

bool PathIsOnDevice(const fs::path& target, const std::string& device_path,
                    const fs::path& sysfs_root) {
  auto scanned = BlockDeviceNumber(device_path);
  auto existing = NearestExisting(target);
  if (!scanned || !existing) return false;
  if (BlockDevicesOverlap(existing->device, *scanned, sysfs_root)) return true;
  // Major 0 is an anonymous device (btrfs subvolume, tmpfs, overlay): ask
  // the mount table which device, if any, the file system came from.
  if (existing->device.major != 0) return false;
  std::error_code error;
  fs::path resolved = fs::canonical(existing->path, error);
  if (error) return false;
  auto source = MountSourceOf(ReadWholeFile("/proc/self/mountinfo"), resolved);
  if (!source) return false;
  auto source_device = BlockDeviceNumber(*source);
  return source_device && BlockDevicesOverlap(*source_device, *scanned, sysfs_root);
}

std::vector<std::string> LoopDevicesBackedBy(const fs::path& file, const fs::path& sysfs_root) {
  std::vector<std::string> devices;
  struct stat image {};
  if (stat(file.c_str(), &image) != 0) return devices;
  std::error_code error;
  for (fs::directory_iterator entry(sysfs_root / "block", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.starts_with("loop") && LoopReads(entry->path(), image)) devices.push_back("/dev/" + name);
  }
  return devices;
}

bool IsSameSource(const fs::path& path, const std::string& source, const fs::path& sysfs_root) {
  struct stat target {}, origin {};
  if (stat(path.c_str(), &target) != 0 || stat(source.c_str(), &origin) != 0) return false;
  if (SameInode(target, origin)) return true;
  const bool both_devices = (S_ISBLK(target.st_mode) && S_ISBLK(origin.st_mode)) ||
                            (S_ISCHR(target.st_mode) && S_ISCHR(origin.st_mode));
  if (both_devices) return target.st_rdev == origin.st_rdev;
  if (!S_ISBLK(origin.st_mode)) return false;
  const auto dir = SysfsDeviceDir({major(origin.st_rdev), minor(origin.st_rdev)}, sysfs_root);
  // A partition of a loop device sits in the loop device's folder.
  return dir && (LoopReads(*dir, target) || LoopReads(dir->parent_path(), target));
}

bool WritesOntoScannedSource(const fs::path& target, const ScannedSource& scanned,
                             const SameDeviceCheck& on_device) {
  if (scanned.device_path.empty()) return false;
  const auto lies_on = [&](const std::string& device) {
    return on_device ? on_device(target, device) : PathIsOnDevice(target, device);
  };
  if (!scanned.is_image) return lies_on(scanned.device_path);
  // A mounted file system of a loop device that reads the image writes
  // into the image itself.
  const std::vector<std::string> loops = LoopDevicesBackedBy(scanned.device_path);
  return std::any_of(loops.begin(), loops.end(), lies_on);
}

}  // namespace qm
