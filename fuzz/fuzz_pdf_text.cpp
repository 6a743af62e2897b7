// Arbitrary bytes as the start of a PDF file: the stream search, the inflate
// loop and the text scanner must stay inside the data and end. The output of
// the streams is bounded by ten times the input, so each input stays quick.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "preview/pdf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The extractor keeps its inflate state and buffer from one file to the next.
  static qm::PdfTextExtractor extractor;
  static std::string text;
  extractor.Extract(std::span(data, size), text);
  // The scanner on the raw bytes too, as an uncompressed content stream.
  static qm::PdfTextScanner scanner;
  scanner.Reset();
  text.clear();
  scanner.Feed(std::span(data, size), text);
  return 0;
}
