#include "preview/pdf_text.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string_view>

#include "common/checked_math.h"

namespace qm {
namespace {

bool IsPdfSpace(char c) { return c == ' ' || c == '\r' || c == '\n'; }

constexpr std::uint32_t Pack(char a, char b) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 8) | static_cast<unsigned char>(b);
}

// Reads "12.5" forwards from the characters collected backwards; the part
// after a second point is ignored, as a C number conversion would.
double ParseUnsigned(const char* reversed, std::size_t count) {
  double value = 0;
  double scale = 0;  // 0 before the point, then 0.1, 0.01, ...
  bool digits = false;
  for (std::size_t i = count; i-- > 0;) {
    const char c = reversed[i];
    if (c == '.') {
      if (scale != 0) break;
      scale = 0.1;
      continue;
    }
    digits = true;
    if (scale == 0) {
      value = value * 10 + (c - '0');
    } else {
      value += (c - '0') * scale;
      scale /= 10;
    }
  }
  return digits ? value : -1;
}

}  // namespace

// ---- Text scanner ----

void PdfTextScanner::Reset() {
  window_.fill(' ');
  end_ = 0;
  last4_ = 0x20202020u;
  in_text_ = false;
  in_string_ = false;
  escape_ = false;
}

void PdfTextScanner::Shift(char c) {
  window_[end_ & (kRing - 1)] = c;
  ++end_;
  last4_ = (last4_ << 8) | static_cast<unsigned char>(c);
}

double PdfTextScanner::NumberEndingAt(std::size_t from) const {
  std::size_t n = from;
  while (n < kWindow && Back(n) == ' ') ++n;
  char reversed[kWindow];
  std::size_t count = 0;
  for (; n < kWindow; ++n) {
    const char c = Back(n);
    if ((c < '0' || c > '9') && c != '.') break;
    reversed[count++] = c;
  }
  return ParseUnsigned(reversed, count);
}

// The window's last four characters against "<space>TD<space>" (a move to the
// next line by an offset: a large vertical step is a new line, a small one a
// column) and "<space>ET<space>" (the end of a text object).
void PdfTextScanner::InTextOperators(std::string& out) {
  if (!IsPdfSpace(Back(0)) || !IsPdfSpace(Back(3))) return;
  const std::uint32_t middle = (last4_ >> 8) & 0xFFFFu;
  if (middle == Pack('T', 'D')) {
    const double step = NumberEndingAt(4);
    if (step > 1) {
      out += "\r\n";
    } else if (step < 1) {
      out += '\t';
    }
  } else if (middle == Pack('E', 'T')) {
    out += "\r\n";
    in_text_ = false;
  }
}

void PdfTextScanner::OnCharacter(char c, std::string& out) {
  if (in_text_ && !in_string_) InTextOperators(out);
  if (in_string_) {
    if (c == ')' && !escape_) {
      in_string_ = false;
    } else if (c == '\\' && !escape_) {
      escape_ = true;
    } else {
      escape_ = false;
      if (c >= 0x20 && c <= 0x7E) out += c;
    }
  } else if (c == '(' && in_text_ && !escape_) {
    // The number before a string in a TJ array is a kerning step in
    // thousandths of the font size: a wide one separates words or columns.
    const double kerning = NumberEndingAt(0);
    const long long step = kerning < 0 ? -1 : static_cast<long long>(kerning);
    if (step > 1000) {
      out += '\t';
    } else if (step > 100) {
      out += ' ';
    }
    in_string_ = true;
  }
  Shift(c);
  if (!in_text_ && IsPdfSpace(c) && IsPdfSpace(Back(3)) && ((last4_ >> 8) & 0xFFFFu) == Pack('B', 'T')) in_text_ = true;
}

void PdfTextScanner::ShiftRun(const std::uint8_t* begin, const std::uint8_t* end) {
  if (end - begin > static_cast<std::ptrdiff_t>(kRing)) begin = end - kRing;
  for (; begin != end; ++begin) Shift(static_cast<char>(*begin));
}

const std::uint8_t* PdfTextScanner::SkipOutsideText(const std::uint8_t* at, const std::uint8_t* end) {
  const std::uint8_t* const begin = at;
  std::uint32_t last4 = last4_;
  for (; at != end; ++at) {
    last4 = (last4 << 8) | *at;
    if (((last4 >> 8) & 0xFFFFu) == Pack('B', 'T') && IsPdfSpace(static_cast<char>(last4 & 0xFF)) &&
        IsPdfSpace(static_cast<char>(last4 >> 24))) {
      ++at;
      in_text_ = true;
      break;
    }
  }
  ShiftRun(begin, at);
  return at;
}

