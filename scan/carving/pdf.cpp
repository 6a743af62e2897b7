// PDF: a linearized file states its length in the linearization dictionary
// near its start ("/L <bytes>"); any other file is taken to end at its first
// end-of-file marker ("%%EOF" between matching line ends).
#include <cstring>
#include <string_view>

#include "scan/carving/carve_formats.h"

namespace qm {
namespace {

constexpr std::uint64_t kPdfSearchLimit = 40'960'000;
constexpr std::uint64_t kPdfFallbackSize = 1'048'576;
constexpr std::size_t kMaxLengthDigits = 12;

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The value of a digit string the way C's "%i" reads it: a leading 0 makes
// it octal, and the value ends at the first digit the base does not have.
std::uint64_t ReadInteger(const std::uint8_t* digits, std::size_t count) {
  const bool octal = count > 1 && digits[0] == '0';
  const unsigned base = octal ? 8 : 10;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count && digits[i] - '0' < static_cast<int>(base); ++i) {
    value = value * base + static_cast<unsigned>(digits[i] - '0');
  }
  return value;
}

bool BytesAre(CarveReader& reader, std::uint64_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = reader.Byte(at + i);
    if (!c || *c != static_cast<std::uint8_t>(text[i])) return false;
  }
  return true;
}

// The length from a linearization dictionary in the first sector: the digits
// after the first "/L " that is followed by a digit, ended by the next name
// ('/') or by white space. Nullopt when the first sector has none.
std::optional<std::uint64_t> LinearizedLength(CarveReader& reader) {
  const std::uint32_t s = reader.SectorSize();
  for (std::uint64_t at = 0; at + 3 <= s; ++at) {
    const auto digit = reader.Byte(at + 3);
    if (!digit) return std::nullopt;
    if (!IsDigit(*digit) || !BytesAre(reader, at, "/L ")) continue;
    std::uint8_t digits[kMaxLengthDigits];
    std::size_t count = 0;
    for (; count < kMaxLengthDigits; ++count) {
      const auto c = reader.Byte(at + 3 + count);
      if (!c) return std::nullopt;
      if (*c == '/' || *c == ' ' || *c == '\r' || *c == '\n') return ReadInteger(digits, count);
      if (!IsDigit(*c)) return std::nullopt;
      digits[count] = *c;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The size up to the first end-of-file marker. The search looks at the file
// through a window of two sectors, so a marker that straddles a sector
// boundary is seen whole; a window that cannot be read ends the search at
// its start.
std::uint64_t EndOfFileMarker(CarveReader& reader) {
  const std::uint64_t s = reader.SectorSize();
  const auto window_start = [s](std::uint64_t at) { return at / s * s; };
  // Where the search ends when the byte at `at` cannot be had: at the start
  // of the first window that holds it.
  const auto unreadable = [&](std::uint64_t at) { return at / s == 0 ? 0 : (at / s - 1) * s; };
  std::uint64_t x = 0;
  while (window_start(x) < kPdfSearchLimit) {
    const auto run = reader.BytesFrom(x);
    if (run.empty()) return unreadable(x);
    const auto* percent = static_cast<const std::uint8_t*>(std::memchr(run.data(), '%', run.size()));
    if (percent == nullptr) {
      x += run.size();
      continue;
    }
    const std::uint64_t p = x + static_cast<std::uint64_t>(percent - run.data());
    x = p + 1;
    if (!BytesAre(reader, p, "%%EOF")) continue;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    if (p >= 2 && BytesAre(reader, p - 2, "\r\n%%EOF\r\n")) {
      start = p - 2;
      length = 9;
    } else if (p >= 1 && (BytesAre(reader, p - 1, "\n%%EOF\n") || BytesAre(reader, p - 1, "\r%%EOF\r"))) {
      start = p - 1;
      length = 7;
    } else {
      continue;
    }
    if (window_start(start) >= kPdfSearchLimit) break;
    // The whole window must be readable for the marker to count.
    const std::uint64_t window_end = window_start(start) + 2 * s;
    if (!reader.Byte(window_end - 1)) return unreadable(window_end - 1);
    return start + length;
  }
  return kPdfFallbackSize;
}

}  // namespace

bool PdfMatches(Sector p) { return p.size() >= 4 && p[0] == '%' && p[1] == 'P' && p[2] == 'D' && p[3] == 'F'; }

std::optional<Carved> PdfMeasure(CarveReader& reader) {
  if (reader.Cancelled()) return std::nullopt;
  if (const auto length = LinearizedLength(reader)) return Carved{CarvedType::Pdf, *length};
  const std::uint64_t size = EndOfFileMarker(reader);
  return Carved{CarvedType::Pdf, size >= kPdfSearchLimit ? kPdfFallbackSize : size};
}

}  // namespace qm
