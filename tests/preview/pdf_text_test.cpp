#include "preview/pdf_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "support/tool_files.h"

namespace qm {
namespace {

using test::Bytes;

std::string Scan(const std::string& content) {
  PdfTextScanner scanner;
  std::string out;
  scanner.Feed(Bytes(content), out);
  return out;
}

std::string Deflate(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
  out.resize(size);
  return out;
}

// A minimal file around raw stream bytes: enough for the marker search, which
// is all the extractor reads.
std::string StreamObject(const std::string& raw, const std::string& after_keyword = "\n",
                         const std::string& before_end = "\n") {
  return "4 0 obj<</Length " + std::to_string(raw.size()) + "/Filter/FlateDecode>>stream" + after_keyword + raw +
         before_end + "endstream\nendobj\n";
}

struct Extracted {
  PreviewKind kind;
  std::string text;
};

Extracted Extract(const std::vector<std::uint8_t>& data) {
  static PdfTextExtractor extractor;
  Extracted result;
  result.kind = extractor.Extract(data, result.text);
  return result;
}

Extracted Extract(const std::string& data) { return Extract(Bytes(data)); }

// One page whose content stream is `content`, uncompressed, for qpdf to rewrite.
std::string HandWrittenPdf(const std::string& content) {
  return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
         "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
         "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
         "/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
         "4 0 obj<</Length " + std::to_string(content.size()) + ">>stream\n" + content +
         "\nendstream endobj\n5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
         "trailer<</Root 1 0 R>>\n%%EOF\n";
}

// Td (lower-case d) moves without a line break; TD by 14.4 starts a line;
// TJ kerning of -250 is a space and -1200 a tab; escaped parentheses are
// text; the ET before the next BT ends a line (the last ET of a stream has
// no character after it, so it adds nothing).
const std::string kPageContent =
    "BT /F1 12 Tf 72 720 Td (Hello) Tj 100 0 Td (there) Tj 0 -14.4 TD (Second line) Tj\n"
    "[(A) -250 (B) -1200 (C)] TJ 0 -14.4 TD (esc \\(x\\) \\\\ end) Tj ET\n"
    "BT 72 600 Td (After) Tj ET";
const std::string kPageText = "Hellothere\r\nSecond lineA B\tC\r\nesc (x) \\ end\r\nAfter";

std::vector<std::uint8_t> QpdfFile(const std::string& options) {
  const test::TempDir dir;
  dir.WriteFile("raw.pdf", Bytes(HandWrittenPdf(kPageContent)));
  return test::ToolFileIn(dir, "qpdf --warning-exit-0 " + options + " raw.pdf out.pdf", "out.pdf");
}

TEST(PdfTextScanner, TextOperatorsAndStrings) {
  struct Case {
    const char* content;
    const char* text;
  };
  const Case cases[] = {
      {"BT (a) Tj 0 -14.4 TD (b) Tj ET x", "a\r\nb\r\n"},
      {"BT 10 20 Td (a) Tj 30 0 Td (b) Tj ET x", "ab\r\n"},
      // A small step is a column, a step of exactly 1 nothing.
      {"BT (a) 5 0.5 TD (b) 0 1 TD (c) Tj ET x", "a\tbc\r\n"},
      {"BT (a) 0 -2\nTD\n(b) Tj ET x", "a\r\nb\r\n"},
      // Kerning: above 100 a space, above 1000 a tab, fractions dropped.
      {"BT [(a) -250 (b) -1200 (c) -100 (d) 100.9 (e) 101 (f) 1000 (g) 1001 (h)] TJ", "a b\tcde f g\th"},
      {"(no) Tj BT (yes) Tj ET (no) Tj x", "yes\r\n"},
      {"xBT (no) Tj BTx (no) Tj\rBT\r(yes)", "yes"},
      {"BT (a\\)b\\\\c\\(d\\n) Tj", "a)b\\c(dn"},
      {"BT (a\x01\x7f\xff" "b\tc) Tj", "abc"},
      // Operators inside a string are text.
      {"BT ( ET 9 TD ) Tj (b) Tj ET x", " ET 9 TD b\r\n"},
      {"BT 0 -14.4 TD", ""},
      {"BT 0 -14.4 Td x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.content), c.text) << c.content;
}

TEST(PdfTextScanner, StateCarriesAcrossPiecesUntilReset) {
  const std::string content = kPageContent + " x";
  PdfTextScanner scanner;
  std::string byte_by_byte;
  for (const char c : content) scanner.Feed(Bytes(std::string(1, c)), byte_by_byte);
  EXPECT_EQ(byte_by_byte, Scan(content));

  std::string out;
  scanner.Reset();
  scanner.Feed(Bytes("BT (a"), out);
  scanner.Reset();
  scanner.Feed(Bytes("b) Tj (c) Tj"), out);
  EXPECT_EQ(out, "a");
}

TEST(PdfTextExtractor, QpdfFilesGiveThePageText) {
  for (const char* options : {"--compress-streams=y", "--compress-streams=y --object-streams=generate",
                              "--compress-streams=y --linearize"}) {
    const std::vector<std::uint8_t> pdf = QpdfFile(options);
    ASSERT_FALSE(pdf.empty()) << options;
    const Extracted result = Extract(pdf);
    EXPECT_EQ(result.kind, PreviewKind::PlainText) << options;
    EXPECT_EQ(result.text, kPageText) << options;
  }
}

// Only Flate streams are read: a stream stored as it is and a page holding
// only a picture show no text.
TEST(PdfTextExtractor, UncompressedContentAndPicturesGiveNoText) {
  const std::vector<std::uint8_t> plain = QpdfFile("--compress-streams=n --decode-level=generalized");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(Extract(plain).kind, PreviewKind::PdfWithoutText);
  EXPECT_EQ(Extract(HandWrittenPdf(kPageContent)).kind, PreviewKind::PdfWithoutText);

  // The system's ImageMagick may not write PDF files (its security policy),
  // so its JPEG goes into a page that qpdf then writes with a compressed
  // content stream.
  const test::TempDir dir;
  const std::vector<std::uint8_t> jpeg =
      test::ToolFileIn(dir, test::kConvert + " -size 64x48 -seed 3 plasma:fractal pic.jpg", "pic.jpg");
  ASSERT_GT(jpeg.size(), 100u);
  const std::string draw = "q 64 0 0 48 0 0 cm /Im0 Do Q";
  const std::string page =
      "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
      "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 64 48]/Contents 4 0 R"
      "/Resources<</XObject<</Im0 5 0 R>>>>>>endobj\n"
      "4 0 obj<</Length " + std::to_string(draw.size()) + ">>stream\n" + draw + "\nendstream endobj\n"
      "5 0 obj<</Type/XObject/Subtype/Image/Width 64/Height 48/ColorSpace/DeviceRGB/BitsPerComponent 8"
      "/Filter/DCTDecode/Length " + std::to_string(jpeg.size()) + ">>stream\n" +
      std::string(jpeg.begin(), jpeg.end()) + "\nendstream endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
  dir.WriteFile("picture.pdf", Bytes(page));
  const std::vector<std::uint8_t> picture =
      test::ToolFileIn(dir, "qpdf --warning-exit-0 --compress-streams=y picture.pdf out.pdf", "out.pdf");
  ASSERT_GT(picture.size(), jpeg.size());
  const Extracted result = Extract(picture);
  EXPECT_EQ(result.kind, PreviewKind::PdfWithoutText);
  EXPECT_EQ(result.text, "");
}

TEST(PdfTextExtractor, OnlyDataStartingWithPdfMagic) {
  EXPECT_EQ(Extract(std::string()).kind, PreviewKind::NotAvailable);
  EXPECT_EQ(Extract("%PDF").kind, PreviewKind::NotAvailable);
  EXPECT_EQ(Extract("%PDx-1.4\n" + StreamObject(Deflate("BT (a) Tj ET x"))).kind, PreviewKind::NotAvailable);
  EXPECT_EQ(Extract(" %PDF-1.4\n" + StreamObject(Deflate("BT (a) Tj ET x"))).kind, PreviewKind::NotAvailable);
  EXPECT_EQ(Extract("%PDF-").kind, PreviewKind::PdfWithoutText);
}

TEST(PdfTextExtractor, StreamBoundsAndLineEnds) {
  const std::string raw = Deflate("BT (a) Tj ET x");
  struct Case {
    std::string data;
    const char* text;
  };
  const Case cases[] = {
      {"%PDF-1.4\n" + StreamObject(raw, "\r\n", "\r\n"), "a\r\n"},
      {"%PDF-1.4\n" + StreamObject(raw, "\r", "\r"), "a\r\n"},
      {"%PDF-1.4\n" + StreamObject(raw, "\n", ""), "a\r\n"},
      // The end marker must leave a byte after it.
      {"%PDF-1.4\nstream\n" + raw + "\nendstream", ""},
      {"%PDF-1.4\nstream\n" + raw + "\nendstream ", "a\r\n"},
      // Each stream starts the scanner afresh: an open string does not carry on.
      {"%PDF-1.4\n" + StreamObject(Deflate("BT (a")) + StreamObject(Deflate("b) Tj")), "a"},
      {"%PDF-1.4\n" + StreamObject(Deflate("BT (a) Tj ET x")) + StreamObject(Deflate("BT (b) Tj")), "a\r\nb"},
      // A stream damaged after its start still shows what came out before the damage.
      {"%PDF-1.4\n" + StreamObject(raw.substr(0, raw.size() - 6)), "a"},
      {"%PDF-1.4\n" + StreamObject("garbage" + raw) + StreamObject(Deflate("BT (b) Tj")), "b"},
      {"%PDF-1.4\nendstream " + StreamObject(raw), ""},
  };
  for (const Case& c : cases) {
    const Extracted result = Extract(c.data);
    EXPECT_EQ(result.text, c.text) << c.data;
    EXPECT_EQ(result.kind, *c.text ? PreviewKind::PlainText : PreviewKind::PdfWithoutText) << c.data;
  }
}

// A cut file shows the start of the whole file's text, or no text once the
// stream's end marker is gone; it never reads beyond its end.
TEST(PdfTextExtractor, CutFileGivesTheStartOfItsText) {
  const std::vector<std::uint8_t> pdf = QpdfFile("--compress-streams=y");
  ASSERT_FALSE(pdf.empty());
  for (std::size_t length = 0; length <= pdf.size(); length += 1 + length / 16) {
    const std::vector<std::uint8_t> cut(pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(length));
    const Extracted result = Extract(cut);
    if (length < 5) {
      EXPECT_EQ(result.kind, PreviewKind::NotAvailable);
    } else {
      EXPECT_EQ(result.kind, result.text.empty() ? PreviewKind::PdfWithoutText : PreviewKind::PlainText);
      EXPECT_TRUE(kPageText.starts_with(result.text)) << length << ": " << result.text;
    }
  }
}

// Text larger than the inflate buffer comes out whole, and the extractor
// gives the same result when used again.
TEST(PdfTextExtractor, LongStreamComesOutWhole) {
  // Words of random letters, so that the stream does not compress below a
  // tenth of its size.
  std::uint32_t seed = 7;
  std::string content = "BT /F1 10 Tf\n";
  for (int line = 0; line < 8000; ++line) {
    std::string word;
    for (int i = 0; i < 12; ++i) {
      seed = seed * 1103515245u + 12345u;
      word += static_cast<char>('a' + (seed >> 16) % 26);
    }
    content += "0 -12 TD [(" + word + ") -300 (" + std::to_string(line) + ")] TJ\n";
  }
  content += "ET\n";
  const std::string expected = Scan(content);
  ASSERT_GT(expected.size(), 150'000u);
  const std::string file = "%PDF-1.4\n" + StreamObject(Deflate(content));
  ASSERT_GT(10 * file.size(), content.size());
  for (int use = 0; use < 2; ++use) {
    const std::string text = Extract(file).text;
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
  }
}

// All streams together inflate to at most ten times the data: a small file
// of highly compressible streams stops there.
TEST(PdfTextExtractor, OutputOfAllStreamsStaysWithinTenTimesTheData) {
  std::string content = "BT ";
  for (int i = 0; i < 100000; ++i) content += "(xxxxxxxxxx) Tj ";
  std::string file = "%PDF-1.4\n";
  for (int i = 0; i < 4; ++i) file += StreamObject(Deflate(content));
  const std::size_t budget = 10 * file.size();
  ASSERT_LT(budget, content.size());
  const Extracted result = Extract(file);
  EXPECT_EQ(result.kind, PreviewKind::PlainText);
  // Ten of every sixteen inflated bytes are text.
  EXPECT_LE(result.text.size(), budget * 10 / 16 + 10);
  EXPECT_GE(result.text.size(), budget * 10 / 16 - 20);
}

}  // namespace
}  // namespace qm
