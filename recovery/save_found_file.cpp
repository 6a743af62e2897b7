// Saving one found file: its folder and name under the target, clashes
// with files already there, the copy of its data, its dates and a name that
// matches its content.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "common/file_io.h"
#include "common/file_time.h"
#include "common/progress.h"
#include "common/text.h"
#include "recovery/extension_check.h"
#include "recovery/recovery_job.h"
#include "recovery/target_names.h"

namespace qm {
namespace {

constexpr std::chrono::milliseconds kHoldPoll{500};
constexpr std::chrono::milliseconds kSettle{200};
constexpr int kExtensionRetries = 500;
constexpr int kTemporaryNameTries = 100;
constexpr std::int64_t kTicksPerMinute = 60 * static_cast<std::int64_t>(kFileTimeTicksPerSecond);

// Renames inside one folder without replacing a file that is already there.
bool RenameNoReplace(int dir, const std::string& from, const std::string& to) {
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: look first, then rename.
  struct stat st {};
  if (::fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
  return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

timespec UtcTimespec(FileTime local, std::int64_t bias_minutes) {
  if (local == 0) return timespec{0, UTIME_OMIT};  // an unknown time is left alone
  const std::int64_t utc = static_cast<std::int64_t>(local - kUnixEpochAsFileTime) +
                           bias_minutes * kTicksPerMinute;
  const std::int64_t ticks = static_cast<std::int64_t>(kFileTimeTicksPerSecond);
  std::int64_t seconds = utc / ticks;
  std::int64_t rest = utc % ticks;
  if (rest < 0) {
    rest += ticks;
    --seconds;
  }
  return timespec{static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

}  // namespace

// The folder a file goes to and the name it gets there. Folders below the
// target are entered one component at a time without following links, so a
// link planted in the target tree cannot lead a write elsewhere. A file
// already there is never opened for writing: its replacement is written
// under a temporary name and renamed over it, so that a hard link planted
// in the target cannot carry the write to a file elsewhere.
class RecoveryJob::Target {
 public:
  Target() = default;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() {
    if (dir_ >= 0) ::close(dir_);
  }

  // Opens the target folder and, with `folders`, each folder of the found
  // path below it, creating what is missing. A folder that cannot be made or
  // entered leaves no folder, so that creating the file fails.
  void Open(const std::string& root, std::string_view found_path, bool folders, RecoveryJob& job) {
    shown = root;
    if (shown.empty() || shown.back() != '/') shown += '/';
    dir_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (job.name_max_ == 0 && dir_ >= 0) {
      const long longest = ::fpathconf(dir_, _PC_NAME_MAX);
      job.name_max_ = longest > 0 ? static_cast<std::size_t>(longest) : kDefaultNameMax;
    }
    name_max = job.name_max_ != 0 ? job.name_max_ : kDefaultNameMax;
    if (!folders) return;
    if (found_path.starts_with('\\')) found_path.remove_prefix(1);
    while (!found_path.empty()) {
      const std::size_t end = std::min(found_path.find('\\'), found_path.size());
      const std::string_view component = found_path.substr(0, end);
      found_path.remove_prefix(std::min(end + 1, found_path.size()));
      if (component.empty()) continue;
      const std::string safe = SafeNameComponent(component, NameUse::Folder);
      const std::string fitted = FittedName(safe, name_max);
      const std::string parent = shown;
      shown += fitted + '/';
      if (dir_ < 0) continue;
      // Said once, when the folder is made.
      if (::mkdirat(dir_, fitted.c_str(), 0777) == 0 && fitted != safe)
        job.NoteShortened(parent, component, fitted);
      const int next = ::openat(dir_, fitted.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ::close(dir_);
      dir_ = next;
    }
  }

  bool Exists(const std::string& file) const {
    struct stat st {};
    return dir_ >= 0 && ::fstatat(dir_, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }
  // A new file under `name`: fails when anything has that name, a link too.
  int CreateNew() const {
    if (dir_ < 0) return -1;
    return ::openat(dir_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  // Why the entry under `name` must not be replaced; nullptr when it may.
  // Renaming over a link, a folder or a device node would put a file in
  // the place of something that is none, and the source is only ever read.
  const char* KeepReason(const std::string& source_path) const {
    struct stat old {};
    if (dir_ < 0 || ::fstatat(dir_, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) return nullptr;
    if (!S_ISREG(old.st_mode)) return "it is not a regular file";
    if (!source_path.empty() && IsSameSource(Path(), source_path)) return "it is the source being recovered";
    return nullptr;
  }
  // The file that is to replace the one under `name`, under a temporary
  // name of its own in the same folder.
  int CreateReplacement() {
    for (int attempt = 0; attempt < kTemporaryNameTries && dir_ >= 0; ++attempt) {
      temporary_ = ".quillmend-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".part";
      const int fd = ::openat(dir_, temporary_.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0) return fd;
      if (errno != EEXIST) break;
    }
    temporary_.clear();
    return -1;
  }
  // Puts the finished replacement in the old file's place.
  bool Replace() {
    if (::renameat(dir_, temporary_.c_str(), dir_, name.c_str()) != 0) return false;
    temporary_.clear();
    return true;
  }
  // Removes what this save made: a replacement not yet in place, or the new file.
  void Remove() const {
    if (dir_ >= 0) ::unlinkat(dir_, (temporary_.empty() ? name : temporary_).c_str(), 0);
  }
  bool RenameTo(const std::string& new_name) {
    if (dir_ < 0 || !RenameNoReplace(dir_, name, new_name)) return false;
    name = new_name;
    return true;
  }
  std::string Path() const { return shown + name; }

  std::string shown;       // the folder as the user sees it, ending in '/'
  std::string name;        // the file's name in it
  std::string retry_base;  // the name before its duplicate tag, for renaming
  std::size_t name_max = kDefaultNameMax;  // the longest name (bytes) the target takes

 private:
  int dir_ = -1;
  std::string temporary_;  // the replacement's name until it takes the old file's place
};

bool RecoveryJob::SaveFoundFile(std::uint32_t index) {
  FoundFile& record = store_.MutableRecord(index);
  if (setup_.recovery_path.empty()) {
    front_end_.ShowMessage({"Please select a valid recovery path", "Path Error", Icon::Warning});
    Log("No recover path selected\r\n");
    return false;
  }
  const std::uint32_t options = Options();
  Target target;
  target.Open(setup_.recovery_path, LimitedText(store_.PathText(record)),
              (options & kOptionFolderStructure) != 0, *this);

  const Placement placement = PlaceFile(record, target);
  if (placement == Placement::Skip) return false;
  const bool replace = placement == Placement::Replace;
  if (replace) {
    const SectorSource* source = reader_.From().source;
    if (const char* reason = target.KeepReason(source != nullptr ? source->Path() : std::string())) {
      Log(target.Path() + " is not replaced: " + reason + "\r\n");
      return FileCreateFailed(record, index, target.Path());
    }
  }
  const int fd = replace ? target.CreateReplacement() : target.CreateNew();
  if (fd < 0) return FileCreateFailed(record, index, target.Path());
  ProgressState& progress = front_end_.Progress();
  if (!run_.progress_started) {
    run_.progress_started = true;
    StartProgress(progress, Operation::Recovery, "Recovering Files", std::time(nullptr), 0.0,
                  options);
    PublishCounts();
  }
  progress.SetDetail("Saving " + target.name);

  // Reserving the blocks up front spares the file system allocating them
  // piece by piece; the file's length still grows only as data is written.
  const std::int64_t reserve = record.size;
  if (reserve > static_cast<std::int64_t>(kFileDataChunkBytes))
    ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(reserve));
  std::string write_error;
  CopyData(record, fd, write_error);
  if (replace && flags_.cancel.load() && write_error.empty()) {
    // Cut short: the old file stays as it was.
    ::close(fd);
    target.Remove();
    return true;
  }
  if (replace && write_error.empty() && !target.Replace())
    write_error = std::string("it could not take the old file's place: ") + std::strerror(errno);
  if (!write_error.empty()) {
    // A file cut short by a full or failing target is not passed off as saved.
    ::close(fd);
    target.Remove();
    Log("Unable to write " + target.Path() + ": " + write_error + "\r\n");
    StoreMark(record.save_failed, 1);
    ++run_.failed;
    if (run_.remaining > 0) --run_.remaining;
    PublishCounts();
    front_end_.RecordChanged(index);
    return false;
  }
  if (options & kOptionPreserveTimes) SetTimes(record, fd);
  if (options & kOptionFixExtensions) CheckExtension(index, fd, target);
  ::close(fd);

  StoreMark(record.unreadable, 0);
  if (!flags_.cancel.load() && reader_.Unreadable().count > 0) {
    NoteUnreadable(record, target.Path());
  } else if (!flags_.cancel.load() && record.size_cut != 0) {
    ++run_.cut;
  }
  if (!flags_.cancel.load()) StoreMark(record.saved, 1);
  front_end_.RecordChanged(index);
  if (!flags_.cancel.load()) {
    if (flags_.hold.load() || flags_.pause.load()) std::this_thread::sleep_for(kSettle);
    ++run_.saved;
    if (run_.remaining > 0) --run_.remaining;
    PublishCounts();
  }
  const std::int64_t size = record.size;
  run_.recovered_bytes += static_cast<double>(size);
  StoreMark(record.save_failed, 0);
  return true;
}

// The file's name in its folder, cut to what the target takes, and where
// the file goes.
RecoveryJob::Placement RecoveryJob::PlaceFile(const FoundFile& record, Target& target) {
  const std::string found_name(LimitedText(store_.Text(record.name)));
  const std::string safe = SafeNameComponent(found_name, NameUse::File);
  target.name = FittedName(safe, target.name_max);
  target.retry_base = target.name;
  const Placement placement = SettleClash(record, found_name, target);
  if (placement != Placement::Skip && target.retry_base != safe)
    NoteShortened(target.shown, found_name, target.name);
  return placement;
}

// A clash with a file already there: a numbered tag, or the question.
RecoveryJob::Placement RecoveryJob::SettleClash(const FoundFile& record, const std::string& found_name,
                                                Target& target) {
  const std::string& name = target.retry_base;
  if (Options() & kOptionDuplicateTags) {
    if (LoadMark(record.duplicate_name) != 0 || target.Exists(name)) {
      target.name = duplicate_tags_.NextFree(target.shown, name, target.name_max,
                                             [&](const std::string& tagged) { return target.Exists(tagged); });
    }
    return Placement::New;
  }
  if (!target.Exists(name)) return Placement::New;
  if (run_.overwrite_answer == OverwriteAnswer::NoToAll) return Placement::Skip;
  if (run_.overwrite_answer == OverwriteAnswer::YesToAll) return Placement::Replace;
  run_.overwrite_answer = OverwriteAnswer::No;
  const OverwriteAnswer answer =
      AskOverwrite(found_name + " already exists!\r\nDo you wish to overwrite this file?",
                   "File already exists");
  if (answer == OverwriteAnswer::No || answer == OverwriteAnswer::NoToAll) return Placement::Skip;
  return Placement::Replace;
}

// Each name on a line of its own: both may be hundreds of bytes long, and
// a user looks for either one whole.
void RecoveryJob::NoteShortened(const std::string& folder, std::string_view found,
                                const std::string& saved) const {
  Log("Name too long for the target in " + folder + ", shortened from and to:\r\n");
  Log(std::string(found) + "\r\n");
  Log(saved + "\r\n");
}

bool RecoveryJob::FileCreateFailed(FoundFile& record, std::uint32_t index,
                                   const std::string& shown_path) {
  StoreMark(record.save_failed, 1);
  ++run_.failed;
  if (run_.remaining > 0) --run_.remaining;
  PublishCounts();
  front_end_.RecordChanged(index);
  if (Options() & kOptionSkipUnrecoverable) return false;
  flags_.hold = true;
  front_end_.ShowMessage({shown_path, "Unable to create file", Icon::Warning});
  if (++run_.create_failures == 2) {
    const Answer answer = front_end_.Ask(
        {"Would you like to turn on the 'Skip files that cannot be recovered' function?",
         "Turn on 'Skip Files' function?", Icon::Question, Buttons::YesNo, {}});
    if (answer.reply == Reply::Yes) setup_.options->fetch_or(kOptionSkipUnrecoverable);
  }
  flags_.hold = false;
  return false;
}

void RecoveryJob::CopyData(const FoundFile& record, int fd, std::string& write_error) {
  ProgressState& progress = front_end_.Progress();
  const FileDataOutcome outcome = reader_.Read(
      record, UINT64_MAX, [&](std::span<const std::uint8_t> part) {
        errno = 0;
        if (!WriteAll(fd, std::string_view(reinterpret_cast<const char*>(part.data()), part.size()))) {
          write_error = errno != 0 ? std::strerror(errno) : "nothing could be written";
          return false;
        }
        run_.bytes_written += part.size();
        progress.bytes_done += part.size();
        progress.percent = run_.bytes_to_write == 0
                               ? 0.0
                               : static_cast<double>(run_.bytes_written * 100 / run_.bytes_to_write);
        if (flags_.cancel.load()) return false;
        return flags_.WaitWhileHeld(kHoldPoll);
      });
  if (outcome == FileDataOutcome::Unsupported)
    front_end_.ShowMessage({"This filesystem not current supported", "NA", Icon::None});
}

// A file saved with holes: it is marked so the list says so, counted for
// the summary, and its lost sectors are logged (volume-relative numbers).
void RecoveryJob::NoteUnreadable(FoundFile& record, const std::string& shown_path) {
  const UnreadableSectors& lost = reader_.Unreadable();
  std::string ranges;
  for (const SectorRange& range : lost.ranges) {
    if (!ranges.empty()) ranges += ", ";
    ranges += std::to_string(range.First());
    if (range.Last() != range.First()) ranges += "-" + std::to_string(range.Last());
  }
  if (lost.more_ranges) ranges += ", ...";
  const bool one = lost.count == 1;
  Log(shown_path + ": " + std::to_string(lost.count) + (one ? " unreadable sector (sector " : " unreadable sectors (sectors ") +
      ranges + ") saved as zeros\r\n");
  StoreMark(record.unreadable, 1);
  ++run_.unreadable;
}

void RecoveryJob::SetTimes(const FoundFile& record, int fd) const {
  // Linux keeps no settable creation time: the access and write times are set.
  const timespec times[2] = {UtcTimespec(record.accessed, bias_minutes_),
                             UtcTimespec(record.modified, bias_minutes_)};
  ::futimens(fd, times);
}

void RecoveryJob::CheckExtension(std::uint32_t index, int fd, Target& target) {
  std::uint8_t first[12] = {};
  std::size_t got = 0;
  while (got < sizeof first) {
    const ssize_t n = ::pread(fd, first + got, sizeof first - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const auto extensions = ExtensionsForContent(
      first, [&](std::string_view extension) { return HasExtension(target.name, extension); });
  for (const std::string_view extension : extensions) FixExtension(index, extension, target);
}

void RecoveryJob::FixExtension(std::uint32_t index, std::string_view extension, Target& target) {
  const std::size_t dot = target.name.rfind('.');
  if (dot == std::string::npos || dot == 0 || HasExtension(target.name, extension)) return;
  FoundFile& record = store_.MutableRecord(index);
  const auto renamed = [&] {
    ++run_.renamed;
    StoreMark(record.renamed, 1);
    PublishCounts();
  };
  if (target.RenameTo(target.name + "." + std::string(extension))) return renamed();
  if (Options() & kOptionReplaceMissingChar) {
    for (int j = 1; j <= kExtensionRetries; ++j) {
      char tag[24];
      std::snprintf(tag, sizeof tag, " [QMR-%d].", j);
      if (target.RenameTo(target.retry_base + tag + std::string(extension))) return renamed();
    }
  }
  StoreMark(record.renamed, 0);
  front_end_.RecordChanged(index);
}

OverwriteAnswer RecoveryJob::AskOverwrite(const std::string& prompt, const std::string& title) {
  const Answer answer =
      front_end_.Ask({prompt, title, Icon::Warning, Buttons::Overwrite, {}});
  switch (answer.reply) {
    case Reply::Yes: run_.overwrite_answer = OverwriteAnswer::Yes; break;
    case Reply::YesToAll: run_.overwrite_answer = OverwriteAnswer::YesToAll; break;
    case Reply::NoToAll: run_.overwrite_answer = OverwriteAnswer::NoToAll; break;
    default: break;  // closed without a button: the stored No stands
  }
  return run_.overwrite_answer;
}

void RecoveryJob::AskFirstCharacter(std::uint32_t index) {
  const std::string name = store_.Text(store_.Record(index).name);
  Question question{"The first character for this file name was lost during the deletion process.  "
                    "Please specify the first letter you wish to use for the recovered files name.",
                    "Invalid first character", Icon::Question, Buttons::FirstCharacter,
                    name.empty() ? std::string() : name.substr(1)};
  for (;;) {
    const Answer answer = front_end_.Ask(question);
    if (answer.reply != Reply::Ok && answer.reply != Reply::UseForAll) return;
    char typed = answer.character.size() == 1 ? answer.character[0] : '\0';
    if (typed >= 'a' && typed <= 'z') typed = static_cast<char>(typed - 'a' + 'A');
    if ((typed < '0' || typed > '9') && (typed < 'A' || typed > 'Z')) {
      front_end_.ShowMessage({"Invalid character - Only ASCII characters 0-9 and A-Z may be used.",
                              "Invalid name", Icon::Warning});
      continue;
    }
    SetFirstCharacter(index, typed);
    if (answer.reply == Reply::UseForAll) run_.first_character = typed;
    return;
  }
}

void RecoveryJob::SetFirstCharacter(std::uint32_t index, char character) {
  // The list draws names on the main thread: the name changes there.
  front_end_.CallOnMainThread([&] {
    char* text = store_.Pool().MutableText(store_.Record(index).name);
    if (text != nullptr && text[0] == '?') text[0] = character;
  });
  ++run_.first_characters;
  front_end_.RecordChanged(index);
}

}  // namespace qm
