#pragma once
// Whole-buffer transfers on POSIX descriptors and an owning descriptor: the
// pieces every file the program writes (recovered files, logs, retained
// results, images) is written with.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// An owned file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release();
  // Closes now and reports whether the data reached the file system.
  bool Close();

 private:
  int fd_ = -1;
};

// Reads `size` bytes unless the file ends first; the count read, or -1.
std::int64_t ReadUpTo(int fd, char* out, std::size_t size);

// Writes all of `data`, resuming after short writes and interrupts.
bool WriteAll(int fd, std::string_view data);

// Bytes an ordinary user may still write in the file system that holds
// `folder`; nothing when the system cannot tell.
std::optional<std::uint64_t> FreeBytesAt(const std::string& folder);

}  // namespace qm
