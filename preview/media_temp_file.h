#pragma once
// The copy of a media file's data that the player opens by name. It lives in
// the program's private folder under a name no other file has, and is
// deleted when the copy is dropped. While it exists the program holds an
// exclusive lock on it: a copy nobody holds was left by a program that
// ended without cleaning up, and the next start removes it, while a second
// program running at the same time leaves it alone.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "common/file_io.h"

namespace qm {

class MediaTempFile {
 public:
  // Writes `data` to a new file in `dir` (mode 0600). `extension` (".avi")
  // ends its name so that players which go by the name see the format;
  // anything but letters and digits after the dot is dropped. Nothing when
  // the file cannot be made or not all of `data` could be written.
  static std::optional<MediaTempFile> Create(const std::filesystem::path& dir, std::string_view extension,
                                             std::span<const std::uint8_t> data);

  MediaTempFile(MediaTempFile&& other) noexcept;
  MediaTempFile& operator=(MediaTempFile&& other) noexcept;
  MediaTempFile(const MediaTempFile&) = delete;
  MediaTempFile& operator=(const MediaTempFile&) = delete;
  ~MediaTempFile();

  const std::filesystem::path& Path() const { return path_; }

 private:
  MediaTempFile(std::filesystem::path path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  void Remove();

  std::filesystem::path path_;
  UniqueFd fd_;  // locked for as long as the file exists
};

// Deletes the media copies in `dir` that no running program holds; the
// number deleted.
int RemoveStaleMediaFiles(const std::filesystem::path& dir);

}  // namespace qm
