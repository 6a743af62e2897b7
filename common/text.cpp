#include "common/text.h"

namespace qm {

std::string_view UpToNul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::size_t CountCharsUpTo(std::string_view utf8, std::size_t limit) {
  std::size_t chars = 0;
  for (const char c : utf8) {
    // Continuation bytes (10xxxxxx) belong to the character before them.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars > limit) break;
  }
  return chars;
}

std::string_view LimitedText(std::string_view text) {
  text = UpToNul(text);
  return CountCharsUpTo(text, kMaxTextChars) > kMaxTextChars ? std::string_view{} : text;
}

}  // namespace qm
