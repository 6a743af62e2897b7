/*
 * Loops over short reads and writes until the whole buffer is moved, and gives each descriptor one
 * owner by emptying the old holder first.
 */
#include "common/file_io.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace qm {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() { Close(); }

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool UniqueFd::Close() {
  if (fd_ < 0) return true;
  // Release empties fd_ before close runs, so a failed close is not repeated on a number since
  // reused.
  return close(Release()) == 0;
}

std::int64_t ReadUpTo(int fd, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 bytes also fails, or the loop could spin forever.
    if (written <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<std::uint64_t> FreeBytesAt(const std::string& folder) {
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  // f_bavail counts f_frsize units: 1000 of 4096 bytes give 4096000.
  return std::uint64_t{fs.f_bavail} * fs.f_frsize;
}

}  // namespace qm
