#pragma once
// Text rules shared by every part that stores names and paths read from disks.
#include <cstddef>
#include <string_view>

namespace qm {

// Names, paths and log messages are limited to this many characters; a
// longer one is treated as empty.
inline constexpr std::size_t kMaxTextChars = 259;

// The text up to its first NUL: disk names often arrive NUL-padded.
std::string_view UpToNul(std::string_view text);

// Number of characters (not bytes) in UTF-8 text, counting no further than
// `limit + 1` so that a huge text costs no more than a short one.
std::size_t CountCharsUpTo(std::string_view utf8, std::size_t limit);

// The text, or an empty text when it holds more than kMaxTextChars characters.
std::string_view LimitedText(std::string_view text);

}  // namespace qm
