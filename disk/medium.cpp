/*
 * Opens files and block devices and moves bytes at absolute offsets, and offers an in-memory
 * medium with the same interface whose bad ranges and device answers can be set. Transfers report
 * the bytes done plus an errno, so a short read with error 0 means the medium ended, while a short
 * write carries an error. Each opened FileMedium owns its descriptor and closes it when destroyed.
 */
#include "disk/medium.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "common/checked_math.h"

namespace qm {
namespace {

// pread/pwrite take a signed off_t; no medium reaches beyond it.
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Neither O_CREAT nor O_TRUNC is given: a write target must already exist, and it keeps the bytes
// that are not written over.
int OpenFlags(Access access) {
  // O_EXCL on a block device makes the kernel refuse one that is mounted or in use.
  return access == Access::Scan ? O_RDONLY | O_CLOEXEC : O_WRONLY | O_EXCL | O_CLOEXEC;
}

}  // namespace

OpenedMedium OpenFileMedium(const std::string& path, Access access) {
  struct stat before {};
  // stat follows symbolic links, so a link is judged by the file or device it leads to.
  if (stat(path.c_str(), &before) != 0) return {nullptr, errno};
  if (S_ISDIR(before.st_mode)) return {nullptr, EISDIR};
  if (!S_ISREG(before.st_mode) && !S_ISBLK(before.st_mode)) return {nullptr, EINVAL};

  const int fd = open(path.c_str(), OpenFlags(access));
  if (fd < 0) return {nullptr, errno};
  // The path may have been replaced between the two looks; trust the descriptor.
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || (!S_ISREG(opened.st_mode) && !S_ISBLK(opened.st_mode))) {
    // Taken before close, which may change errno.
    const int error = errno != 0 ? errno : EINVAL;
    close(fd);
    return {nullptr, error};
  }
  return {std::make_unique<FileMedium>(fd, S_ISBLK(opened.st_mode)), 0};
}

FileMedium::FileMedium(int fd, bool block_device) : fd_(fd), block_device_(block_device) {}

FileMedium::~FileMedium() { close(fd_); }

void FileMedium::WillRead(std::uint64_t offset, std::uint64_t length) const {
  // A range ending past off_t is dropped, since the casts below could turn it negative and a hint
  // may be skipped.
  if (SaturatingAdd(offset, length) > kMaxOffset) return;
  posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

std::optional<std::uint64_t> FileMedium::NextData(std::uint64_t offset) const {
  if (block_device_ || offset > kMaxOffset) return offset;
  // This moves the descriptor's file position, which is harmless because reads and writes pass
  // their own offsets. With a hole from 0 to 1048576, a query at 0 gives 1048576; an offset
  // already inside data comes back unchanged.
  const off_t data = lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return static_cast<std::uint64_t>(data);
  // ENXIO: nothing but holes up to the end. Any other failure (a file
  // system without the query) says nothing, so everything is read.
  if (errno == ENXIO) return std::nullopt;
  return offset;
}

// pread may deliver less than asked, so the loop goes on from where the last piece ended. Reading
// 64 bytes at offset 80 of a 100-byte file gets 20, then 0, and returns 20 with error 0.
IoResult FileMedium::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t position = SaturatingAdd(offset, done);
    if (position > kMaxOffset) return {done, 0};
    const ssize_t got = pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(position));
    if (got < 0) {
      if (errno == EINTR) continue;
      return {done, errno};
    }
    if (got == 0) return {done, 0};
    done += static_cast<std::size_t>(got);
  }
  return {done, 0};
}

IoResult FileMedium::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const std::uint64_t position = SaturatingAdd(offset, done);
    // A read past the limit simply ends, but a write there has lost data to report, so it carries
    // an error.
    if (position > kMaxOffset) return {done, EFBIG};
    const ssize_t put = pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(position));
    if (put < 0) {
      if (errno == EINTR) continue;
      return {done, errno};
    }
    // No progress without an errno would repeat this loop forever, so it is reported as a full
    // medium.
    if (put == 0) return {done, ENOSPC};
    done += static_cast<std::size_t>(put);
  }
  return {done, 0};
}

int FileMedium::Sync() { return fsync(fd_) == 0 ? 0 : errno; }

