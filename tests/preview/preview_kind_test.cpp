// How the preview's kind is chosen: the name's extension first, then the
// data's first bytes; and the structure checks pictures pass before decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/picture_checks.h"
#include "preview/preview_kind.h"
#include "scan/carving/carve_samples.h"

namespace qm {
namespace {

// Fills up with spaces behind the signature. A start longer than the size would be cut by the
// resize.
std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> start, std::size_t size = 200) {
  start.resize(size, 0x20);
  return start;
}

// The near misses matter as much as the hits: docx must not pass for doc, nor jpgx for jpg, and
// names with no extension or an empty one give None.
TEST(PreviewKind, ExtensionsChooseTheKindWholeAndWithoutRegardToCase) {
  struct Case {
    const char* name;
    PreviewKind kind;
  } cases[] = {
      {"photo.JPG", PreviewKind::Picture},     {"scan.tiff", PreviewKind::Picture},
      {"raw.CR2", PreviewKind::Picture},       {"notes.txt", PreviewKind::PlainText},
      {"main.cpp", PreviewKind::PlainText},    {"page.HTML", PreviewKind::PlainText},
      {"song.mp3", PreviewKind::Media},        {"clip.avi", PreviewKind::Media},
      {"a.zip", PreviewKind::ZipListing},      {"a.cab", PreviewKind::CabListing},
      {"a.csv", PreviewKind::CsvGrid},         {"a.xls", PreviewKind::SpreadsheetGrid},
      {"a.doc", PreviewKind::WordDocument},    {"a.dot", PreviewKind::WordTemplate},
      {"a.rtf", PreviewKind::RichText},        {"a.pdf", PreviewKind::Pdf},
      {"a.m4p", PreviewKind::ProtectedAudio},  {"a.docx", PreviewKind::None},
      {"a.jpgx", PreviewKind::None},           {"archive.tar.gz", PreviewKind::None},
      {"README", PreviewKind::None},           {"a.", PreviewKind::None},
  };
  for (const Case& c : cases) EXPECT_EQ(KindByExtension(c.name), c.kind) << c.name;
  EXPECT_TRUE(IsAudioOnlyExtension("voice.M4A"));
  EXPECT_FALSE(IsAudioOnlyExtension("video.mp4"));
}

// The full compound signature leaves the extension's choice standing, WordDocument for .doc and
// None for .dat, while the one lacking its first byte gives WordDocument even where the extension
// said nothing.
TEST(PreviewKind, SignaturesOverruleTheExtensionAsTheirBytesSay) {
  const std::vector<std::uint8_t> png = test::PictureFile("30x20", "c.png");
  const std::vector<std::uint8_t> jpeg = test::JpegFile("");
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(jpeg.empty());
  std::vector<std::uint8_t> cut_jpeg(jpeg.begin(), jpeg.end() - 40);
  const std::vector<std::uint8_t> gif = test::TwoColourGifFile();
  ASSERT_FALSE(gif.empty());
  std::vector<std::uint8_t> padded_gif = gif;
  // Zeros bring a very small GIF up to 60 bytes, as 50 bytes are too few for a signature to count;
  // max keeps a longer one from being cut. The case still passes the GIF's true size as the file
  // size.
  padded_gif.resize(std::max<std::size_t>(gif.size(), 60), 0);

  struct Case {
    const char* what;
    PreviewKind by_extension;
    std::vector<std::uint8_t> data;
    // Can differ from the length of the data: the cut JPEG holds 40 bytes less than its file size
    // says, and the padded GIF may hold more.
    std::uint64_t file_size;
    PreviewKind kind;
    TabChoice tab;
  } cases[] = {
      {"PDF named .jpg", PreviewKind::Picture, Padded({0x25, 0x50, 0x44, 0x46}), 200, PreviewKind::Pdf, TabChoice::Text},
      {"compound file named .doc", PreviewKind::WordDocument, Padded({0xD0, 0xCF, 0x11, 0xE0, 0xA1}), 200,
       PreviewKind::WordDocument, TabChoice::Keep},
      {"compound file named .dat", PreviewKind::None, Padded({0xD0, 0xCF, 0x11, 0xE0, 0xA1}), 200, PreviewKind::None,
       TabChoice::Keep},
      {"shifted compound signature", PreviewKind::None, Padded({0xCF, 0x11, 0xE0, 0xA1}), 200,
       PreviewKind::WordDocument, TabChoice::Keep},
      {"PNG named .dat", PreviewKind::None, png, png.size(), PreviewKind::Picture, TabChoice::Image},
      {"JPEG named .dat", PreviewKind::None, jpeg, jpeg.size(), PreviewKind::Picture, TabChoice::Image},
      {"JPEG cut short", PreviewKind::None, cut_jpeg, jpeg.size(), PreviewKind::NotAvailable, TabChoice::Keep},
      {"GIF", PreviewKind::None, padded_gif, gif.size(), PreviewKind::Picture, TabChoice::Image},
      {"ZIP named .txt", PreviewKind::PlainText, Padded({0x50, 0x4B, 0x03, 0x04}), 200, PreviewKind::ZipListing,
       TabChoice::Keep},
      {"RTF named .txt", PreviewKind::PlainText, Padded({'{', '\\', 'r', 't', 'f'}), 200, PreviewKind::RichText,
       TabChoice::Keep},
      {"50 bytes say nothing", PreviewKind::None, Padded({0x25, 0x50, 0x44, 0x46}, 50), 50, PreviewKind::None,
       TabChoice::Keep},
  };
  for (const Case& c : cases) {
    // Set afresh for each case, since the call may leave it alone. An expected Keep therefore
    // means that it was not touched; without the reset, the Text of the PDF case would carry over
    // into the next.
    TabChoice tab = TabChoice::Keep;
    EXPECT_EQ(KindBySignature(c.by_extension, c.data, c.file_size, tab), c.kind) << c.what;
    EXPECT_EQ(tab, c.tab) << c.what;
  }
}

TEST(PreviewKind, EachKindChoosesItsTab) {
  EXPECT_EQ(DefaultTab(PreviewKind::None, true), TabChoice::Text);
  EXPECT_EQ(DefaultTab(PreviewKind::NotAvailable, false), TabChoice::Image);
  for (PreviewKind kind : {PreviewKind::PlainText, PreviewKind::WordDocument, PreviewKind::WordTemplate,
                           PreviewKind::RichText, PreviewKind::Pdf})
    EXPECT_EQ(DefaultTab(kind, true), TabChoice::Text);
  for (PreviewKind kind : {PreviewKind::Picture, PreviewKind::CsvGrid, PreviewKind::SpreadsheetGrid,
                           PreviewKind::SpreadsheetProtected, PreviewKind::Media})
    EXPECT_EQ(DefaultTab(kind, true), TabChoice::Image);
  // The two listings leave the user's current tab as it is.
  EXPECT_EQ(DefaultTab(PreviewKind::ZipListing, true), TabChoice::Keep);
  EXPECT_EQ(DefaultTab(PreviewKind::CabListing, true), TabChoice::Keep);
}

TEST(PictureChecks, JpegFilesPassWholeAndFailCutOrWithRestartsOutOfOrder) {
  // The options cover no restart markers, one per row of blocks, progressive scans, and one every
  // 2 blocks (the B) with optimized tables.
  for (const char* options : {"", "-restart 1", "-progressive", "-optimize -restart 2B"}) {
    const std::vector<std::uint8_t> jpeg = test::JpegFile(options);
    ASSERT_FALSE(jpeg.empty()) << options;
    EXPECT_TRUE(JpegCheckPasses(jpeg, jpeg.size())) << options;
    // Only the start held: the end marker is never reached.
    EXPECT_FALSE(JpegCheckPasses(std::span(jpeg).first(jpeg.size() / 2), jpeg.size())) << options;
    // The whole file held but its last byte is not the end marker's.
    std::vector<std::uint8_t> tail = jpeg;
    // The size passed grows with the data, so the file counts as whole and fails for its ending
    // alone: D9 00 where FF D9 belongs.
    tail.push_back(0);
    EXPECT_FALSE(JpegCheckPasses(tail, tail.size())) << options;
  }
  std::vector<std::uint8_t> restarts = test::JpegFile("-restart 1");
  // The second restart marker made RST0 again: out of order.
  std::size_t seen = 0;
  // Restart markers run from FF D0 to FF D7 and then start over, so the second one is D1 before
  // the change. The count goes up last in the condition, after both bytes have matched. Writing i
  // + 1 < size() also keeps an empty file from wrapping below zero.
  for (std::size_t i = 0; i + 1 < restarts.size(); ++i)
    if (restarts[i] == 0xFF && restarts[i + 1] >= 0xD0 && restarts[i + 1] <= 0xD7 && ++seen == 2) {
      restarts[i + 1] = 0xD0;
      break;
    }
  // Fewer than two markers would leave the file unchanged, and the check below would then say
  // nothing about order.
  ASSERT_EQ(seen, 2u);
  EXPECT_FALSE(JpegCheckPasses(restarts, restarts.size()));

  std::vector<std::uint8_t> jpeg = test::JpegFile("");
  std::vector<std::uint8_t> starts_with_table = jpeg;
  // FF D8, the start marker, becomes FF DB, a quantization table's marker.
  starts_with_table[1] = 0xDB;
  EXPECT_FALSE(JpegCheckPasses(starts_with_table, starts_with_table.size()));
  std::vector<std::uint8_t> zero_length = jpeg;
  // Bytes 4 and 5 are the first segment's length, high byte first. It counts its own two bytes, so
  // 2 is the least it can be, and a walk that trusted 0 would go wrong.
  zero_length[4] = zero_length[5] = 0;
  EXPECT_FALSE(JpegCheckPasses(zero_length, zero_length.size()));
  std::vector<std::uint8_t> not_a_marker = jpeg;
  // Skips the start marker (2), the first segment's marker (2) and its length, which lands on the
  // FF of the next marker. With a length of 16 that is byte 20.
  not_a_marker[2 + 2 + ((jpeg[4] << 8) | jpeg[5])] = 0x12;
  EXPECT_FALSE(JpegCheckPasses(not_a_marker, not_a_marker.size()));
}

TEST(PictureChecks, GifStreamsMustHoldTogetherToTheirTrailer) {
  // The second entry carries a convert option before the file name, asking for up to 200 colours.
  for (const std::string& output : {std::string("a.gif"), std::string("-colors 200 b.gif")}) {
    const std::vector<std::uint8_t> gif = test::PictureFile("64x48", output);
    ASSERT_FALSE(gif.empty()) << output;
    EXPECT_TRUE(GifCheckPasses(gif)) << output;
    // One byte less removes just the trailer.
    EXPECT_FALSE(GifCheckPasses(std::span(gif).first(gif.size() - 1))) << output;
    EXPECT_FALSE(GifCheckPasses(std::span(gif).first(gif.size() / 2))) << output;
    std::vector<std::uint8_t> stray = gif;
    // Finds the first block after the header: 6 bytes of signature, 7 of screen description, then
    // the global colour table if bit 7 of byte 10 is set. Its low three bits n mean 2^(n+1)
    // colours of 3 bytes, so n = 7 gives 768 and the index 781. 0x99 starts no kind of GIF block.
    stray[13 + ((gif[10] & 0x80) ? (3u << ((gif[10] & 7) + 1)) : 0)] = 0x99;
    EXPECT_FALSE(GifCheckPasses(stray)) << output;
  }
  // Three frames and a loop extension make the check walk several images and extension blocks
  // before the trailer.
  const std::vector<std::uint8_t> animated = test::ToolOutput(
      test::kConvert + " -delay 10 -size 20x20 xc:red xc:blue xc:green -loop 0 anim.gif", "anim.gif");
  ASSERT_FALSE(animated.empty());
  EXPECT_TRUE(GifCheckPasses(animated));
  EXPECT_FALSE(GifCheckPasses({}));
}

}  // namespace
}  // namespace qm
