#pragma once
// Shell commands for tests that make their fixtures with system tools
// (sfdisk, mkfs, losetup), and a loop device that is detached whatever way
// the test ends.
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

}  // namespace qm::test
