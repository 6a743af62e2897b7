/*
 * Formats raw bytes as pane text: each function sizes its string from the capped byte count, then
 * overwrites the filler where a byte is to be shown.
 */
#include "preview/preview_texts.h"

#include <algorithm>

namespace qm {

std::string HexPaneText(std::span<const std::uint8_t> data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t count = std::min(data.size(), kHexPaneBytes);
  // Filling with tabs leaves only the digits to write: 0x4F becomes a tab and "4F".
  std::string text(count * 3, '\t');
  for (std::size_t i = 0; i < count; ++i) {
    text[i * 3 + 1] = kDigits[data[i] >> 4];
    text[i * 3 + 2] = kDigits[data[i] & 0x0F];
  }
  return text;
}

std::string RawPaneText(std::span<const std::uint8_t> data) {
  const std::size_t count = std::min(data.size(), kRawTextBytes);
  std::string text(count, ' ');
  for (std::size_t i = 0; i < count; ++i)
    if (data[i] >= 0x20 && data[i] < 0x80) text[i] = static_cast<char>(data[i]);
  return text;
}

std::string PlainPaneText(std::span<const std::uint8_t> data) {
  const std::size_t count = std::min(data.size(), kTextPaneChars);
  std::string text(count, ' ');
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = data[i];
    // A tab byte is outside these ranges and becomes a space.
    if (byte == '\r' || byte == '\n' || (byte >= 0x20 && byte < 0x7F)) text[i] = static_cast<char>(byte);
  }
  return text;
}

}  // namespace qm
