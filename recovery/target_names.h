#pragma once
// Names of recovered files on the target file system. Names and folder
// names come from the scanned disk, so each one is made into a single safe
// path component before it is used: nothing read from a disk can lead a
// write outside the chosen folder.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm {

// What a name from the disk names on the target.
enum class NameUse { File, Folder };

// One path component: '/' and control characters become '_'. "." and ".."
// would name the folder itself or its parent: they become names that say
// what they were, one for a file and another for a folder, since a file and
// a folder cannot share a name in one folder. An empty name, and a longer
// run of dots (no name Windows writes, but what stands for the lost first
// folders of a path too long to keep whole), become underscores.
std::string SafeNameComponent(std::string_view text, NameUse use);

// The longest name a target folder takes when it cannot say (ext4's).
inline constexpr std::size_t kDefaultNameMax = 255;

// A name that fits in `max_bytes` bytes: itself when it does, otherwise cut
// on a UTF-8 character boundary, with room to spare for a duplicate tag,
// keeping its last extension.
std::string FittedName(std::string_view name, std::size_t max_bytes);

// The name with the duplicate tag " [QMR-n]" before its last extension, or
// in front of a name without a dot: "a.txt" gives "a [QMR-1].txt" and
// "README" gives " [QMR-1]README". The name is cut so that the whole fits
// in `max_bytes` bytes.
std::string TagName(std::string_view name, std::int64_t n, std::size_t max_bytes = SIZE_MAX);

// True when the name has a '.' after its first character and the text after
// its last '.' is `extension`, ignoring the case of A-Z.
bool HasExtension(std::string_view name, std::string_view extension);

// The duplicate numbers a run has given out, per folder and name: the n-th
// file of a name tries "[QMR-n]" first instead of every number before it.
class DuplicateTags {
 public:
  // The first tagged name, from the number remembered for `name` in
  // `folder` on, that `taken` does not report; the number after it is
  // remembered. The tagged names fit in `max_bytes`.
  std::string NextFree(const std::string& folder, std::string_view name, std::size_t max_bytes,
                       const std::function<bool(const std::string&)>& taken);

 private:
  std::unordered_map<std::string, std::int64_t> next_;
};

}  // namespace qm
