#include "session/state_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

std::string HomeFromPasswd() {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir) {
    return {};
  }
  return found->pw_dir;
}

// Relative values of the XDG variables are to be ignored.
// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder.
std::optional<fs::path> XdgHome(const char* variable, const fs::path& default_below_home) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return fs::path(value);
  const char* home_variable = std::getenv("HOME");
  std::string home = home_variable && home_variable[0] == '/' ? home_variable : HomeFromPasswd();
  if (home.empty()) return std::nullopt;
  return fs::path(home) / default_below_home;
}

// Missing folders on the way are made private too; existing ones are left
// as they are, the final check decides.
void CreateDirectories(const fs::path& dir) {
  fs::path prefix;
  for (const fs::path& component : dir) {
    prefix /= component;
    mkdir(prefix.c_str(), kPrivateDirMode);
  }
}

// The final component must be a real directory of ours; opening it with
// O_NOFOLLOW and checking the open descriptor leaves no window in which it
// could be swapped for a link.
bool MakePrivate(const fs::path& dir) {
  UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  if ((info.st_mode & 07777) != kPrivateDirMode && fchmod(fd.Get(), kPrivateDirMode) != 0) {
    return false;
  }
  return true;
}

std::optional<fs::path> PrivateDirBelow(const std::optional<fs::path>& base) {
  if (!base) return std::nullopt;
  const fs::path dir = *base / "quillmend";
  CreateDirectories(dir);
  if (!MakePrivate(dir)) return std::nullopt;
  return dir;
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// O_NONBLOCK keeps a planted FIFO from blocking the open; anything but a
// regular file is refused before it is truncated or read.
UniqueFd OpenPrivateFile(const fs::path& dir, std::string_view name, int access) {
  if (!IsPlainName(name)) return {};
  const fs::path path = dir / fs::path(std::string(name));
  UniqueFd fd(open(path.c_str(), access | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kPrivateFileMode));
  struct stat info {};
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  const int flags = fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
  return fd;
}

}  // namespace

std::optional<fs::path> PrivateStateDir() {
  return PrivateDirBelow(XdgHome("XDG_STATE_HOME", fs::path(".local") / "state"));
}

std::optional<fs::path> PrivateConfigDir() {
  return PrivateDirBelow(XdgHome("XDG_CONFIG_HOME", ".config"));
}

UniqueFd OpenPrivateFileForWriting(const fs::path& dir, std::string_view name) {
  UniqueFd fd = OpenPrivateFile(dir, name, O_WRONLY | O_CREAT);
  if (fd.Valid() && ftruncate(fd.Get(), 0) != 0) return {};
  return fd;
}

UniqueFd OpenPrivateFileForReading(const fs::path& dir, std::string_view name) {
  return OpenPrivateFile(dir, name, O_RDONLY);
}

std::optional<std::string> ReadPrivateFile(const fs::path& dir, std::string_view name,
                                           std::size_t max_bytes) {
  const UniqueFd fd = OpenPrivateFileForReading(dir, name);
  struct stat info {};
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return std::nullopt;
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  const std::int64_t got = ReadUpTo(fd.Get(), text.data(), text.size());
  if (got < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  return text;
}

bool WritePrivateFile(const fs::path& dir, std::string_view name, std::string_view data) {
  UniqueFd fd = OpenPrivateFileForWriting(dir, name);
  return fd.Valid() && WriteAll(fd.Get(), data) && fd.Close();
}

}  // namespace qm
