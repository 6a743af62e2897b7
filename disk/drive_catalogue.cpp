#include "disk/drive_catalogue.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <set>
#include <string_view>

#include "common/checked_math.h"
#include "common/le_reader.h"
#include "common/text.h"
#include "disk/boot_sector_kind.h"
#include "disk/sector_source.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kProbeSectorSize = 512;
// Sectors read before a drive is listed: fixed drives answer a longer read,
// slow removable media get a shorter one.
constexpr std::uint32_t kLogicalProbeSectors = 64;
constexpr std::uint32_t kRemovableProbeSectors = 16;
// sysfs and the mount table are read as untrusted text; these caps keep a
// strange or hostile tree from costing much.
constexpr std::size_t kMaxSysfsValueBytes = 4096;
constexpr std::size_t kMaxMountinfoBytes = 8 << 20;
constexpr std::size_t kMaxFolderEntries = 4096;

std::string ReadCapped(const fs::path& file, std::size_t limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text(limit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(limit));
  text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return text;
}

std::string SysfsValue(const fs::path& file) {
  std::string text = ReadCapped(file, kMaxSysfsValueBytes);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0'))
    text.pop_back();
  return text;
}

std::optional<std::uint64_t> ParseCount(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Orders names the way people count: sda2 before sda10, nvme0n1 before nvme1n1.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = a[i] >= '0' && a[i] <= '9', db = b[j] >= '0' && b[j] <= '9';
    if (da && db) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9') ++ei;
      while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9') ++ej;
      std::string_view na(a.data() + i, ei - i), nb(b.data() + j, ej - j);
      while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

std::vector<std::string> SortedFolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (names.size() == kMaxFolderEntries) break;
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whole disks worth offering: SCSI/SATA/USB, IDE, virtio and Xen disks,
// NVMe namespaces, SD/MMC cards (not their boot or RPMB areas) and loop
// devices that have a file behind them. RAM disks, optical drives, device
// mapper and md volumes are left out.
bool IsScannableDisk(const std::string& name, const fs::path& disk_dir) {
  if (StartsWith(name, "loop")) return !SysfsValue(disk_dir / "loop" / "backing_file").empty();
  if (StartsWith(name, "nvme")) return name.find('n', 4) != std::string::npos;
  if (StartsWith(name, "mmcblk"))
    return name.find("boot") == std::string::npos && name.find("rpmb") == std::string::npos;
  for (const char* prefix : {"sd", "hd", "vd", "xvd"}) {
    const std::string_view rest = std::string_view(name).substr(std::strlen(prefix));
    if (StartsWith(name, prefix) && !rest.empty() && !AllDigits(rest)) return true;
  }
  return false;
}

// A disk counts as removable when the kernel says so or when it hangs off a
// USB bus (USB hard disks report removable 0).
bool IsRemovableDisk(const fs::path& disk_dir) {
  if (SysfsValue(disk_dir / "removable") == "1") return true;
  std::error_code error;
  const fs::path real = fs::canonical(disk_dir, error);
  if (error) return false;
  for (const fs::path& part : real) {
    if (StartsWith(part.string(), "usb")) return true;
  }
  return false;
}

// sysfs writes the '/' of nested device names (cciss/c0d0) as '!'.
std::string DevicePath(const fs::path& dev_root, std::string name) {
  std::replace(name.begin(), name.end(), '!', '/');
  return (dev_root / name).string();
}

// The devices the mount table names: "MAJ:MIN" numbers and mount sources.
struct MountedDevices {
  std::set<std::string> numbers;
  std::set<std::string> sources;

  bool Holds(const std::string& number, const std::string& device_path) const {
    return (!number.empty() && numbers.contains(number)) || sources.contains(device_path);
  }
};

MountedDevices ReadMountedDevices(const fs::path& mountinfo) {
  MountedDevices mounted;
  const std::string text = ReadCapped(mountinfo, kMaxMountinfoBytes);
  std::size_t line_start = 0;
  while (line_start < text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string::npos) line_end = text.size();
    std::vector<std::string_view> fields;
    const std::string_view line(text.data() + line_start, line_end - line_start);
    for (std::size_t pos = 0; pos < line.size();) {
      const std::size_t space = std::min(line.find(' ', pos), line.size());
      if (space > pos) fields.push_back(line.substr(pos, space - pos));
      pos = space + 1;
    }
    // id parent MAJ:MIN root mount-point options [optional...] - type source options
    const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (fields.size() >= 3 && separator != fields.end() && fields.end() - separator >= 3) {
      mounted.numbers.emplace(fields[2]);
      mounted.sources.insert(UnescapeMountText(*(separator + 2)));
    }
    line_start = line_end + 1;
  }
  return mounted;
}

bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }

