#pragma once
// The running text of a rich-text (RTF) document: control words and the
// groups that hold no text (font and colour tables, style sheets, document
// information, pictures, objects, "\*" destinations) are dropped, paragraph
// and line breaks become line ends, and "\'hh" and "\uN" give their
// characters (those outside ASCII as spaces, as the text pane shows them).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qm {

// At most `max_chars` characters.
std::string RtfText(std::span<const std::uint8_t> data, std::size_t max_chars);

}  // namespace qm
