#include "preview/media_temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace qm {
namespace {

constexpr std::string_view kPrefix = "media-";
constexpr std::size_t kMaxExtension = 8;

// ".avi" stays ".avi"; a name's odd characters never reach the file system.
std::string SafeExtension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  std::string safe;
  for (const char c : extension) {
    if (safe.size() == kMaxExtension) break;
    if (c >= 'A' && c <= 'Z')
      safe += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      safe += c;
  }
  return safe.empty() ? safe : "." + safe;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name in `dir` still names the file open as `fd`.
bool NameHoldsFile(int dir_fd, const char* name, int fd) {
  struct stat by_name {}, by_fd {};
  return fstatat(dir_fd, name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &by_fd) == 0 &&
         SameFile(by_name, by_fd);
}

}  // namespace

std::optional<MediaTempFile> MediaTempFile::Create(const std::filesystem::path& dir, std::string_view extension,
                                                   std::span<const std::uint8_t> data) {
  const std::string suffix = SafeExtension(extension);
  // Another program's clean-up may open and delete a new file before it is
  // locked here: then the name no longer holds it, and a fresh one is made.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string name = (dir / (std::string(kPrefix) + "XXXXXX")).string() + suffix;
    UniqueFd fd(mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
    if (!fd.Valid()) return std::nullopt;
    MediaTempFile file(name, std::move(fd));
    if (flock(file.fd_.Get(), LOCK_EX | LOCK_NB) != 0 || !NameHoldsFile(AT_FDCWD, name.c_str(), file.fd_.Get())) {
      file.path_.clear();  // the name is the clean-up's to delete, or already someone else's
      continue;
    }
    // mkostemps makes the file with mode 0600.
    if (!WriteAll(file.fd_.Get(), std::string_view(reinterpret_cast<const char*>(data.data()), data.size())))
      return std::nullopt;
    return file;
  }
  return std::nullopt;
}

MediaTempFile::MediaTempFile(MediaTempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::move(other.fd_)) {
  other.path_.clear();
}

MediaTempFile& MediaTempFile::operator=(MediaTempFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    other.path_.clear();
    fd_ = std::move(other.fd_);
  }
  return *this;
}

MediaTempFile::~MediaTempFile() { Remove(); }

void MediaTempFile::Remove() {
  // Deleted while still locked, so no clean-up can take the name meanwhile.
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
  fd_.Close();
}

int RemoveStaleMediaFiles(const std::filesystem::path& dir) {
  const UniqueFd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir_fd.Valid()) return 0;
  const int listing_fd = dup(dir_fd.Get());
  if (listing_fd < 0) return 0;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(fdopendir(listing_fd), closedir);
  if (!listing) {
    close(listing_fd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, kPrefix.size()) != kPrefix) continue;
    const UniqueFd fd(openat(dir_fd.Get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) continue;
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A running program holds its copy locked; a lock taken here means the
    // program that made it is gone.
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (NameHoldsFile(dir_fd.Get(), entry->d_name, fd.Get()) && unlinkat(dir_fd.Get(), entry->d_name, 0) == 0)
      ++removed;
  }
  return removed;
}

}  // namespace qm
