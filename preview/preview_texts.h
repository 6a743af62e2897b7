#pragma once
// The text and hex panes' contents and the preview's own messages.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "preview/preview_kind.h"

namespace qm {

inline constexpr std::size_t kHexPaneBytes = 32'000;
inline constexpr std::size_t kRawTextBytes = 31'999;
inline constexpr std::size_t kTextPaneChars = 50'000;

// Why the preview shows nothing of a file, in the words of its picture page
// (lines apart by '\n'). `truncated`: the file is larger than the part a
// preview reads. Empty for a kind with content to show, and for a missing
// picture decoder, whose words depend on what the desktop has installed.
std::string_view PreviewExplanation(PreviewKind kind, bool truncated);
// The same words as the text and hex panes show them: below two blank
// lines, with CR LF line ends.
std::string PaneExplanation(PreviewKind kind, bool truncated);

// A tab and two upper-case hex digits for each of the first kHexPaneBytes.
std::string HexPaneText(std::span<const std::uint8_t> data);
// The first kRawTextBytes, control bytes and bytes from 0x80 up as spaces.
std::string RawPaneText(std::span<const std::uint8_t> data);
// A text file's (or an extracted document's) text for the text pane: line
// ends and printable ASCII kept, every other byte a space, at most
// kTextPaneChars characters.
std::string PlainPaneText(std::span<const std::uint8_t> data);

}  // namespace qm
