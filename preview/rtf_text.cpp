/*
 * Extracts readable text from RTF in one pass over the bytes. Run hands each backslash to
 * ControlSymbol, which deals with escaped characters itself and passes words with their numbers to
 * ControlWord. They share the position at_ and add text through Emit or EmitText, which drop it
 * while skipping_ is set.
 */
#include "preview/rtf_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace qm {
namespace {

// Groups marked by these words are left out of the text: ControlWord skips from the word to the
// end of its group.
constexpr std::string_view kSkippedDestinations[] = {"fonttbl", "colortbl", "stylesheet", "info",   "pict",
                                                     "object",  "header",   "footer",     "themedata", "datastore",
                                                     "listtable", "listoverridetable", "rsidtbl", "generator",
                                                     "xmlnstbl", "latentstyles", "filetbl", "revtbl"};

bool IsLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class RtfReader {
 public:
  RtfReader(std::span<const std::uint8_t> data, std::size_t max_chars) : data_(data), max_(max_chars) {}

  std::string Run() {
    while (at_ < data_.size() && text_.size() < max_) {
      const std::uint8_t c = data_[at_++];
      if (c == '{') {
        // A nested group starts with the outer group's state, so skipping covers it too, and its
        // closing brace brings the saved state back. A closing brace with no open group is
        // ignored.
        groups_.push_back(skipping_);
      } else if (c == '}') {
        if (!groups_.empty()) {
          skipping_ = groups_.back();
          groups_.pop_back();
        }
      } else if (c == '\\') {
        ControlSymbol();
      } else if (c != '\r' && c != '\n') {
        Emit(c);
      }
    }
    return std::move(text_);
  }

 private:
  void Emit(std::uint8_t c) {
    if (skipping_) return;
    if (pending_skip_ > 0) {
      --pending_skip_;
      return;
    }
    text_.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ');
  }
  void EmitText(std::string_view text) {
    if (skipping_) return;
    // Run tests the limit only between tokens, and a line end adds two characters, so it is tested
    // again for each.
    for (char c : text)
      if (text_.size() < max_) text_.push_back(c);
  }

  void ControlSymbol() {
    if (at_ >= data_.size()) return;
    const std::uint8_t c = data_[at_];
    if (!IsLetter(c)) {
      ++at_;
      switch (c) {
        case '\\':
        case '{':
        case '}':
          Emit(c);
          break;
        case '~':
          Emit(' ');
          break;
        case '\'':
          HexByte();
          break;
        case '*':
          skipping_ = true;  // an optional destination: ignored when not understood
          break;
        case '\r':
        case '\n':
          EmitText("\r\n");
          break;
        default:
          break;
      }
      return;
    }
    const std::size_t start = at_;
    while (at_ < data_.size() && IsLetter(data_[at_]) && at_ - start < 32) ++at_;
    const std::string_view word(reinterpret_cast<const char*>(data_.data() + start), at_ - start);
    bool negative = false;
    if (at_ < data_.size() && data_[at_] == '-') {
      negative = true;
      ++at_;
    }
    long long parameter = 0;
    bool has_parameter = false;
    while (at_ < data_.size() && data_[at_] >= '0' && data_[at_] <= '9') {
      // Digits past the cap are consumed but not added. The value stays below 10,000,000,000, so a
      // long run of digits cannot overflow it.
      if (parameter < 1'000'000'000) parameter = parameter * 10 + (data_[at_] - '0');
      has_parameter = true;
      ++at_;
    }
    if (negative) parameter = -parameter;
    // One space ends the control word and belongs to it; a second one is text.
    if (at_ < data_.size() && data_[at_] == ' ') ++at_;
    ControlWord(word, has_parameter ? parameter : 1, has_parameter);
  }

  void ControlWord(std::string_view word, long long parameter, bool has_parameter) {
    if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
      EmitText("\r\n");
    } else if (word == "tab" || word == "cell") {
      EmitText("\t");
    } else if (word == "uc") {
      unicode_skip_ = static_cast<int>(std::clamp<long long>(parameter, 0, 8));
    } else if (word == "u" && has_parameter) {
      Emit(parameter > 0 && parameter < 0x80 ? static_cast<std::uint8_t>(parameter) : ' ');
      pending_skip_ = unicode_skip_;
    } else if (word == "bin" && has_parameter && parameter > 0) {
      // Binary data may contain braces and backslashes, so it is jumped over unparsed, at most to
      // the end of the data.
      at_ += std::min<std::size_t>(static_cast<std::size_t>(parameter), data_.size() - at_);
    } else if (std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
               std::end(kSkippedDestinations)) {
      skipping_ = true;
    }
  }

  void HexByte() {
    if (at_ + 1 >= data_.size()) return;
    const int high = HexValue(data_[at_]);
    const int low = HexValue(data_[at_ + 1]);
    // at_ has not moved yet, so after a bad escape these characters are read as ordinary input. A
    // good one such as \'41 gives 4 * 16 + 1 = 65, "A".
    if (high < 0 || low < 0) return;
    at_ += 2;
    Emit(static_cast<std::uint8_t>(high * 16 + low));
  }

  std::span<const std::uint8_t> data_;
  std::size_t max_;
  std::size_t at_ = 0;
  std::string text_;
  bool skipping_ = false;
  // Each open group's skipping state from before it, restored at its end.
  std::vector<bool> groups_;
  int unicode_skip_ = 1;
  int pending_skip_ = 0;
};

}  // namespace

std::string RtfText(std::span<const std::uint8_t> data, std::size_t max_chars) {
  return RtfReader(data, max_chars).Run();
}

}  // namespace qm
