#pragma once
// A file served through FUSE that holds the first large read reaching a
// given offset until the test releases it, so that a test can interrupt a
// program at a known point of its work instead of racing it. The file's bytes come
// from a file on disk. It speaks the kernel's FUSE protocol on /dev/fuse
// itself (one file in one folder, read-only) and needs root to mount;
// Mounted() is false where that is not possible.
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace qm::test {

class HeldFuseFile {
 public:
  static constexpr std::uint64_t kFileNode = 2;
  static constexpr char kName[] = "source.img";

  // Reads of fewer bytes are never held: a scan's samples go through, its
  // sweep (and every copy) reads more at a time.
  static constexpr std::uint32_t kLeastHeldRead = 4096;

  // Serves `backing` as <mount>/source.img; the first read of at least
  // kLeastHeldRead bytes that reaches byte `hold_at` waits for Release.
  HeldFuseFile(const std::string& backing, std::uint64_t hold_at) : hold_at_(hold_at) {
    backing_fd_ = ::open(backing.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (backing_fd_ < 0 || ::fstat(backing_fd_, &st) != 0) return;
    size_ = static_cast<std::uint64_t>(st.st_size);
    fuse_fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse_fd_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0) return;
    const std::string options = "fd=" + std::to_string(fuse_fd_) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("quillmend-test", mount_.path().c_str(), "fuse.quillmend-test", MS_NOSUID | MS_NODEV | MS_RDONLY,
                options.c_str()) != 0)
      return;
    mounted_ = true;
    server_ = std::thread([this] { Serve(); });
  }
  ~HeldFuseFile() {
    Release();
    if (mounted_) ::umount2(mount_.path().c_str(), MNT_DETACH);
    if (server_.joinable()) {
      (void)!::write(stop_[1], "x", 1);
      server_.join();
    }
    for (const int fd : {fuse_fd_, backing_fd_, stop_[0], stop_[1]})
      if (fd >= 0) ::close(fd);
  }
  HeldFuseFile(const HeldFuseFile&) = delete;
  HeldFuseFile& operator=(const HeldFuseFile&) = delete;

  bool Mounted() const { return mounted_; }
  std::string Path() const { return (mount_.path() / kName).string(); }

  // Waits until the read is held; false after `limit`.
  bool WaitUntilHeld(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return held_.has_value(); });
  }
  // True once the kernel has asked to interrupt the held read: a signal
  // reached the thread that waits for it.
  bool HeldReadInterrupted() {
    std::lock_guard lock(mutex_);
    return interrupted_;
  }
  // Answers the held read; later reads are served at once.
  void Release() {
    std::unique_lock lock(mutex_);
    released_ = true;
    if (!held_ || answered_) return;
    answered_ = true;
    const Request request = *held_;
    lock.unlock();
    AnswerRead(request);
  }

 private:
  struct Request {
    std::uint64_t unique;
    std::uint64_t offset;
    std::uint32_t size;
  };

  void Serve() {
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + (1 << 20));
    for (;;) {
      pollfd fds[2] = {{fuse_fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) return;
      if (fds[0].revents == 0) continue;
      const ssize_t got = ::read(fuse_fd_, buffer.data(), buffer.size());
      if (got < 0 && (errno == EINTR || errno == ENOENT || errno == EAGAIN)) continue;
      if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;  // unmounted
      fuse_in_header in;
      std::memcpy(&in, buffer.data(), sizeof in);
      Handle(in, buffer.data() + sizeof in);
    }
  }

  void Handle(const fuse_in_header& in, const char* body) {
    switch (in.opcode) {
      case FUSE_INIT: {
        fuse_init_in init;
        std::memcpy(&init, body, sizeof init);
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = 0;  // every read reaches the server when the program makes it
        out.max_write = 4096;
        return Reply(in.unique, 0, &out, sizeof out);
      }
      case FUSE_LOOKUP: {
        if (in.nodeid != FUSE_ROOT_ID || std::strcmp(body, kName) != 0) return Reply(in.unique, -ENOENT, nullptr, 0);
        fuse_entry_out out{};
        out.nodeid = kFileNode;
        out.entry_valid = out.attr_valid = 60;
        out.attr = Attributes(kFileNode);
        return Reply(in.unique, 0, &out, sizeof out);
      }
      case FUSE_GETATTR: {
        fuse_attr_out out{};
        out.attr_valid = 60;
        out.attr = Attributes(in.nodeid);
        return Reply(in.unique, 0, &out, sizeof out);
      }
      case FUSE_OPEN: {
        fuse_open_out out{};
        out.open_flags = FOPEN_DIRECT_IO;  // no page cache: each read is the program's own
        return Reply(in.unique, 0, &out, sizeof out);
      }
      case FUSE_READ: {
        fuse_read_in read;
        std::memcpy(&read, body, sizeof read);
        const Request request{in.unique, read.offset, read.size};
        {
          std::lock_guard lock(mutex_);
          if (!held_ && !released_ && read.size >= kLeastHeldRead && read.offset + read.size > hold_at_) {
            held_ = request;
            changed_.notify_all();
            return;
          }
        }
        return AnswerRead(request);
      }
      case FUSE_INTERRUPT: {
        fuse_interrupt_in interrupt;
        std::memcpy(&interrupt, body, sizeof interrupt);
        std::lock_guard lock(mutex_);
        if (held_ && held_->unique == interrupt.unique) interrupted_ = true;
        return;
      }
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
        return;
      case FUSE_FLUSH:
      case FUSE_RELEASE:
        return Reply(in.unique, 0, nullptr, 0);
      default:
        return Reply(in.unique, -ENOSYS, nullptr, 0);
    }
  }

  fuse_attr Attributes(std::uint64_t node) const {
    fuse_attr attr{};
    attr.ino = node;
    attr.nlink = 1;
    attr.blksize = 4096;
    if (node == kFileNode) {
      attr.mode = S_IFREG | 0444;
      attr.size = size_;
      attr.blocks = (size_ + 511) / 512;
    } else {
      attr.mode = S_IFDIR | 0755;
      attr.nlink = 2;
    }
    return attr;
  }

  void AnswerRead(const Request& request) {
    std::vector<char> data(request.size);
    const ssize_t got = ::pread(backing_fd_, data.data(), data.size(), static_cast<off_t>(request.offset));
    Reply(request.unique, got < 0 ? -EIO : 0, data.data(), got < 0 ? 0 : static_cast<std::size_t>(got));
  }

  void Reply(std::uint64_t unique, int error, const void* body, std::size_t length) {
    std::vector<char> out(sizeof(fuse_out_header) + length);
    const fuse_out_header header{static_cast<std::uint32_t>(out.size()), error, unique};
    std::memcpy(out.data(), &header, sizeof header);
    if (length > 0) std::memcpy(out.data() + sizeof header, body, length);
    std::lock_guard lock(write_mutex_);
    (void)!::write(fuse_fd_, out.data(), out.size());
  }

  const std::uint64_t hold_at_;
  TempDir mount_;
  int backing_fd_ = -1;
  int fuse_fd_ = -1;
  int stop_[2] = {-1, -1};
  std::uint64_t size_ = 0;
  bool mounted_ = false;

  std::mutex mutex_;  // guards the hold
  std::condition_variable changed_;
  std::optional<Request> held_;
  bool interrupted_ = false;
  bool answered_ = false;
  bool released_ = false;
  std::mutex write_mutex_;  // one reply at a time
  std::thread server_;
};

}  // namespace qm::test
