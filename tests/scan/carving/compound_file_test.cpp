/*
 * Checks how compound documents are parsed, measured and swept, using files composed in memory by
 * a writer, so that the true size, names and depths are known. The first tests give bytes straight
 * to the parser and compare the end it computes and the elements it lists, also for cut and
 * damaged input. The fixture then sets a document into an image and measures it through the
 * carving reader, which adds the choice of type and the medium's limits. The last test runs a
 * whole sweep over several documents and compares the recovered bytes with the originals.
 */
#include "scan/carving/compound_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>

#include "common/le_reader.h"
#include "common/operation_flags.h"
#include "scan/carving/carve_formats.h"
#include "scan/carving/carve_reader.h"
#include "scan/carving/carve_harness.h"
#include "support/compound_file_writer.h"
#include "support/fixtures.h"

namespace qm {
namespace {

using test::CompoundLayout;
using test::CompoundStream;
using test::PatternBytes;
using test::WriteCompoundFile;

// Each name character is narrowed to char, which loses nothing for the ASCII names used here.
// Control characters such as the leading \x05 are kept, so the expected keys must hold them too.
std::string Name(const CompoundElement& e) {
  std::string out;
  for (std::uint8_t i = 0; i < e.name_length; ++i) out += static_cast<char>(e.name[i]);
  return out;
}

// "name:depth:size" for streams, "name/:depth" for storages, sorted.
std::map<std::string, std::string> Listing(const CompoundFileReader& reader) {
  // The key is the bare name without its path, so two elements of the same name in different
  // storages would fall into one entry. Test files therefore need distinct names. The map also
  // makes the comparison independent of the order in which the reader lists elements.
  std::map<std::string, std::string> out;
  for (const CompoundElement& e : reader.Elements()) {
    std::string key = Name(e);
    std::string value = std::to_string(e.depth);
    if (e.storage) {
      key += '/';
    } else {
      value += ':';
      value += std::to_string(e.size);
    }
    out[key] = value;
  }
  return out;
}

std::vector<std::uint8_t> Text(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<CompoundStream> WordLike(std::size_t big) {
  // `big` sets the main stream alone; the file comes out larger. The others mix sizes on both
  // sides of 4096 bytes, the format's limit for the mini stream, and put elements at depths 1 to
  // 3. The CompObj text is what lets the measuring tests name the file a Word document.
  return {{"WordDocument", PatternBytes(big, 1)},
          {"1Table", PatternBytes(7000, 2)},
          {"\x05SummaryInformation", PatternBytes(300, 3)},
          {"ObjectPool/_123/\x01Ole", PatternBytes(20, 4)},
          {"ObjectPool/_123/Contents", PatternBytes(5000, 5)},
          {"CompObj", Text("Microsoft Word-Document MSWordDoc Word.Document.8")}};
}

TEST(CompoundFileReader, SizeIsTheStructuresEndForEveryLayout) {
  struct Case {
    const char* what;
    std::size_t big;
    CompoundLayout layout;
  } cases[] = {
      {"small, 512-byte sectors", 5000, {}},
      {"4096-byte sectors", 5000, {12, false}},
      // Larger than 1 MB: the header, the FAT, the directory and the mini
      // stream all add to the streams' sizes.
      {"1.5 MB", 1'500'000, {}},
      {"1.5 MB, directory last", 1'500'000, {9, true}},
      // More FAT sectors than the header's 109 slots: a DIFAT sector lists the rest.
      {"7.5 MB, DIFAT chain", 7'500'000, {}},
  };
  // The DIFAT case follows from the sizes: 109 FAT sectors of 128 entries each cover 13,952
  // sectors of 512 bytes, about 7.14 MB, so 7.5 MB needs more FAT sectors than the header can
  // list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = WriteCompoundFile(WordLike(c.big), c.layout);
    CompoundFileReader reader;
    ASSERT_TRUE(reader.Parse(bytes));
    EXPECT_EQ(reader.End(), bytes.size());
    // Depth counts from 1 for what lies directly under the root, and the root itself is not
    // listed.
    const std::map<std::string, std::string> expected{
        {"WordDocument", "1:" + std::to_string(c.big)},
        {"1Table", "1:7000"},
        {"\x05SummaryInformation", "1:300"},
        {"ObjectPool/", "1"},
        {"_123/", "2"},
        {"\x01Ole", "3:20"},
        {"Contents", "3:5000"},
        {"CompObj", "1:49"}};
    EXPECT_EQ(Listing(reader), expected);
  }
}

TEST(CompoundFileReader, EnumeratesThreeLevelsAndLeavesPropertySetsClosed) {
  const auto bytes = WriteCompoundFile({{"A/B/C/Deep", PatternBytes(10, 1)},
                                        {"A/B/Third", PatternBytes(10, 2)},
                                        {"\x05Props/Inside", PatternBytes(10, 3)}});
  CompoundFileReader reader;
  ASSERT_TRUE(reader.Parse(bytes));
  const std::map<std::string, std::string> expected{
      {"A/", "1"}, {"B/", "2"}, {"C/", "3"}, {"Third", "3:10"}, {"\x05Props/", "1"}};
  // Deep would be at depth 4 and is left out, while its storage C is still listed. The storage
  // whose name starts with \x05 is listed too, but what is inside it is not.
  EXPECT_EQ(Listing(reader), expected);
}

TEST(CompoundFileReader, FatHeldButRestCutOffStillGivesTheWholeSize) {
  // Only the first 8 MiB of a 10 MB document with its directory at the end:
  // the FAT at the front still says where the file ends.
  const auto bytes = WriteCompoundFile(WordLike(10'000'000), {9, true});
  CompoundFileReader reader;
  // At 10 MB the streams alone take 153 FAT sectors, more than the header's 109 slots, so the
  // DIFAT must be followed within the held part as well.
  ASSERT_TRUE(reader.Parse(std::span(bytes).first(8 << 20)));
  EXPECT_EQ(reader.End(), bytes.size());
  // The directory lies beyond the held bytes, which costs the listing but not the parse. A
  // directory chain that is present but broken makes Parse fail, as the next test shows.
  EXPECT_TRUE(reader.Elements().empty());
}

// Corrupt files: each either parses or not as stated, quickly and without
// reading outside the bytes.
TEST(CompoundFileReader, CorruptStructuresEndQuickly) {
  const auto good = WriteCompoundFile(WordLike(600'000));
  LeReader header(std::span<const std::uint8_t>(good).first(512));
  const std::uint32_t dir_sector = header.U32(48);
  // The header fills the first 512 bytes, so sector n starts at (n + 1) * 512.
  const std::size_t dir_at = (dir_sector + 1) * 512;
  // Offset 0x4C is the header's first FAT slot, so this is the first FAT sector only. The entry
  // for sector n is at fat_at + 4 * n as long as n is below 128.
  const std::size_t fat_at = (header.U32(0x4C) + 1) * 512;
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
    bool parses;
  } cases[] = {
      {"directory chain loops on itself", [&](auto& b) { PutLe(&b[fat_at + 4 * dir_sector], dir_sector, 4); }, false},
      {"directory chain hits a free sector", [&](auto& b) { PutLe(&b[fat_at + 4 * dir_sector], 0xFFFFFFFF, 4); }, false},
      {"sibling points back at its parent",
       [&](auto& b) {
         // In a 128-byte directory entry, offset 68 is the left sibling, 72 the right sibling and
         // 76 the child. The root's child becomes its own left sibling and gets the root, entry 0,
         // as its right one. A tree walk must notice entries it has already seen, yet the file
         // still parses.
         const std::uint32_t top = LeReader(std::span(b).subspan(dir_at, 128)).U32(76);
         PutLe(&b[dir_at + 128 * top + 68], top, 4);
         PutLe(&b[dir_at + 128 * top + 72], 0, 4);
       },
       true},
      {"every child points at entry 1",
       [&](auto& b) {
         // Entries 0 to 3 fill exactly the directory's first 512-byte sector. Entry 1 becomes its
         // own child, so going down a level leads back to the same place.
         for (std::size_t e = 0; e < 4; ++e) PutLe(&b[dir_at + 128 * e + 76], 1, 4);
       },
       true},
      {"huge FAT count", [&](auto& b) { PutLe(&b[44], 0xFFFFFFF0, 4); }, false},
      {"FAT count past the header with no DIFAT", [&](auto& b) { PutLe(&b[44], 5000, 4); }, false},
      {"DIFAT chain loops",
       [&](auto& b) {
         // 5000 FAT sectors exceed the header's 109 slots and force the DIFAT to be read. Offset
         // 68 names sector 1 as its start, and the last four bytes of that sector, at offset 508,
         // name sector 1 again as the next.
         PutLe(&b[44], 5000, 4);
         PutLe(&b[68], 1, 4);
         PutLe(&b[(1 + 1) * 512 + 508], 1, 4);
       },
       false},
      {"FAT sector number is a marker", [&](auto& b) { PutLe(&b[0x4C], 0xFFFFFFFD, 4); }, false},
      {"sector shift 10", [&](auto& b) { PutLe(&b[30], 10, 2); }, false},
      {"root entry is a stream", [&](auto& b) { b[dir_at + 66] = 2; }, false},
      {"mini FAT chain loops",
       [&](auto& b) {
         // Offset 60 of the header holds the mini FAT's first sector, whose FAT entry is made to
         // point to itself.
         const std::uint32_t mini_fat = LeReader(std::span(b).first(512)).U32(60);
         PutLe(&b[fat_at + 4 * mini_fat], mini_fat, 4);
       },
       false},
      {"size high half garbage in version 3", [&](auto& b) { PutLe(&b[dir_at + 128 + 124], 0xFFFFFFFF, 4); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so the faults do not add up.
    auto bytes = good;
    c.spoil(bytes);
    CompoundFileReader reader;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.Parse(bytes), c.parses);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The file is built around a 600,000-byte stream, so no true size reaches 1 MiB. One that does
    // would have taken in the garbage in the upper 32 bits.
    for (const CompoundElement& e : reader.Elements()) EXPECT_LT(e.size, 1u << 20);
  }
  CompoundFileReader reader;
  // 300 bytes do not even hold the 512-byte header.
  EXPECT_FALSE(reader.Parse(std::span(good).first(300)));
}

// Measures a document placed at sector 3 of an image, read through the
// carved-file reader with the first 8 sectors as the sweep's chunk.
class CompoundDocumentMeasureTest : public ::testing::Test {
 protected:
  std::optional<Carved> Measure(const std::vector<std::uint8_t>& document, std::size_t tail_bytes,
                                const std::vector<test::ByteRange>& unreadable = {}) {
    std::vector<std::uint8_t> image(3 * 512, 0xAA);
    image.insert(image.end(), document.begin(), document.end());
    image.resize(image.size() + tail_bytes, 0);
    // Rounds up to whole sectors, as a medium would have; a length that is already a multiple of
    // 512 stays as it is.
    image.resize((image.size() + 511) / 512 * 512, 0);
    // Sectors 3 to 10, copied before the image is moved into the source. The image must reach
    // sector 11, so document and tail together need at least 4096 bytes.
    const std::vector<std::uint8_t> chunk(image.begin() + 3 * 512, image.begin() + 11 * 512);
    auto source = test::OpenMemorySource(std::move(image), unreadable);
    EXPECT_TRUE(source);
    CarveReader reader(*source, 512, source->LastSector(false), flags_);
    reader.Begin(3, chunk);
    return CompoundDocumentMeasure(reader);
  }
  // The tests here leave it at its defaults, so no read is ended by a cancel.
  OperationFlags flags_;
};

TEST_F(CompoundDocumentMeasureTest, NamesByTheFirstTextFound) {
  struct Case {
    const char* what;
    std::string text;
    CarvedType type;
  } cases[] = {
      {"upper-case WORD", "xxWORDxx", CarvedType::Doc},
      {"sheet1 in any case", "--sHeEt1--", CarvedType::Xls},
      {"Sheet1 before Word", "Sheet1 Word", CarvedType::Xls},
      {"Sheet without the 1", "Sheet2", CarvedType::Ppt},
      {"neither", "PowerPoint Document", CarvedType::Ppt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The text stream comes with a large stream of plain x, which holds nothing that could decide
    // the type. Presentation is the fallback: Sheet2 and PowerPoint Document both end there
    // because neither contains a text that is looked for.
    const auto document =
        WriteCompoundFile({{"Text", Text(c.text)},
                           {"Big", std::vector<std::uint8_t>(9000, 'x')}});
    const auto carved = Measure(document, 4096);
    ASSERT_TRUE(carved);
    EXPECT_EQ(carved->type, c.type);
    EXPECT_EQ(carved->size, document.size());
  }
}

TEST_F(CompoundDocumentMeasureTest, LargeDocumentsAreCarvedWhole) {
  // 1.5 MB fits the copied window; 10 MB does not, but its FAT does.
  for (std::size_t big : {1'500'000u, 10'000'000u}) {
    SCOPED_TRACE(big);
    const auto document = WriteCompoundFile(WordLike(big), {9, true});
    // The zeros behind the document must not count: the size has to come from its own structure,
    // not from where the medium ends.
    const auto carved = Measure(document, 100'000);
    ASSERT_TRUE(carved);
    EXPECT_EQ(carved->type, CarvedType::Doc);
    EXPECT_EQ(carved->size, document.size());
  }
}

TEST_F(CompoundDocumentMeasureTest, EndsAtTheMediumAndSkipsWhatDoesNotParse) {
  // Cut by the medium's end: the FAT still claims the rest, the size stops
  // at the end.
  auto document = WriteCompoundFile(WordLike(1'500'000));
  const std::size_t whole = document.size();
  // Takes 51,200 bytes off the end. With no tail, the medium then ends where the shortened
  // document does.
  document.resize(whole - 100 * 512);
  const auto cut = Measure(document, 0);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size, document.size());

  // A bad sector in the middle of the main stream ends the copy there; the
  // FAT before it still gives the whole size.
  const auto document_whole = WriteCompoundFile(WordLike(1'500'000));
  // Ranges are in image bytes, hence the 3 * 512 before the document's own offset. 701,536 is not
  // a sector boundary, so the 512 bytes touch image sectors 1370 and 1371.
  const auto past_bad = Measure(document_whole, 0, {{3 * 512 + 700'000, 512}});
  ASSERT_TRUE(past_bad);
  EXPECT_EQ(past_bad->size, document_whole.size());

  // Only half of the eight signature bytes, followed by zeros: a familiar start alone gives no
  // file. 4096 bytes is the least that Measure can cut its chunk from.
  std::vector<std::uint8_t> not_compound(4096, 0);
  const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0};
  std::memcpy(not_compound.data(), signature, 4);
  EXPECT_FALSE(Measure(not_compound, 0));
}

TEST(CompoundDocumentSweep, DocumentsAreFoundNamedAndRecoveredWhole) {
  const auto doc = WriteCompoundFile(WordLike(1'200'000));
  // Sheet1 stands inside the workbook itself, so it is met before the WORD of the document placed
  // after it.
  const auto xls = WriteCompoundFile({{"Workbook", Text("..Sheet1..")}, {"Data", PatternBytes(20'000, 7)}});
  const auto ppt = WriteCompoundFile({{"PowerPoint Document", PatternBytes(30'000, 8)}}, {12, false});
  const auto doc2 = WriteCompoundFile({{"WordDocument", Text("WORD")}});
  test::CarveImage image;
  // The name comes from the first 128 x 128 sectors from the signature,
  // which reach past a small document: the PowerPoint file comes last so
  // that no later document's text names it.
  const std::uint64_t at[] = {image.Place(doc), image.Place(xls, test::CarveImage::Gap::Random),
                              image.Place(doc2, test::CarveImage::Gap::Zeros), image.Place(ppt)};
  // The last document must not end where the medium does, or a size merely cut at the medium's end
  // would pass for the right one.
  image.PadSectors(8);
  test::CarveRun run(image.Bytes());
  const auto found = run.Sweep();
  // In the order they were placed, which is also the order the sweep meets them, so one index
  // serves records, sectors and names. The third file is the second Word document and gets number
  // 2.
  const std::vector<std::uint8_t>* originals[] = {&doc, &xls, &doc2, &ppt};
  const char* names[] = {"Discovered_1.doc", "Discovered_1.xls", "Discovered_2.doc", "Discovered_1.ppt"};
  ASSERT_EQ(found.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(found[i].name, names[i]);
    EXPECT_EQ(found[i].start, at[i]);
    EXPECT_EQ(found[i].size, static_cast<std::int64_t>(originals[i]->size()));
    // Recovery reads `size` bytes in one run from the start sector, so a wrong start or length
    // shows here as well.
    EXPECT_TRUE(run.Recovered(found[i]) == *originals[i]);
  }
}

}  // namespace
}  // namespace qm
