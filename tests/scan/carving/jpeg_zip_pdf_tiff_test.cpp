// The JPEG, ZIP, PDF and TIFF walks on files written by real tools, placed at
// a sector boundary of an image with random bytes after them: the walk must
// find each file's end from its own structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "carve_samples.h"
#include "scan/carving/carve_formats.h"
#include "scan/carving/carver.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_front_end.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;
using MeasureFn = std::optional<Carved> (*)(CarveReader&);

// Sector size shared by the image layout, the reader and the expected offsets. Most cases below
// derive from it, but DirectoryFirstTiff repeats 512 as a literal, and some PDF offsets only make
// sense for this size.
constexpr std::uint32_t kSector = 512;
// The sector where the file under test begins.
constexpr std::uint64_t kStart = 3;

// An image holding `files` one after the other from sector kStart, each at a
// sector boundary, with random bytes after the last.
Bytes ImageOf(const std::vector<Bytes>& files, std::size_t tail = 64 * 1024) {
  // Rounds up to whole sectors: 512 stays 512 and 513 becomes 1024. Walks start only at sector
  // boundaries, so the next file has to begin on one.
  const auto padded = [](std::size_t size) { return (size + kSector - 1) / kSector * kSector; };
  std::size_t size = kStart * kSector + tail;
  for (const Bytes& file : files) size += padded(file.size());
  Bytes image(size);
  std::size_t at = kStart * kSector;
  for (const Bytes& file : files) {
    std::copy(file.begin(), file.end(), image.begin() + at);
    at += padded(file.size());
  }
  // The fixed seed gives the same tail on each run. The fill starts at the padded end, so the
  // sectors before kStart and the slack after each file stay zero.
  std::mt19937 random(17);
  for (; at < size; ++at) image[at] = static_cast<std::uint8_t>(random());
  return image;
}

// Faults to inject into a walk. The unreadable ranges are byte offset and length within the whole
// image, so a position inside the file needs kStart * kSector added.
struct WalkOptions {
  std::vector<test::ByteRange> unreadable;
  bool cancelled = false;
};

// Runs a walk on the file at sector kStart. Only that sector is handed over
// as the sweep's chunk, so the walk reads the rest through the source.
std::optional<Carved> MeasureAt(Bytes image, MeasureFn measure, const WalkOptions& options = {}) {
  // The chunk and the sector count are taken before the image is moved into the source; afterwards
  // the vector can no longer be relied on. The image must reach at least one sector past kStart.
  const Bytes chunk(image.begin() + kStart * kSector, image.begin() + (kStart + 1) * kSector);
  const std::uint64_t total = image.size() / kSector;
  const auto source = test::OpenMemorySource(std::move(image), options.unreadable);
  // An empty result therefore means either that the source did not open or that the walk refused
  // the file.
  if (!source) return std::nullopt;
  OperationFlags flags;
  flags.cancel = options.cancelled;
  CarveReader reader(*source, kSector, total, flags);
  reader.Begin(kStart, chunk);
  return measure(reader);
}

