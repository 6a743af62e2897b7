#include "disk/device_use.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "common/text.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// A GPT disk may carry 128 partitions and each could hold a few mapped
// volumes; the cap only stops a broken sysfs tree from running away.
constexpr std::size_t kMaxDevices = 1024;
// Real stacks are a handful deep (partition, md, LVM, dm-crypt, a partition
// table inside a volume); beyond this a holders chain is taken to be a loop.
constexpr int kMaxHolderDepth = 16;

// One device of the stack under consideration.
struct StackedDevice {
  fs::path dir;          // its sysfs folder; empty when sysfs does not know it
  std::string name;      // kernel name: "sdb1", "dm-0"
  std::optional<DeviceNumber> number;
  std::string dm_name;   // a mapped device's name ("vg-data"), else empty
};

std::string ReadTrimmed(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::optional<DeviceNumber> ParseDeviceNumber(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  DeviceNumber number;
  const char* end = text.data() + text.size();
  auto [major_end, major_error] = std::from_chars(text.data(), text.data() + colon, number.major);
  auto [minor_end, minor_error] = std::from_chars(text.data() + colon + 1, end, number.minor);
  if (major_error != std::errc{} || minor_error != std::errc{} ||
      major_end != text.data() + colon || minor_end != end) {
    return std::nullopt;
  }
  return number;
}

std::string NumberText(DeviceNumber number) {
  return std::to_string(number.major) + ":" + std::to_string(number.minor);
}

// The device node's path. Sysfs writes the '/' of nested node names
// (cciss/c0d0) as '!'.
std::string NodePath(const StackedDevice& device) {
  std::string name = device.name;
  std::replace(name.begin(), name.end(), '!', '/');
  return "/dev/" + name;
}

StackedDevice DescribeDevice(const fs::path& dir) {
  StackedDevice device{dir, dir.filename().string(), ParseDeviceNumber(ReadTrimmed(dir / "dev")),
                       ReadTrimmed(dir / "dm" / "name")};
  return device;
}

// Entries of a sysfs folder, sorted so that the reason given is the same
// on every run.
std::vector<fs::directory_entry> SortedEntries(const fs::path& dir) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  for (fs::directory_iterator entry(dir, error), end; !error && entry != end;
       entry.increment(error)) {
    entries.push_back(*entry);
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

// Partitions are real folders inside their disk's folder holding a
// "partition" file; the symlinks beside them (device, subsystem, bdi) lead
// elsewhere in the tree and are not followed.
std::vector<fs::path> PartitionsOf(const fs::path& dir) {
  std::vector<fs::path> partitions;
  for (const fs::directory_entry& entry : SortedEntries(dir)) {
    std::error_code error;
    if (entry.symlink_status(error).type() != fs::file_type::directory) continue;
    if (fs::exists(entry.path() / "partition", error)) partitions.push_back(entry.path());
  }
  return partitions;
}

class DeviceStack {
 public:
  DeviceStack(DeviceNumber device, const fs::path& sysfs_root) {
    std::error_code error;
    const fs::path dir =
        fs::canonical(sysfs_root / "dev" / "block" / NumberText(device), error);
    if (error) {
      // Unknown to sysfs: only the mount table can still say something,
      // through the number, under the name udev gives such a node.
      devices_.push_back({{}, "block/" + NumberText(device), device, {}});
      return;
    }
    StackedDevice start = DescribeDevice(dir);
    start.number = device;  // the number asked about is certain; the file may be unreadable
    devices_.push_back(std::move(start));
    depths_.push_back(0);
    for (std::size_t next = 0; next < devices_.size(); ++next) {
      const fs::path current = devices_[next].dir;
      const int depth = depths_[next];
      for (const fs::path& partition : PartitionsOf(current)) Add(partition, depth);
      if (depth == kMaxHolderDepth) continue;
      for (const fs::directory_entry& holder : SortedEntries(current / "holders")) {
        std::error_code unresolved;
        fs::path holder_dir = fs::canonical(holder.path(), unresolved);
        if (!unresolved) Add(holder_dir, depth + 1);
      }
    }
  }

  const std::vector<StackedDevice>& devices() const { return devices_; }

 private:
  void Add(const fs::path& dir, int depth) {
    if (devices_.size() == kMaxDevices) return;
    if (std::any_of(devices_.begin(), devices_.end(),
                    [&](const StackedDevice& known) { return known.dir == dir; })) {
      return;
    }
    devices_.push_back(DescribeDevice(dir));
    depths_.push_back(depth);
  }

  std::vector<StackedDevice> devices_;
  std::vector<int> depths_;
};

std::vector<std::string> Fields(const std::string& line) {
  std::istringstream fields(line);
  return {std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
}

const StackedDevice* MountedDevice(const std::vector<StackedDevice>& devices,
                                   std::optional<DeviceNumber> number,
                                   const std::string& source) {
  for (const StackedDevice& device : devices) {
    if (number && number->major != 0) {
      if (device.number == number) return &device;
    } else if (source == NodePath(device) ||
               (!device.dm_name.empty() && source == "/dev/mapper/" + device.dm_name)) {
      // Major 0 is an anonymous device (btrfs), whose number names no block
      // device: only the source text tells where the file system lives.
      return &device;
    }
  }
  return nullptr;
}

std::optional<std::string> MountReason(const std::vector<StackedDevice>& devices,
                                       std::string_view mountinfo) {
  std::istringstream lines{std::string(mountinfo)};
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional fields] - type source options
    const std::vector<std::string> field = Fields(line);
    if (field.size() < 5) continue;
    std::size_t separator = 6;
    while (separator < field.size() && field[separator] != "-") ++separator;
    const std::string source =
        separator + 2 < field.size() ? UnescapeMountText(field[separator + 2]) : std::string();
    const StackedDevice* mounted = MountedDevice(devices, ParseDeviceNumber(field[2]), source);
    if (mounted) return NodePath(*mounted) + " is mounted on " + UnescapeMountText(field[4]);
  }
  return std::nullopt;
}

// /proc/swaps names each swap area by the path of its device node, as the
// kernel spells it (/dev/dm-1, never the /dev/mapper link).
std::optional<std::string> SwapReason(const std::vector<StackedDevice>& devices,
                                      std::string_view swaps) {
  std::istringstream lines{std::string(swaps)};
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> field = Fields(line);
    if (field.empty()) continue;
    const std::string area = UnescapeMountText(field[0]);
    for (const StackedDevice& device : devices) {
      if (area == NodePath(device)) return NodePath(device) + " is used as swap";
    }
  }
  return std::nullopt;
}

