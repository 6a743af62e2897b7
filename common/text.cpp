/*
 * Cuts, compares and converts text held as bytes, with no locale in the comparison. The UTF-8
 * helpers find characters by their lead bytes and do not validate the sequences. Functions that
 * return a string_view, and the lines from TextLines, point into the caller's buffer, which must
 * outlive them; the converters build new strings. CompareText and FoldText share FoldLetter, so a
 * folded key agrees with the comparison.
 */
#include "common/text.h"

#include <algorithm>
#include <cstdio>

namespace qm {

std::string_view UpToNul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Counts lead bytes and breaks once the count passes `limit`, so a result of limit + 1 means "more
// than limit", not an exact total.
std::size_t CountCharsUpTo(std::string_view utf8, std::size_t limit) {
  std::size_t chars = 0;
  for (const char c : utf8) {
    // Continuation bytes (10xxxxxx) belong to the character before them.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars > limit) break;
  }
  return chars;
}

std::string_view LimitedText(std::string_view text) {
  // The cut comes first, so that whatever follows the NUL does not count towards the limit.
  text = UpToNul(text);
  return CountCharsUpTo(text, kMaxTextChars) > kMaxTextChars ? std::string_view{} : text;
}

namespace {

// Only ASCII capitals change; bytes of multi-byte characters lie outside A-Z and pass through, so
// folding cannot damage UTF-8.
char FoldLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    // Plain char is signed on some platforms and unsigned on others; the cast fixes the order.
    // 0xC3 becomes -61 and sorts before 'a' (97).
    const auto x = static_cast<signed char>(FoldLetter(a[i]));
    const auto y = static_cast<signed char>(FoldLetter(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string FoldText(std::string_view text) {
  std::string folded;
  FoldInto(folded, text);
  return folded;
}

void FoldInto(std::string& folded, std::string_view text) {
  folded.assign(text);
  for (char& c : folded) c = FoldLetter(c);
}

std::string_view FirstChars(std::string_view text, std::size_t chars) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at) {
    // Stops at the lead byte of the first character not wanted, so the last one kept has all its
    // bytes. For "aéb" and 2 characters it breaks at 'b' and returns three bytes.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == chars) break;
  }
  return text.substr(0, at);
}

std::string_view FirstBytes(std::string_view text, std::size_t bytes) {
  // Past this return text[bytes] exists: it is the first byte to be dropped. While that is a
  // continuation byte the cut would split a character, so it moves back: "aé" cut to 2 bytes gives
  // "a".
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

std::string FormatSize(double bytes) {
  char text[48];
  // 1023 gives "1023 Bytes" and 1536 gives "1.50 KB". GB is the last step, so larger sizes only
  // get more digits.
  if (bytes < 1024.0) {
    std::snprintf(text, sizeof text, "%0.0f Bytes", bytes);
  } else if (bytes < 1048576.0) {
    std::snprintf(text, sizeof text, "%0.2f KB", bytes / 1024.0);
  } else if (bytes < 1073741824.0) {
    std::snprintf(text, sizeof text, "%0.2f MB", bytes / 1048576.0);
  } else {
    std::snprintf(text, sizeof text, "%0.2f GB", bytes / 1073741824.0);
  }
  return text;
}

std::string UnescapeMountText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs three characters after the backslash. The first digit stops at 3 so that the
    // value fits a byte: \377 is 255, and \040 is 0 * 64 + 4 * 8 + 0 = 32, a space.
    if (text[i] == '\\' && text.size() - i > 3) {
      const char d0 = text[i + 1], d1 = text[i + 2], d2 = text[i + 3];
      if (d0 >= '0' && d0 <= '3' && d1 >= '0' && d1 <= '7' && d2 >= '0' && d2 <= '7') {
        out.push_back(static_cast<char>((d0 - '0') * 64 + (d1 - '0') * 8 + (d2 - '0')));
        // With the loop's own step this passes all four characters. Decoded output is not scanned
        // again, so \134040 gives the text \040 and not a space.
        i += 3;
        continue;
      }
    }
    // A backslash that starts no complete octal escape is kept as it stands.
    out.push_back(text[i]);
  }
  return out;
}

namespace {

// The UTF-8 bytes of `c` written at `out`; returns the end.
char* EncodeUtf8(char* out, char32_t c) {
  // Callers provide room for four bytes. The lead byte holds the top bits and each later byte six
  // more: U+00E9 becomes C3 A9.
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(bytes, c));
}

std::string Utf16ToUtf8(std::u16string_view units) {
  // Each unit gives at most three bytes (a pair of them four): the text is
  // written into room made once, then cut to what was written.
  std::string out(3 * units.size(), '\0');
  char* end = out.data();
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low_follows =
        i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    if (unit < 0x80) {
      *end++ = static_cast<char>(unit);
    } else if (high && low_follows) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The
      // ++i consumes the low half, which would otherwise come round again as a lone surrogate.
      end = EncodeUtf8(end, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Only the lone unit is replaced; the unit after it is still converted on its own.
      end = EncodeUtf8(end, 0xFFFD);
    } else {
      end = EncodeUtf8(end, unit);
    }
  }
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

char32_t Cp437ToUnicode(unsigned char byte) {
  static constexpr char16_t kUpperHalf[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
      0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
      0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
      0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
      0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
      0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
      0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
      0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
      0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
      0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
      0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  // The table starts at byte 0x80, so 0x82 takes entry 2, U+00E9.
  return byte < 0x80 ? byte : kUpperHalf[byte - 0x80];
}

bool IsDeletionMarkAt(std::string_view text, std::size_t position) {
  const auto continues = [&](std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  // E5 followed by two continuation bytes is a character; E5 before an ASCII letter, or too near
  // the end for two more bytes, is a mark.
  return position < text.size() && static_cast<unsigned char>(text[position]) == 0xE5 &&
         !(continues(position + 1) && continues(position + 2));
}

std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    // min turns npos into the text's size, so a last line without a line end is kept.
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end;
    // Steps over one line end only, so "a\r\n\nb" gives "a", an empty line and "b".
    if (at < text.size()) at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
  }
  return lines;
}

}  // namespace qm