bool Contains(const Bytes& bytes, std::initializer_list<std::uint8_t> needle) {
  return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

// ---- JPEG ----

class JpegWalk : public ::testing::TestWithParam<const char*> {};

TEST_P(JpegWalk, EndsExactlyAfterEndOfImage) {
  const Bytes jpeg = test::JpegFile(GetParam());
  if (jpeg.empty()) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
  ASSERT_TRUE(JpegMatches(jpeg));
  const auto carved = MeasureAt(ImageOf({jpeg}), JpegMeasure);
  ASSERT_TRUE(carved);
  EXPECT_EQ(carved->type, CarvedType::Jpg);
  EXPECT_EQ(carved->size, jpeg.size());
}

// The options vary what lies between the headers and the end marker: no restart markers, one per
// MCU row, one per MCU with the B suffix, and several scans in the progressive file, where the end
// of the first scan is not the end of the image.
INSTANTIATE_TEST_SUITE_P(CjpegOutputs, JpegWalk,
                         ::testing::Values("", "-restart 1", "-restart 1B", "-progressive -restart 2",
                                           "-optimize -restart 3"));

TEST(JpegWalk, FixtureWithRestartMarkersHasThem) {
  const Bytes jpeg = test::JpegFile("-restart 1");
  if (jpeg.empty()) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
  // FF D0 and FF D7 are the first and last of the eight restart markers, which are used in
  // rotation. Finding both shows that the fixture runs through the whole cycle and not just its
  // beginning.
  EXPECT_TRUE(Contains(jpeg, {0xFF, 0xD0}) && Contains(jpeg, {0xFF, 0xD7}));
}

TEST(JpegWalk, UnreadableSectorInTheScanEndsTheFileThere) {
  const Bytes jpeg = test::JpegFile("");
  if (jpeg.empty()) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
  // A sector in the middle of the entropy-coded data, not just after an FF.
  std::size_t bad = jpeg.size() / 2 / kSector * kSector;
  while (jpeg[bad - 1] == 0xFF) bad += kSector;
  // The bad offset is a multiple of the sector size, so the range covers exactly one image sector.
  // Had the byte before it been FF, the walk would have stopped inside a possible marker and the
  // expected size would be less clear.
  const auto carved =
      MeasureAt(ImageOf({jpeg}), JpegMeasure, {.unreadable = {{kStart * kSector + bad, kSector}}});
  ASSERT_TRUE(carved);
  EXPECT_EQ(carved->size, bad);
}

TEST(JpegSignature, OnlyJfifAndExifHeadersAreCarved) {
  const Bytes jpeg = test::JpegFile("");
  if (jpeg.empty()) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
  struct Case {
    std::uint8_t marker;
    const char* id;
    bool carved;
  } const cases[] = {
      {0xE0, "JFIF", true}, {0xE1, "Exif", true}, {0xE0, "JFXX", false},
      {0xE1, "XMP ", false}, {0xDB, "JFIF", false},  // a quantization table where APP0 belongs
  };
  // Each case patches a fresh copy of a real header: byte 3 is the second half of the marker after
  // the start-of-image pair, and the identifier begins at byte 6, behind the two length bytes. The
  // length and the rest of the sector stay as cjpeg wrote them.
  for (const Case& c : cases) {
    Bytes sector(jpeg.begin(), jpeg.begin() + kSector);
    sector[3] = c.marker;
    std::memcpy(sector.data() + 6, c.id, 4);
    EXPECT_EQ(JpegMatches(sector), c.carved) << c.id;
  }
}

// ---- ZIP ----

TEST(ZipWalk, ThirdEntryNameGivesTheType) {
  // The cases pin down the rule: only the third name counts, the folder must open that name,
  // letter case is ignored and the slash is required. Setting bit 0x20 to fold case would turn
  // 0x0F into 0x2F, which is '/', so the separator needs an exact comparison.
  struct Case {
    std::vector<std::string> names;
    CarvedType type;
  } const cases[] = {
      {{"[Content_Types].xml", "_rels/.rels", "word/document.xml"}, CarvedType::Docx},
      {{"[Content_Types].xml", "_rels/.rels", "XL/workbook.xml", "xl/styles.xml"}, CarvedType::Xlsx},
      {{"[Content_Types].xml", "_rels/.rels", "Ppt/presentation.xml"}, CarvedType::Pptx},
      {{"word/a.xml", "word/b.xml", "docs/word/c.xml"}, CarvedType::Zip},
      {{"a.txt", "b.txt", "xl"}, CarvedType::Zip},
      {{"a.txt", "b.txt", "word\\x0fdocument.xml"}, CarvedType::Zip},  // 0x0F is no '/' in any case
      {{"a.txt", "b.txt"}, CarvedType::Zip},
  };
  for (const Case& c : cases) {
    const Bytes zip = test::ZipFile(c.names);
    if (zip.empty()) GTEST_SKIP() << "python3 is not installed";
    ASSERT_TRUE(ZipMatches(zip));
    const auto carved = MeasureAt(ImageOf({zip}), ZipMeasure);
    ASSERT_TRUE(carved);
    EXPECT_EQ(carved->type, c.type) << c.names.back();
    EXPECT_EQ(carved->size, zip.size()) << c.names.back();
  }
}

TEST(ZipWalk, UnreadableCentralDirectoryGivesTheDefaultSize) {
  const Bytes zip = test::ZipFile({"a.txt", "b.txt", "c.txt"});
  if (zip.empty()) GTEST_SKIP() << "python3 is not installed";
  // Subtracting one before dividing picks the sector of the last byte even when the size is an
  // exact multiple: 1024 bytes give offset 512, not 1024. The record that ends the central
  // directory closes the archive, so this sector holds its tail.
  const std::uint64_t last_sector = kStart * kSector + (zip.size() - 1) / kSector * kSector;
  const auto carved = MeasureAt(ImageOf({zip}), ZipMeasure, {.unreadable = {{last_sector, kSector}}});
  ASSERT_TRUE(carved);
  EXPECT_EQ(carved->size, kCarveDefaultSize);
}

TEST(ZipCarving, DocxLeavesTheZipCounterUnused) {
  const Bytes docx = test::ZipFile({"[Content_Types].xml", "_rels/.rels", "word/document.xml"});
  const Bytes zip = test::ZipFile({"a.txt", "b.txt", "c.txt"});
  if (docx.empty() || zip.empty()) GTEST_SKIP() << "python3 is not installed";
  // The image is passed to the source as a copy here, because CarveChunk needs the same bytes
  // again as its chunk, starting at sector 0.
  const Bytes image = ImageOf({docx, zip});
  const auto source = test::OpenMemorySource(image);
  ASSERT_TRUE(source);
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  const std::uint64_t total = image.size() / kSector;
  store.BeginScan(ScanLimits{total, kSector, false});
  Carver carver(*source, store, flags, kSector, total);
  carver.CarveChunk(image, 0);

  // Exactly two records: the later entries inside each archive and the random tail must not add
  // results. Both names then carry the number 1, since a DOCX is counted under its own type
  // although it shares the ZIP signature.
  ASSERT_EQ(store.Count(), 2u);
  EXPECT_STREQ(store.Text(store.Record(0).name), "Discovered_1.docx");
  EXPECT_EQ(std::int64_t{store.Record(0).size}, static_cast<std::int64_t>(docx.size()));
  EXPECT_STREQ(store.Text(store.Record(1).name), "Discovered_1.zip");
  EXPECT_EQ(std::uint64_t{store.Record(1).start}, kStart + (docx.size() + kSector - 1) / kSector);
  EXPECT_EQ(std::int64_t{store.Record(1).size}, static_cast<std::int64_t>(zip.size()));
}

// ---- PDF ----

TEST(PdfWalk, QpdfFilesAreSizedExactly) {
  // A linearized file has an early %%EOF after its first-page section, so stopping at the first
  // marker would cut it short; its stated length must be used. Object streams change how the
  // cross-reference data is stored, but not where the file ends.
  for (const char* options : {"", "--linearize", "--object-streams=generate"}) {
    const Bytes pdf = test::PdfFile(options);
    if (pdf.empty()) GTEST_SKIP() << "qpdf is not installed";
    ASSERT_TRUE(PdfMatches(pdf));
    const auto carved = MeasureAt(ImageOf({pdf}), PdfMeasure);
    ASSERT_TRUE(carved);
    EXPECT_EQ(carved->type, CarvedType::Pdf);
    EXPECT_EQ(carved->size, pdf.size()) << options;
  }
}

// Hand-made files place a marker at an exact offset, which no writer allows.
Bytes PdfWith(std::size_t at, const std::string& text, std::size_t size = 4 * kSector) {
  // Spaces keep stray line ends and markers out of the filler. The copy is unchecked, so the
  // offset plus the text length must not exceed the size.
  Bytes pdf(size, ' ');
  std::memcpy(pdf.data(), "%PDF-1.4\n", 9);
  std::memcpy(pdf.data() + at, text.data(), text.size());
  return pdf;
}

// The expected size includes the line end after the marker: 7 bytes from offset 300 give 307.
// Offset 300 lies in the sector handed over as the chunk, while 700 has to be read through the
// source. The 1500 cases hold no marker at all, so only the stated length can give that number.
TEST(PdfWalk, EndOfFileMarkersAndLinearizedLengths) {
  struct Case {
    std::size_t at;
    const char* text;
    std::uint64_t size;
  } const cases[] = {
      {700, "\r\n%%EOF\r\n", 700 + 9},
      {kSector + 700, "\r\n%%EOF\r\n", kSector + 700 + 9},
      {300, "\n%%EOF\n", 307},
      {300, "\r%%EOF\r", 307},
      {300, "\r\n%%EOF\n", 308},     // the LF-only form inside it
      {300, "%%EOF\n\n%%EOF\n", 313},  // the first has no line end before it
      {kSector - 3, "\r\n%%EOF\r\n", kSector + 6},  // straddles the sector boundary
      {2 * kSector - 2, "\n%%EOF\n", 2 * kSector + 5},
      {20, "/Linearized 1/L 1500/H [ 1 2 ]", 1500},
      {20, "/Linearized 1 /L 1500 /H [ 1 2 ]", 1500},
      {20, "/L 15x0/ \n%%EOF\n", 20 + 9 + 7},  // not a length: the marker decides
  };
  for (const Case& c : cases) {
    const auto carved = MeasureAt(ImageOf({PdfWith(c.at, c.text)}), PdfMeasure);
    ASSERT_TRUE(carved);
    EXPECT_EQ(carved->size, c.size) << "at " << c.at;
  }
}

TEST(PdfWalk, UnreadableSectorEndsTheSearchAtTheWindowBeforeIt) {
  // The marker in sector 9 would give 9 * 512 + 7 = 4615 if the search went past the bad sector.
  // Sectors 0 to 4 are readable, yet the expected size is 2048 and not 2560: the result is where
  // the last good window began.
  const Bytes pdf = PdfWith(9 * kSector, "\n%%EOF\n", 10 * kSector);
  const std::uint64_t fifth = (kStart + 5) * kSector;
  const auto carved = MeasureAt(ImageOf({pdf}), PdfMeasure, {.unreadable = {{fifth, kSector}}});
  ASSERT_TRUE(carved);
  EXPECT_EQ(carved->size, 4 * kSector);
}

TEST(PdfWalk, NoMarkerWithinTheSearchLimitGivesOneMebibyte) {
  // Writing %PDF at offset 0 only repeats the header's own first bytes, so the file holds no
  // marker. The one-sector tail keeps the large image from growing further.
  const Bytes pdf = PdfWith(0, "%PDF", 41'000'000);
  const auto carved = MeasureAt(ImageOf({pdf}, kSector), PdfMeasure);
  ASSERT_TRUE(carved);
  EXPECT_EQ(carved->size, 1'048'576u);
}

TEST(PdfWalk, CancelledBeforeTheFirstReadIsNotCarved) {
  // The same file measures 307 when not cancelled, and its marker lies in the sector already
  // handed over. The cancel flag must win even so.
  EXPECT_FALSE(MeasureAt(ImageOf({PdfWith(300, "\n%%EOF\n")}), PdfMeasure, {.unreadable = {}, .cancelled = true}));
}

// ---- TIFF ----

class TiffWalk : public ::testing::TestWithParam<const char*> {};

TEST_P(TiffWalk, ImageMagickFilesAreSizedExactly) {
  const Bytes tiff = test::PictureFile("300x200", std::string(GetParam()) + " out.tif");
  if (tiff.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  ASSERT_TRUE(TiffMatches(tiff));
  const auto carved = MeasureAt(ImageOf({tiff}), TiffMeasure);
  ASSERT_TRUE(carved);
  EXPECT_EQ(carved->type, CarvedType::Tif);
  EXPECT_EQ(carved->size, tiff.size());
}

// Both byte orders are covered, with data in many pieces: 200 rows at 7 per strip make 29 strips,
// and 64x64 tiles make 5 by 4, or 20, which are listed under tile tags instead of strip tags.
INSTANTIATE_TEST_SUITE_P(ByteOrdersAndLayouts, TiffWalk,
                         ::testing::Values("-endian LSB", "-endian MSB", "-endian MSB -compress lzw",
                                           "-endian LSB -define tiff:rows-per-strip=7",
                                           "-endian MSB -define tiff:tile-geometry=64x64"));

// A grey TIFF whose directory and arrays come before its two strips, as some
// writers lay them out; written here byte by byte to control the layout.
class HandTiff {
 public:
  explicit HandTiff(bool big_endian) : big_endian_(big_endian) {}
  // Writes the low bytes of the value in the chosen byte order, growing the buffer with zeros but
  // never shrinking it. Four bytes of the value 8 become 00 00 00 08 in big-endian order and 08 00
  // 00 00 in little-endian order.
  void Put(std::size_t at, std::uint64_t value, int width) {
    if (bytes.size() < at + width) bytes.resize(at + width);
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (big_endian_ ? width - 1 - i : i);
      bytes[at + i] = static_cast<std::uint8_t>(value >> shift);
    }
  }
  void Entry(std::size_t at, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    Put(at, tag, 2);
    Put(at + 2, type, 2);
    Put(at + 4, count, 4);
    // A single SHORT sits in the first two bytes of the four-byte value field. Written as four
    // bytes in big-endian order, the value 8 would put zeros there and be read as 0.
    Put(at + 8, value, type == 3 && count == 1 ? 2 : 4);
  }
  Bytes bytes;

 private:
  bool big_endian_;
};

// The height must be even, since each of the two strips holds half the rows. For 64x48 a strip is
// 64 * 24 = 1536 bytes and the file ends at 512 + 3072 = 3584.
Bytes DirectoryFirstTiff(bool big_endian, std::uint32_t width, std::uint32_t height) {
  HandTiff t(big_endian);
  t.bytes = big_endian ? Bytes{0x4D, 0x4D, 0x00, 0x2A} : Bytes{0x49, 0x49, 0x2A, 0x00};
  t.Put(4, 8, 4);
  // Must match the number of rows in the list below, because the position of the arrays is derived
  // from it: 8 + 2 + 96 + 4 = 110.
  constexpr std::uint32_t kEntries = 8;
  const std::uint32_t arrays = 8 + 2 + kEntries * 12 + 4;
  const std::uint32_t first_strip = 512;
  const std::uint32_t half = width * (height / 2);
  t.Put(8, kEntries, 2);
  std::size_t e = 10;
  for (const auto& [tag, type, count, value] :
       std::initializer_list<std::array<std::uint32_t, 4>>{{256, 4, 1, width},
                                                           {257, 4, 1, height},
                                                           {258, 3, 1, 8},
                                                           {259, 3, 1, 1},
                                                           {262, 3, 1, 1},
                                                           {273, 4, 2, arrays},
                                                           {278, 4, 1, height / 2},
                                                           {279, 4, 2, arrays + 8}}) {
    // The strip offsets and strip byte counts are two LONGs each, 8 bytes, which do not fit in the
    // value field. It holds the offset of an array instead, 110 and 118.
    t.Entry(e, static_cast<std::uint16_t>(tag), static_cast<std::uint16_t>(type), count, value);
    e += 12;
  }
  t.Put(e, 0, 4);  // no next directory
  t.Put(arrays, first_strip, 4);
  t.Put(arrays + 4, first_strip + half, 4);
  t.Put(arrays + 8, half, 4);
  t.Put(arrays + 12, half, 4);
  // The buffer is 126 bytes long here, so the fill value also covers the gap up to the first strip
  // at 512.
  t.bytes.resize(first_strip + 2 * std::size_t{half}, 0x80);
  return t.bytes;
}

TEST(TiffWalk, DirectoryBeforeItsStripsIsCarvedWhole) {
  // The second case is above the 9,000,000 bytes of the estimate.
  for (const bool big_endian : {false, true}) {
    // The larger case ends at 512 + 2 * 5,100,000 = 10,200,512 bytes. A walk that fell back to the
    // estimate could not give that size.
    for (const auto& [width, height] : {std::pair{64u, 48u}, std::pair{3000u, 3400u}}) {
      const Bytes tiff = DirectoryFirstTiff(big_endian, width, height);
      ASSERT_TRUE(TiffMatches(tiff));
      const auto carved = MeasureAt(ImageOf({tiff}, kSector), TiffMeasure);
      ASSERT_TRUE(carved);
      EXPECT_EQ(carved->size, tiff.size()) << big_endian << " " << width;
    }
  }
}

TEST(TiffWalk, BrokenOffWalkGivesTheRoundedEstimate) {
  // One directory at 8 holding a LONG of value 1000: the estimate counts it
  // as reaching 1004, plus 8, plus a sector, rounded down to 256 bytes.
  const auto tiff_with_next = [](std::uint32_t next, std::uint16_t entries) {
    HandTiff t(false);
    t.bytes = {0x49, 0x49, 0x2A, 0x00};
    t.Put(4, 8, 4);
    // The entry count is only claimed: one entry is written whatever the number, and the others
    // stay zero.
    t.Put(8, entries, 2);
    t.Entry(10, 256, 4, 1, 1000);
    t.Put(10 + 12 * std::size_t{entries}, next, 4);
    return t.bytes;
  };
  // (1004 + 8 + 512) / 256 * 256 is 1524 rounded down to 1280. With 101 entries the directory adds
  // nothing, which leaves the sector alone, 512. The completed walk gives the exact 26 bytes,
  // untouched by the value 1000.
  const std::uint64_t estimate = (1004 + 8 + kSector) / 256 * 256;
  struct Case {
    const char* what;
    Bytes tiff;
    std::uint64_t size;
  } const cases[] = {
      {"next directory beyond the medium", tiff_with_next(0x7FFF'FFF0, 1), estimate},
      {"directory chain looping on itself", tiff_with_next(8, 1), estimate},
      {"more than 100 entries", tiff_with_next(0, 101), (0 + kSector) / 256 * 256},
      {"a completed walk", tiff_with_next(0, 1), 8 + 2 + 12 + 4},
  };
  for (const Case& c : cases) {
    // For the 26-byte files only 1024 bytes of image follow the start, so an expected 1280 also
    // shows that the estimate is not cut down to the end of the medium.
    const auto carved = MeasureAt(ImageOf({c.tiff}, kSector), TiffMeasure);
    ASSERT_TRUE(carved);
    EXPECT_EQ(carved->size, c.size) << c.what;
  }
}

}  // namespace
}  // namespace qm
