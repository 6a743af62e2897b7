#pragma once
// Names of recovered files on the target file system. Names and folder
// names come from the scanned disk, so each one is made into a single safe
// path component before it is used: nothing read from a disk can lead a
// write outside the chosen folder.
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// One path component: '/' and control characters become '_', and a
// component made only of dots (".", "..", the "..." of a cut path) or an
// empty one becomes underscores.
std::string SafeNameComponent(std::string_view text);

// The name with the duplicate tag " [QMR-n]" before its last extension, or
// in front of a name without a dot: "a.txt" gives "a [QMR-1].txt" and
// "README" gives " [QMR-1]README".
std::string TagName(std::string_view name, std::int64_t n);

// True when the name has a '.' after its first character and the text after
// its last '.' is `extension`, ignoring the case of A-Z.
bool HasExtension(std::string_view name, std::string_view extension);

}  // namespace qm