// A holder that is not mounted still uses the device: an open LUKS mapping,
// an LVM volume group, a running md array.
std::optional<std::string> HolderReason(const std::vector<StackedDevice>& devices) {
  for (const StackedDevice& device : devices) {
    if (device.dir.empty()) continue;
    for (const fs::directory_entry& holder : SortedEntries(device.dir / "holders")) {
      std::string reason = NodePath(device) + " is in use by " + holder.path().filename().string();
      std::error_code error;
      const fs::path holder_dir = fs::canonical(holder.path(), error);
      const std::string dm_name = error ? std::string() : ReadTrimmed(holder_dir / "dm" / "name");
      if (!dm_name.empty()) reason += " (" + dm_name + ")";
      return reason;
    }
  }
  return std::nullopt;
}

std::string ReadProcFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::optional<std::string> DeviceInUseReason(DeviceNumber device, std::string_view mountinfo,
                                             std::string_view swaps,
                                             const fs::path& sysfs_root) {
  const DeviceStack stack(device, sysfs_root);
  if (auto reason = MountReason(stack.devices(), mountinfo)) return reason;
  if (auto reason = SwapReason(stack.devices(), swaps)) return reason;
  return HolderReason(stack.devices());
}

std::optional<std::string> DeviceInUseReason(const std::string& device_path) {
  struct stat info {};
  if (stat(device_path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return std::nullopt;
  return DeviceInUseReason(DeviceNumber{major(info.st_rdev), minor(info.st_rdev)},
                           ReadProcFile("/proc/self/mountinfo"), ReadProcFile("/proc/swaps"),
                           "/sys");
}

}  // namespace qm