// FAT keeps its labels in the OEM code page, byte for byte.
std::string FromCp437(std::string_view raw) {
  std::string text;
  for (const char c : raw) AppendUtf8(text, Cp437ToUnicode(static_cast<unsigned char>(c)));
  return text;
}

// A partition or whole-device file system: the text of its line, or nothing
// when it is not listed.
std::optional<std::string> ProbeVolume(const DriveCatalogueSettings& settings,
                                       const MountedDevices& mounted, const fs::path& sysfs_dir,
                                       const std::string& device_path, bool removable,
                                       bool& access_denied) {
  OpenedMedium opened = settings.opener(device_path, Access::Scan);
  if (!opened.medium) {
    if (!removable && IsPermissionError(opened.error)) access_denied = true;
    return std::nullopt;
  }
  std::vector<std::uint8_t> probe(
      std::size_t{removable ? kRemovableProbeSectors : kLogicalProbeSectors} * kProbeSectorSize);
  const IoResult read = opened.medium->ReadAt(0, probe);
  if (read.bytes == 0) return std::nullopt;
  const std::span<const std::uint8_t> first =
      std::span<const std::uint8_t>(probe).first(std::min<std::size_t>(read.bytes, kProbeSectorSize));
  if (!mounted.Holds(SysfsValue(sysfs_dir / "dev"), device_path) && !HasFatOrNtfsSignature(first))
    return std::nullopt;

  std::string text = device_path;
  std::string label = settings.volume_label ? settings.volume_label(device_path) : std::string();
  if (label.empty()) label = FatBootSectorLabel(first);
  if (!label.empty()) text += " " + label;
  // sysfs counts in 512-byte units whatever the device's sector size.
  const std::optional<std::uint64_t> units = ParseCount(SysfsValue(sysfs_dir / "size"));
  std::optional<std::uint64_t> size = units ? CheckedMul(*units, 512) : std::nullopt;
  if (!size) size = opened.medium->SizeBytes();
  if (size) text += " (" + FormatSize(static_cast<double>(*size)) + ")";
  return text;
}

struct Disk {
  std::string name;
  fs::path dir;
  bool removable = false;
};

const char* RefusalText(Operation running) {
  switch (running) {
    case Operation::Recovery:
      return "Drive list cannot be refreshed during recovery.";
    case Operation::Imaging:
    case Operation::Decompression:
      return "Drive list cannot be refreshed while imaging a drive.";
    case Operation::Scan:
    case Operation::OverlapCheck:
      break;
  }
  return "Drive list cannot be refreshed during a scan.";
}

}  // namespace

std::string ReadVolumeLabel(const std::string& path) {
  // Looked at before opening: opening a tape or a FIFO is not harmless.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0 || !(S_ISREG(before.st_mode) || S_ISBLK(before.st_mode))) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string label;
  struct stat opened {};
  blkid_probe probe = nullptr;
  // The same file that was looked at, not one swapped in meanwhile.
  if (::fstat(fd, &opened) == 0 && opened.st_dev == before.st_dev && opened.st_ino == before.st_ino)
    probe = blkid_new_probe();
  if (probe != nullptr && blkid_probe_set_device(probe, fd, 0, 0) == 0) {
    blkid_probe_enable_partitions(probe, 0);
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
    const char* value = nullptr;
    std::size_t length = 0;
    const char* type = nullptr;
    // Safe probing: a medium carrying two file systems' signatures names neither.
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "LABEL", &value, &length) == 0 &&
        value != nullptr) {
      // What the medium holds is shown in a line of text: no control characters.
      for (const char c : std::string_view(value, strnlen(value, length)))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) label += c;
      // NTFS labels come as UTF-8 already; FAT ones as the bytes on the disk.
      if (blkid_probe_lookup_value(probe, "TYPE", &type, nullptr) == 0 && type != nullptr &&
          std::string_view(type) == "vfat")
        label = FromCp437(label);
    }
  }
  if (probe != nullptr) blkid_free_probe(probe);
  ::close(fd);
  return label;
}

std::string FatBootSectorLabel(std::span<const std::uint8_t> boot_sector) {
  if (!HasFatOrNtfsSignature(boot_sector)) return {};
  if (NamedFileSystem(boot_sector) == FileSystemKind::Ntfs) return {};
  LeReader reader(boot_sector);
  // FAT32 has no 16-bit FAT size; its extended fields sit further on.
  const bool fat32 = reader.U16(0x16) == 0;
  const std::size_t signature_at = fat32 ? 0x42 : 0x26;
  const std::size_t label_at = fat32 ? 0x47 : 0x2B;
  if (boot_sector.size() < label_at + 11 || reader.U8(signature_at) != 0x29) return {};
  std::string raw(reinterpret_cast<const char*>(boot_sector.data() + label_at), 11);
  raw = std::string(UpToNul(raw));
  while (!raw.empty() && raw.back() == ' ') raw.pop_back();
  if (raw == "NO NAME") return {};
  return FromCp437(raw);
}