std::optional<std::uint64_t> FileMedium::SizeBytes() const {
  // fstat gives no usable length for a block device, so the kernel is asked for it.
  if (block_device_) return PartitionLength();
  struct stat st {};
  if (fstat(fd_, &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::uint32_t> FileMedium::LogicalSectorSize() const {
  int size = 0;
  if (!block_device_ || ioctl(fd_, BLKSSZGET, &size) != 0 || size <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(size);
}

std::optional<std::uint64_t> FileMedium::PartitionLength() const {
  std::uint64_t length = 0;
  if (!block_device_ || ioctl(fd_, BLKGETSIZE64, &length) != 0) return std::nullopt;
  return length;
}

std::optional<std::uint64_t> FileMedium::GeometrySectors() const {
  hd_geometry geometry{};
  if (!block_device_ || ioctl(fd_, HDIO_GETGEO, &geometry) != 0) return std::nullopt;
  // Widened first because the largest field values, 65535 x 255 x 255 = 4261413375, do not fit a
  // signed int.
  return std::uint64_t{geometry.cylinders} * geometry.heads * geometry.sectors;
}

void MemoryMedium::FailReads(std::uint64_t offset, std::uint64_t length, int error) {
  bad_ranges_.push_back({offset, length, error});
}

// Finds the first point where the read must stop, either the end of the bytes or the nearest bad
// range, and copies up to it. With 1000 bytes, 512 wanted at 600 and a bad range at 800, it copies
// 200 and returns that range's error. A bad range at 1050 would be ignored, as the data ends at
// 1000 first.
IoResult MemoryMedium::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  const std::uint64_t size = bytes_.size();
  const std::uint64_t wanted_end = SaturatingAdd(offset, out.size());
  // Never below offset, so a read starting past the end copies 0 bytes instead of letting stop -
  // offset wrap around.
  const std::uint64_t data_end = std::min(wanted_end, std::max(offset, size));

  std::uint64_t stop = data_end;
  int error = 0;
  for (const BadRange& bad : bad_ranges_) {
    const std::uint64_t bad_end = SaturatingAdd(bad.offset, bad.length);
    if (bad.offset >= wanted_end || bad_end <= offset) continue;
    // When the bad range began before the read, the very first byte wanted already fails.
    const std::uint64_t hit = std::max(bad.offset, offset);
    // A bad range that starts right at the end still reports its error.
    if (hit < stop || (hit == stop && error == 0)) {
      stop = hit;
      error = bad.error;
    }
  }
  const std::size_t copied = static_cast<std::size_t>(stop - offset);
  if (copied > 0) std::memcpy(out.data(), bytes_.data() + offset, copied);
  return {copied, error};
}

IoResult MemoryMedium::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
  const std::uint64_t size = bytes_.size();
  // Zero past the end, where the subtraction would wrap. Writing 100 bytes at 950 of 1000 stores
  // 50 and reports ENOSPC.
  const std::uint64_t room = offset < size ? size - offset : 0;
  const std::size_t written = static_cast<std::size_t>(std::min<std::uint64_t>(room, data.size()));
  if (written > 0) std::memcpy(bytes_.data() + offset, data.data(), written);
  return {written, written == data.size() ? 0 : ENOSPC};
}

std::optional<std::uint32_t> MemoryMedium::LogicalSectorSize() const {
  return device_ ? device_->logical_sector_size : std::nullopt;
}

std::optional<std::uint64_t> MemoryMedium::PartitionLength() const {
  return device_ ? device_->partition_length : std::nullopt;
}

std::optional<std::uint64_t> MemoryMedium::GeometrySectors() const {
  return device_ ? device_->geometry_sectors : std::nullopt;
}

MediumOpener MemoryOpener(std::vector<std::uint8_t> bytes) {
  return OpenerOf(std::make_unique<MemoryMedium>(std::move(bytes)));
}

MediumOpener OpenerOf(std::unique_ptr<Medium> opened) {
  // std::function needs a copyable target and a unique_ptr is not one, hence the shared holder.
  // Copies of the opener share it, so once one of them has handed out the medium, the others
  // answer ENOENT.
  auto medium = std::make_shared<std::unique_ptr<Medium>>(std::move(opened));
  return [medium](const std::string&, Access) {
    if (!*medium) return OpenedMedium{nullptr, ENOENT};
    return OpenedMedium{std::move(*medium), 0};
  };
}

}  // namespace qm
