#pragma once
// Shell commands for tests that make their fixtures with system tools
// (sfdisk, mkfs, losetup), and a loop device and mounts that are undone
// whatever way the test ends.
#include <sys/mount.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace qm::test {

// Everything the command printed on its standard output.
inline std::string ShellOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The command's first output line, without its line end; nothing when the
// command fails. Its error output is thrown away.
inline std::optional<std::string> ShellLine(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  char buffer[512] = {};
  std::string out = fgets(buffer, sizeof buffer, pipe) ? buffer : "";
  if (pclose(pipe) != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A sparse image of `sectors` 512-byte sectors named `name` in `dir`,
// partitioned by sfdisk from `script` (its lines joined by "\\n"); its
// path, or empty when sfdisk failed.
inline std::string SfdiskImage(const std::filesystem::path& dir, const std::string& name, std::uint64_t sectors,
                               const std::string& script) {
  const std::string path = (dir / name).string();
  const std::string command = "truncate -s " + std::to_string(sectors * 512) + " " + path + " && printf '" + script +
                              "' | PATH=$PATH:/usr/sbin:/sbin sfdisk -q " + path + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? path : std::string();
}

// A loop device over a file (root only); Path() is empty when none could be
// attached.
class LoopDevice {
 public:
  explicit LoopDevice(const std::filesystem::path& file)
      : path_(ShellLine("losetup -f --show '" + file.string() + "'").value_or("")) {}
  ~LoopDevice() {
    if (!path_.empty()) ShellLine("losetup -d " + path_);
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A read-only mount of `device` of file-system type `type` on the folder
// `at` (made here), unmounted whatever way the test ends. Mounted() is false
// when the system refused it (no rights, no such file system in the kernel).
class ReadOnlyMount {
 public:
  ReadOnlyMount(const std::string& device, const std::filesystem::path& at, const char* type) : at_(at) {
    std::error_code error;
    std::filesystem::create_directories(at, error);
    mounted_ = !device.empty() && mount(device.c_str(), at.c_str(), type, MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyMount() {
    if (mounted_) umount(at_.c_str());
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

// An ntfs-3g (FUSE) mount of `device` on the folder `at` (made here),
// unmounted whatever way the test ends. Mounted() is false when ntfs-3g is
// missing or refused (no root, no /dev/fuse).
class NtfsMount {
 public:
  NtfsMount(const std::string& device, const std::filesystem::path& at) : at_(at) {
    std::error_code error;
    std::filesystem::create_directories(at, error);
    mounted_ = !device.empty() && ShellLine("ntfs-3g '" + device + "' '" + at.string() + "'").has_value();
  }
  ~NtfsMount() {
    if (mounted_) ShellLine("umount '" + at_.string() + "'");
  }
  NtfsMount(const NtfsMount&) = delete;
  NtfsMount& operator=(const NtfsMount&) = delete;

  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace qm::test
