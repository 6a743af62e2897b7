/*
 * Builds Word documents and templates in memory, with their text at known offsets, and checks the
 * kind and text read back from them. For documents, text bytes go into a stream behind an
 * information block, and that stream is either wrapped in a compound file with other streams or
 * replaced by bare data with the block at offset 0. Template data is a head of fixed length with
 * the text right behind it. The expected results rest on these offsets, so the builders and the
 * case tables have to change together.
 */
#include "preview/word_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/compound_file_writer.h"

namespace qm {
namespace {

using test::CompoundStream;
using test::PatternBytes;
using test::WriteCompoundFile;

// A literal passed here ends at its first NUL, so text with a NUL inside has to come as a
// std::string.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> Utf16(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : text) {
    // Low byte first: U+20AC becomes AC 20, which is why the expected text shows it as \xAC.
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

// A "WordDocument" stream: the file information block (magic EC A5) at its
// start, the text 1024 bytes on, then NULs. Large enough to be kept in
// sectors of its own, so the block starts on a sector of the file.
std::vector<std::uint8_t> WordStream(const std::vector<std::uint8_t>& text, std::uint8_t at78 = 0,
                                     std::uint8_t at79 = 0) {
  // Streams under 4096 bytes would go to the compound file's mini stream. The copy below is
  // unchecked, so `text` may take at most 6000 - 1024 = 4976 bytes.
  std::vector<std::uint8_t> stream(6000, 0);
  stream[0] = 0xEC;
  stream[1] = 0xA5;
  stream[2] = 0xC1;  // nFib of Word 97 and later
  stream[78] = at78;
  stream[79] = at79;
  std::copy(text.begin(), text.end(), stream.begin() + 1024);
  return stream;
}

std::vector<std::uint8_t> SummaryStream() {
  std::vector<std::uint8_t> summary(48, 0);
  summary[0] = 0xFE;
  summary[1] = 0xFF;
  return summary;
}

std::vector<std::uint8_t> WordFile(std::vector<std::uint8_t> word_stream) {
  // The escape \x05 ends at the S because S is no hex digit; a name going on with A to F would be
  // drawn into it.
  return WriteCompoundFile({{"WordDocument", std::move(word_stream)},
                            {"1Table", PatternBytes(400, 2)},
                            {"\x05SummaryInformation", SummaryStream()},
                            {"CompObj", Bytes("Microsoft Word-Document MSWordDoc Word.Document.8")}});
}

// The bare stream with the block at offset 0 and `at` holding `text`.
std::vector<std::uint8_t> BlockAtStart(std::size_t at, std::string_view text) {
  // Bytes 78 and 79 stay 0, so the data does not count as protected. `at` plus the text's length
  // must not exceed 4000.
  std::vector<std::uint8_t> data(4000, 0);
  data[0] = 0xEC;
  data[1] = 0xA5;
  std::copy(text.begin(), text.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
  return data;
}

TEST(WordDocumentText, KindAndTextForEachLayout) {
  // Pairs of 0B are taken from the left: two become a line end, a lone one stays, and of three the
  // first two become a line end and the third stays.
  const std::string eight_bit = "Hello world\x0B\x0BSecond line\x0Blone\x0B\x0B\x0Btriple\r";
  std::vector<std::uint8_t> moved_block(3000, 0);
  moved_block[700] = 0xEC;  // not at a sector's start: not a block
  moved_block[701] = 0xA5;
  const struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::uint32_t sector;
    PreviewKind kind;
    std::string text;
  } cases[] = {
      {"8-bit text, pairs of 0B as line ends", WordFile(WordStream(Bytes(eight_bit + '\0' + "not shown"))), 512,
       PreviewKind::PlainText, "Hello world\r\nSecond line\x0Blone\r\n\x0Btriple\r"},
      {"UTF-16 text keeps its low bytes", WordFile(WordStream(Utf16(u"Caf\u00e9 \u20ac\x0B\x0Bnext"))), 512,
       PreviewKind::PlainText, "Caf\xE9 \xAC\r\nnext"},
      {"protected: byte 78", WordFile(WordStream(Bytes("text"), 1, 0)), 512, PreviewKind::WordProtected, ""},
      {"protected: byte 79", WordFile(WordStream(Bytes("text"), 0, 0x80)), 512, PreviewKind::WordProtected, ""},
      {"no text after the block", WordFile(WordStream({})), 512, PreviewKind::NotAvailable, ""},
      {"block only at a sector's start", moved_block, 512, PreviewKind::NotAvailable, ""},
      {"block on a 512-byte sector, 4096-byte steps", WordFile(WordStream(Bytes("text"))), 4096,
       PreviewKind::NotAvailable, ""},
      {"block at 0, NUL at 1024: text at 2560", BlockAtStart(2560, "Fixed place"), 512, PreviewKind::PlainText,
       "Fixed place"},
      {"block at 0, text at 1024", BlockAtStart(1024, "After block"), 512, PreviewKind::PlainText, "After block"},
      {"data ends before the text", std::vector<std::uint8_t>{0xEC, 0xA5, 0, 0}, 512, PreviewKind::NotAvailable, ""},
      {"sector size 0 still finds the block at 0", BlockAtStart(1024, "Zero"), 0, PreviewKind::PlainText, "Zero"},
      {"empty data", {}, 512, PreviewKind::NotAvailable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WordText result = WordDocumentText(c.data, c.sector);
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.text, c.text);
  }
}

TEST(WordDocumentText, CutFilesGiveAPrefixOfTheText) {
  const std::string text = "A document cut short\x0B\x0Bstill shows what it holds.";
  const auto file = WordFile(WordStream(Utf16(std::u16string(text.begin(), text.end()))));
  const WordText whole = WordDocumentText(file, 512);
  ASSERT_EQ(whole.kind, PreviewKind::PlainText);
  ASSERT_EQ(whole.text, "A document cut short\r\nstill shows what it holds.");
  std::size_t shown = 0;
  // The odd step makes cuts fall at even and odd lengths, so some can split a UTF-16 character.
  for (std::size_t length = 0; length <= file.size(); length += 7) {
    SCOPED_TRACE(length);
    const WordText cut = WordDocumentText(std::span(file).first(length), 512);
    if (cut.kind == PreviewKind::PlainText) {
      ++shown;
      // This also fails when the cut file gives more text than the whole one.
      EXPECT_EQ(whole.text.compare(0, cut.text.size(), cut.text), 0) << cut.text;
    } else {
      EXPECT_EQ(cut.kind, PreviewKind::NotAvailable);
      EXPECT_TRUE(cut.text.empty());
    }
  }
  // Without this the test would pass even if every cut gave NotAvailable.
  EXPECT_GT(shown, 0u);
}

// What lies before a template's text: the head of a compound file.
std::vector<std::uint8_t> TemplateHead() {
  // The first stream alone holds 5000 bytes, so the resize cuts the file and never pads it. 2560
  // is where the template's text is expected to start.
  auto head = WriteCompoundFile({{"WordDocument", PatternBytes(5000, 7)}, {"1Table", PatternBytes(300, 8)}});
  head.resize(2560);
  return head;
}

std::vector<std::uint8_t> Template(const std::vector<std::uint8_t>& tail) {
  auto data = TemplateHead();
  data.insert(data.end(), tail.begin(), tail.end());
  return data;
}

TEST(WordTemplateText, TextAfterTheHead) {
  auto pool = Utf16(u"ObjectPool");
  // C8 opens a run only when 19 follows, so C8 00 is passed over. A run ends at 00, and bytes
  // between runs, such as 55 below, are dropped; the runs are joined with nothing between them.
  for (std::uint8_t b : {0x00, 0x16, 0xC8, 0x00, 0x10, 0xC8, 0x19}) pool.push_back(b);
  for (std::uint8_t b : Bytes("Picture 1")) pool.push_back(b);
  for (std::uint8_t b : {0x00, 0x55, 0xC8, 0x19}) pool.push_back(b);
  for (std::uint8_t b : Bytes("Chart\x01")) pool.push_back(b);
  for (std::uint8_t b : {0x00, 0x00, 0xC8, 0x19}) pool.push_back(b);
  for (std::uint8_t b : Bytes("Sheet")) pool.push_back(b);  // runs to the data's end
  // Only the even bytes are compared: the high bytes may be anything.
  auto odd_pool = pool;
  odd_pool[1] = 0x41;

  // The lengths 13 and 15 keep the NUL and the "rest" behind it in the data: 8 + 1 + 4 and 10 + 1
  // + 4 characters. A name cut to "ObjectPo" is no object pool and reads as ordinary text.
  const struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::string text;
  } cases[] = {
      {"object pool: the runs after C8 19", Template(pool), "Picture 1Chart\x01Sheet"},
      {"object pool, odd bytes ignored", Template(odd_pool), "Picture 1Chart\x01Sheet"},
      {"UTF-16 text up to its NUL", Template(Utf16(std::u16string(u"Dear Sir\0rest", 13))), "Dear Sir"},
      {"8-bit text up to its NUL", Template(Bytes(std::string("Dear Madam\0rest", 15))), "Dear Madam"},
      {"one byte after the head", Template(Bytes("X")), "X"},
      {"nothing after the head", TemplateHead(), ""},
      {"shorter than the head", std::vector<std::uint8_t>(100, 'a'), ""},
      {"object pool name cut short", Template(Utf16(u"ObjectPo")), "ObjectPo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WordTemplateText(c.data), c.text);
  }
}

}  // namespace
}  // namespace qm
