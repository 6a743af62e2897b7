#pragma once
// The readable text of a PDF file: the strings shown between BT and ET in its
// Flate-compressed content streams, with line breaks and tabs guessed from the
// text positioning operators. The data may be the start of a deleted file, so
// the extractor looks for stream markers instead of following the cross
// reference table, and takes whatever a damaged stream still inflates to.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "preview/preview_kind.h"

namespace qm {

// Picks text out of one decompressed content stream. The bytes may come in
// pieces; the state carries from one Feed to the next until Reset.
class PdfTextScanner {
 public:
  PdfTextScanner() { Reset(); }
  // Back to the state at the start of a stream.
  void Reset();
  // Scans `bytes`, appending the text they show to `out`.
  void Feed(std::span<const std::uint8_t> bytes, std::string& out);

 private:
  static constexpr std::size_t kWindow = 15;
  // Characters of the window counted back from its end: Back(0) is the last.
  char Back(std::size_t n) const { return window_[(end_ - 1 - n) & (kRing - 1)]; }
  void Shift(char c);
  // Shifts a run of bytes in: only its last characters stay in the window.
  void ShiftRun(const std::uint8_t* begin, const std::uint8_t* end);
  // The fast paths of Feed: bytes outside a text object up to the BT that
  // starts one, and the plain characters of a string. Each returns where it
  // stopped.
  const std::uint8_t* SkipOutsideText(const std::uint8_t* at, const std::uint8_t* end);
  const std::uint8_t* CopyStringRun(const std::uint8_t* at, const std::uint8_t* end, std::string& out);
  // The number whose last character is at Back(from), read backwards over
  // spaces, digits and points; -1 when there is none.
  double NumberEndingAt(std::size_t from) const;
  void InTextOperators(std::string& out);
  void OnCharacter(char c, std::string& out);

  static constexpr std::size_t kRing = 16;
  std::array<char, kRing> window_{};
  std::size_t end_ = 0;
  // The last four characters, the newest in the low byte: the operator checks.
  std::uint32_t last4_ = 0;
  bool in_text_ = false;
  bool in_string_ = false;
  bool escape_ = false;
};

class PdfTextExtractor {
 public:
  PdfTextExtractor();
  ~PdfTextExtractor();
  PdfTextExtractor(const PdfTextExtractor&) = delete;
  PdfTextExtractor& operator=(const PdfTextExtractor&) = delete;

  // PlainText with `text` set; NotAvailable when the data is not a PDF
  // (shorter than 5 bytes or not starting with "%PDF"); PdfWithoutText when no
  // stream shows any text.
  PreviewKind Extract(std::span<const std::uint8_t> data, std::string& text);

 private:
  struct Inflater;
  // Inflates one stream into the scanner, at most `budget` bytes of output;
  // returns the number of bytes it produced.
  std::size_t InflateStream(std::span<const std::uint8_t> stream, std::size_t budget, std::string& text);

  std::unique_ptr<Inflater> inflater_;
  std::vector<std::uint8_t> chunk_;
  PdfTextScanner scanner_;
};

}  // namespace qm
