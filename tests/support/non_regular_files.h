#pragma once
// Things other than regular files, made in a test's own folder, that a user
// could name as the file to write: a named pipe, a character device node
// (the null device's numbers, made with mknod, never the real /dev/null),
// a symbolic link and a folder. Each case says what it is, so a test can
// check that it is still there, untouched, afterwards.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

struct NonRegularFile {
  std::filesystem::path path;
  std::string kind;  // as the refusal names it
  mode_t type = 0;   // S_IFIFO, S_IFCHR, S_IFLNK or S_IFDIR
};

// The file type `path` has now (without following a link); 0 when missing.
inline mode_t FileTypeOf(const std::filesystem::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// One of each in `dir`; the symbolic link points at `link_target`. The
// device node is left out where the system refuses to make it.
inline std::vector<NonRegularFile> MakeNonRegularFiles(const std::filesystem::path& dir,
                                                 const std::filesystem::path& link_target) {
  std::vector<NonRegularFile> made;
  const std::filesystem::path fifo = dir / "pipe.out", device = dir / "null.out", link = dir / "link.out",
                              folder = dir / "folder.out";
  if (mkfifo(fifo.c_str(), 0600) == 0) made.push_back({fifo, "a named pipe", S_IFIFO});
  if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) made.push_back({device, "a device", S_IFCHR});
  std::error_code error;
  std::filesystem::create_symlink(link_target, link, error);
  if (!error) made.push_back({link, "a symbolic link", S_IFLNK});
  if (std::filesystem::create_directory(folder, error)) made.push_back({folder, "a folder", S_IFDIR});
  return made;
}

}  // namespace qm::test