bool RefreshDriveList(DriveList& list, const DriveCatalogueSettings& settings,
                      std::optional<Operation> running, FrontEnd& front_end) {
  if (running) {
    front_end.ShowMessage(Message{RefusalText(*running), "Unable to update", Icon::Warning});
    return false;
  }
  list = DriveList{};
  list.entries.push_back(DriveEntry{kDrivesHeader, DriveKind::Header, {}});

  std::vector<Disk> disks;
  const fs::path block = settings.paths.sysfs_root / "block";
  for (std::string& name : SortedFolderNames(block)) {
    fs::path dir = block / name;
    if (!IsScannableDisk(name, dir)) continue;
    const bool removable = IsRemovableDisk(dir);
    disks.push_back(Disk{std::move(name), std::move(dir), removable});
  }
  const MountedDevices mounted = ReadMountedDevices(settings.paths.mountinfo);

  // Partitions of a disk, or the disk itself when it holds a file system
  // without a partition table.
  bool access_denied = false;
  auto list_volumes = [&](bool removable, DriveKind kind, const char* header) {
    bool header_shown = false;
    for (const Disk& disk : disks) {
      if (disk.removable != removable) continue;
      std::vector<std::pair<std::string, fs::path>> volumes;
      for (const std::string& child : SortedFolderNames(disk.dir)) {
        std::error_code error;
        if (fs::exists(disk.dir / child / "partition", error)) volumes.emplace_back(child, disk.dir / child);
      }
      if (volumes.empty()) volumes.emplace_back(disk.name, disk.dir);
      for (const auto& [name, dir] : volumes) {
        const std::string device_path = DevicePath(settings.paths.dev_root, name);
        auto text = ProbeVolume(settings, mounted, dir, device_path, removable, access_denied);
        if (!text) continue;
        if (!header_shown) {
          header_shown = true;
          if (removable) list.removable_header = list.entries.size();
          list.entries.push_back(DriveEntry{header, DriveKind::Header, {}});
        }
        list.entries.push_back(DriveEntry{std::move(*text), kind, device_path});
      }
    }
  };
  list_volumes(false, DriveKind::Logical, kLogicalDrivesHeader);
  list_volumes(true, DriveKind::Removable, kRemovableDrivesHeader);

  // Disks keep their number in the listing order whether or not they open,
  // so "Disk 2" names the same device for every user.
  bool physical_header = false;
  std::uint32_t bytes_per_sector = SectorSource::kDefaultSectorSize;
  for (std::size_t number = 0; number < disks.size(); ++number) {
    const std::string device_path = DevicePath(settings.paths.dev_root, disks[number].name);
    OpenedMedium opened = settings.opener(device_path, Access::Scan);
    if (!opened.medium) continue;
    const Medium& medium = *opened.medium;
    const std::optional<std::uint32_t> sector_size = medium.LogicalSectorSize();
    const std::uint64_t last =
        DeviceLastSector(sector_size, medium.PartitionLength(), medium.GeometrySectors());
    // A disk whose sector size cannot be asked keeps the previous disk's.
    if (last > 0 && sector_size && *sector_size > 0) bytes_per_sector = *sector_size;
    const double size = static_cast<double>(last) * bytes_per_sector;
    if (!physical_header) {
      physical_header = true;
      list.entries.push_back(DriveEntry{kPhysicalDrivesHeader, DriveKind::Header, {}});
    }
    list.entries.push_back(DriveEntry{"Disk " + std::to_string(number) + " " + device_path + " (" +
                                          FormatSize(size) + ")",
                                      DriveKind::Physical, device_path});
  }

  if (settings.image_path && !settings.image_path->empty()) {
    OpenedMedium opened = settings.opener(*settings.image_path, Access::Scan);
    const std::optional<std::uint64_t> length = opened.medium ? opened.medium->SizeBytes() : std::nullopt;
    if (length) {
      std::string text = "* " + fs::path(*settings.image_path).filename().string();
      text = text.substr(0, text.find('.'));
      const std::uint64_t sectors = *length / kProbeSectorSize;
      text += " (" + FormatSize(static_cast<double>(sectors) * kProbeSectorSize) + ")";
      list.entries.push_back(DriveEntry{kDriveImagesHeader, DriveKind::Header, {}});
      list.entries.push_back(DriveEntry{std::move(text), DriveKind::Image, *settings.image_path});
    }
  }

  list.access_denied = access_denied && list.entries.size() == 1;
  if (!settings.current_source.empty()) {
    for (std::size_t i = 1; i < list.entries.size(); ++i) {
      if (list.entries[i].kind != DriveKind::Header && list.entries[i].path == settings.current_source) {
        list.selected = i;
        break;
      }
    }
  }
  if (list.selected == 0) front_end.SetStatus(kSelectDriveStatus);
  return true;
}

}  // namespace qm
