/*
 * Vets the path of an output file with the user and then writes the file. The checks and the
 * writing are separate calls, and the writing asks no questions, so the checks belong first.
 * ReplacementFile gathers the data in a temporary file beside the target and renames it into place
 * on Commit, so a failure before that leaves the old file as it was. CreateFreshFile instead
 * removes the old file first and creates the new one under its final name.
 */
#include "disk/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <streambuf>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Lists of millions of files stream through it: big writes, few calls.
constexpr std::size_t kStreamBufferBytes = 1 << 16;
// New names tried before giving up (another process may hold each).
constexpr int kNameAttempts = 100;

// The symbolic link case can match because the mode comes from lstat, which does not follow links.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISBLK(mode) || S_ISCHR(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a file of another kind";
}

void Refuse(FrontEnd& front_end, const std::string& text) {
  front_end.ShowMessage({text + "\r\nPlease choose another file.", "Invalid selection", Icon::Warning});
}

// A name in the folder of `path` that nothing else uses, created empty.
UniqueFd CreateBeside(const fs::path& path, fs::path& created) {
  // Shared and atomic, so threads saving at the same time in this process try different names.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // The same folder keeps both names on one file system, which rename requires. For report.txt,
    // process 4242 and counter 7 the name is .report.txt.4242-7.part.
    const fs::path name = path.parent_path() / ("." + path.filename().string() + "." + std::to_string(getpid()) +
                                                "-" + std::to_string(counter++) + ".part");
    UniqueFd fd(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.Valid()) {
      created = name;
      return fd;
    }
    // Other errors, such as a missing folder or no write permission, would meet the next name too.
    if (errno != EEXIST) break;
  }
  return UniqueFd();
}

}  // namespace

// The outright refusals come before the questions, so the user is not asked to confirm a path that
// is then turned down.
OutputCheck CheckOutputFile(FrontEnd& front_end, const fs::path& path, std::string_view what,
                            const ScannedSource& source, const SameDeviceCheck& on_device) {
  if (!source.device_path.empty() && IsSameSource(path, source.device_path)) {
    Refuse(front_end, path.string() + " is " + source.device_path + ", the source being read: it cannot be replaced.");
    return OutputCheck::Refused;
  }
  struct stat info {};
  // lstat looks at a link itself, so even a dangling one exists here and is refused. A path that
  // cannot be looked up counts as new, and creating the file then shows the error.
  const bool exists = lstat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    Refuse(front_end, path.string() + " is " + KindOf(info.st_mode) + ", not a regular file: it is never replaced.");
    return OutputCheck::Refused;
  }
  if (!ConfirmWriteOntoScannedSource(front_end, path, what, source, on_device)) return OutputCheck::Declined;
  if (exists && !AskOverwrite(front_end, path.string())) return OutputCheck::Declined;
  return OutputCheck::Go;
}

bool ConfirmWriteOntoScannedSource(FrontEnd& front_end, const fs::path& target, std::string_view what,
                                   const ScannedSource& source, const SameDeviceCheck& on_device) {
  if (!WritesOntoScannedSource(target, source, on_device)) return true;
  const Answer answer = front_end.Ask(
      {"Warning! The path you chose lies on the drive that holds the lost data.\r\n"
       "To prevent the data from being overwritten, it is recommended that\r\n" +
           std::string(what) +
           " be saved to another drive, partition, USB device etc.\r\n"
           "Are you sure you wish to proceed?",
       "Warning", Icon::Warning, Buttons::YesNo, {}});
  return answer.reply == Reply::Yes;
}

FreshFile CreateFreshFile(const fs::path& path, mode_t mode) {
  FreshFile fresh;
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return fresh;
    // ENOENT means the file vanished after the lstat, which is the result wanted. After a real
    // failure the old file still holds the name, so the exclusive open below fails as well.
    fresh.removal_failed = unlink(path.c_str()) != 0 && errno != ENOENT;
  }
  // O_EXCL: a name that came back meanwhile (a link planted there) fails.
  fresh.fd = UniqueFd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  return fresh;
}

// The stream's bytes, gathered and written to the descriptor in big pieces.
class ReplacementFile::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd), bytes_(kStreamBufferBytes) { Reset(); }

 protected:
  // Called when the buffer is full: it empties the buffer, then stores the character that did not
  // fit. An eof argument asks for the emptying alone.
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  void Reset() { setp(bytes_.data(), bytes_.data() + bytes_.size()); }
  // The view is taken before Reset moves the pointers, and the bytes stay in place until WriteAll
  // is done. A failed write drops them, but the stream turns bad, so Commit later fails.
  bool Drain() {
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    Reset();
    return WriteAll(fd_, pending);
  }

  int fd_;
  std::vector<char> bytes_;
};

ReplacementFile::ReplacementFile(fs::path path) : path_(std::move(path)) {
  fd_ = CreateBeside(path_, temporary_);
  struct stat replaced {};
  if (fd_.Valid() && lstat(path_.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
    // Root saving over a user's file leaves it the user's; others cannot
    // give a file away, and keep it as theirs.
    static_cast<void>(fchown(fd_.Get(), replaced.st_uid, replaced.st_gid));
    // Sets the old permissions regardless of the umask: over a 0640 file, a temporary created as
    // 0644 becomes 0640. The mask leaves out the setuid, setgid and sticky bits.
    static_cast<void>(fchmod(fd_.Get(), replaced.st_mode & 0777));
  }
  if (fd_.Valid()) buffer_ = std::make_unique<Buffer>(fd_.Get());
  // Without a descriptor the buffer is null and the stream starts out bad, so Stream() can still
  // be called and writes to it do nothing.
  stream_ = std::make_unique<std::ostream>(buffer_.get());
}

ReplacementFile::~ReplacementFile() {
  // A name still held here means no Commit succeeded, so the partial file is removed.
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

std::ostream& ReplacementFile::Stream() { return *stream_; }

bool ReplacementFile::Commit() {
  if (!Opened()) return false;
  // The order matters: buffered bytes reach the descriptor, then the disk, before the rename.
  // Renaming earlier could leave the final name on incomplete data after a crash.
  const bool written = stream_->flush().good() && fsync(fd_.Get()) == 0 && fd_.Close();
  // Anything but a regular file put at the path meanwhile stays.
  struct stat there {};
  const bool replaceable = lstat(path_.c_str(), &there) != 0 || S_ISREG(there.st_mode);
  if (!written || !replaceable || rename(temporary_.c_str(), path_.c_str()) != 0) return false;
  // The temporary name is gone after the rename, so the destructor must not try to remove it.
  temporary_.clear();
  return true;
}

FileWrite WriteOutputFile(const fs::path& path, std::string_view data) {
  ReplacementFile file(path);
  if (!file.Opened()) return FileWrite::NotCreated;
  file.Stream().write(data.data(), static_cast<std::streamsize>(data.size()));
  return file.Commit() ? FileWrite::Written : FileWrite::Incomplete;
}

}  // namespace qm
