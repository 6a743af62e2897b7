#pragma once
// Text rules shared by every part that stores names and paths read from disks.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// The program's one text comparison: byte by byte, with only the letters
// A-Z folded to lower case, bytes compared as signed values (so bytes from
// 0x80 up sort before ASCII) and a prefix sorting first. No locale.
int CompareText(std::string_view a, std::string_view b);
// The text with A-Z folded to lower case: equal keys compare equal above.
std::string FoldText(std::string_view text);
// The same into `folded`, whose buffer is reused: for lookups done per record.
void FoldInto(std::string& folded, std::string_view text);
// The first `chars` characters of UTF-8 text.
std::string_view FirstChars(std::string_view text, std::size_t chars);
// The longest start of UTF-8 text that has at most `bytes` bytes and does
// not end inside a character.
std::string_view FirstBytes(std::string_view text, std::size_t bytes);

// A size for people: "%0.0f Bytes", "%0.2f KB", "%0.2f MB" or "%0.2f GB",
// with steps of 1024.
std::string FormatSize(double bytes);

// The lines of a text: each runs up to the next CR or LF, and a CR LF pair
// ends one line. A final line end opens no further line.
std::vector<std::string_view> TextLines(std::string_view text);

// Text of the mount table, which writes space, tab, newline and backslash
// as a backslash and three octal digits.
std::string UnescapeMountText(std::string_view text);

// Appends one character as UTF-8.
void AppendUtf8(std::string& out, char32_t character);
// UTF-16 text (FAT long names, NTFS names) as UTF-8; a lone surrogate
// becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);
// A byte of code page 437, the OEM code page of FAT short names.
char32_t Cp437ToUnicode(unsigned char byte);

// A deleted FAT entry keeps the byte 0xE5 in place of its first character.
// Names are UTF-8, where 0xE5 also begins three-byte characters (many CJK
// names), so only a 0xE5 that does not begin a valid character is the mark.
bool IsDeletionMarkAt(std::string_view text, std::size_t position);

}  // namespace qm