const std::uint8_t* PdfTextScanner::CopyStringRun(const std::uint8_t* at, const std::uint8_t* end, std::string& out) {
  const std::uint8_t* stop = at;
  bool printable = true;
  for (; stop != end && *stop != ')' && *stop != '\\'; ++stop) printable &= *stop >= 0x20 && *stop <= 0x7E;
  if (printable) {
    out.append(reinterpret_cast<const char*>(at), static_cast<std::size_t>(stop - at));
  } else {
    for (const std::uint8_t* c = at; c != stop; ++c)
      if (*c >= 0x20 && *c <= 0x7E) out += static_cast<char>(*c);
  }
  ShiftRun(at, stop);
  return stop;
}

void PdfTextScanner::Feed(std::span<const std::uint8_t> bytes, std::string& out) {
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  while (at != end) {
    if (!in_text_) {
      at = SkipOutsideText(at, end);
    } else if (in_string_ && !escape_ && *at != ')' && *at != '\\') {
      at = CopyStringRun(at, end, out);
    } else {
      OnCharacter(static_cast<char>(*at++), out);
    }
  }
}

// ---- Extractor ----

struct PdfTextExtractor::Inflater {
  z_stream stream{};
  bool ready = false;

  Inflater() { ready = inflateInit(&stream) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
};

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::string_view kStream = "stream";
constexpr std::string_view kEndStream = "endstream";
// The output of all streams together stays within this many times the data,
// so that a small damaged or hostile file cannot inflate without end.
constexpr std::size_t kOutputFactor = 10;

// The first `word` at or after `from` that leaves at least one byte after it.
std::size_t FindMarker(std::string_view data, std::string_view word, std::size_t from) {
  const std::size_t at = data.find(word, from);
  if (at == std::string_view::npos || at + word.size() >= data.size()) return std::string_view::npos;
  return at;
}

}  // namespace

PdfTextExtractor::PdfTextExtractor() : inflater_(std::make_unique<Inflater>()), chunk_(kChunkSize) {}

PdfTextExtractor::~PdfTextExtractor() = default;

std::size_t PdfTextExtractor::InflateStream(std::span<const std::uint8_t> stream, std::size_t budget,
                                            std::string& text) {
  z_stream& z = inflater_->stream;
  if (inflateReset(&z) != Z_OK) return 0;
  scanner_.Reset();
  std::size_t produced = 0;
  std::size_t fed = 0;
  z.avail_in = 0;
  while (produced < budget) {
    if (z.avail_in == 0 && fed < stream.size()) {
      const std::size_t piece = std::min<std::size_t>(stream.size() - fed, UINT_MAX);
      // zlib's interface is not const-correct; it only reads the input.
      z.next_in = const_cast<Bytef*>(stream.data() + fed);
      z.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    const std::size_t room = std::min(chunk_.size(), budget - produced);
    z.next_out = chunk_.data();
    z.avail_out = static_cast<uInt>(room);
    const int result = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = room - z.avail_out;
    if (got > 0) {
      scanner_.Feed(std::span(chunk_.data(), got), text);
      produced += got;
    }
    // An error keeps what came out before it: a damaged stream still shows
    // the text it held up to the damage.
    if (result != Z_OK) break;
  }
  return produced;
}

PreviewKind PdfTextExtractor::Extract(std::span<const std::uint8_t> data, std::string& text) {
  text.clear();
  // Text-heavy files give about as much text as they hold bytes: one
  // allocation instead of a string that doubles its way up (pages not
  // written to cost nothing).
  text.reserve(data.size() + data.size() / 2);
  static constexpr std::uint8_t kMagic[] = {'%', 'P', 'D', 'F'};
  if (data.size() < 5 || !std::equal(std::begin(kMagic), std::end(kMagic), data.begin()))
    return PreviewKind::NotAvailable;
  if (!inflater_->ready) return PreviewKind::PdfWithoutText;

  const std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
  std::size_t budget = SaturatingMul(data.size(), kOutputFactor);
  std::size_t position = 0;
  while (budget > 0) {
    const std::size_t begin_marker = FindMarker(all, kStream, position);
    if (begin_marker == std::string_view::npos) break;
    const std::size_t end_marker = FindMarker(all, kEndStream, begin_marker + kStream.size());
    if (end_marker == std::string_view::npos) break;
    // The data sits between the line end after "stream" and the one before
    // "endstream"; either may be CR LF, CR or LF.
    std::size_t begin = begin_marker + kStream.size();
    if (all[begin] == '\r') ++begin;
    if (begin < end_marker && all[begin] == '\n') ++begin;
    std::size_t end = end_marker;
    if (end > begin && all[end - 1] == '\n') --end;
    if (end > begin && all[end - 1] == '\r') --end;
    if (end > begin) budget -= InflateStream(data.subspan(begin, end - begin), budget, text);
    position = end_marker + kEndStream.size();
  }
  if (text.size() < text.capacity() / 4) text.shrink_to_fit();
  return text.empty() ? PreviewKind::PdfWithoutText : PreviewKind::PlainText;
}

}  // namespace qm
