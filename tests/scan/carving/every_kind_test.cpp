// One raw image holding a genuine file of every carved kind, each at a sector
// boundary after no gap, zeros or random bytes: the sweep must find each at
// its sector, name it by its own counter and size it so that a recovery
// reads back exactly the original bytes, whatever the chunk size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carve_samples.h"
#include "support/compound_file_writer.h"

namespace qm {
namespace {

using test::CarveImage;
using Bytes = std::vector<std::uint8_t>;

struct Sample {
  const char* name;
  Bytes bytes;
};

Bytes Text(std::string_view text) { return {text.begin(), text.end()}; }

// Compound documents come last: the name of a compound document comes from
// the first tell-tale text after its signature, which may lie in a later file.
std::vector<Sample> EveryKind() {
  using test::CompoundStream;
  using test::PatternBytes;
  using test::WriteCompoundFile;
  return {
      {"Discovered_1.png", test::PictureFile("200x150", "c.png")},
      {"Discovered_1.cab", test::CabFile()},
      {"Discovered_1.zip", test::ZipFile({"a.txt", "b.txt", "c.txt"})},
      {"Discovered_1.docx", test::ZipFile({"[Content_Types].xml", "_rels/.rels", "word/document.xml"})},
      {"Discovered_1.xlsx", test::ZipFile({"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml"})},
      {"Discovered_1.pptx", test::ZipFile({"[Content_Types].xml", "_rels/.rels", "ppt/presentation.xml"})},
      {"Discovered_1.gif", test::TwoColourGifFile()},
      {"Discovered_1.pdf", test::PdfFile("--linearize")},
      {"Discovered_2.pdf", test::PdfFile("--object-streams=generate")},
      {"Discovered_1.avi", test::AviFile()},
      {"Discovered_1.rmi", test::RiffFile("RMID", 77)},
      {"Discovered_1.wav", test::WavFile()},
      {"Discovered_1.jpg", test::JpegFile("-restart 1")},
      {"Discovered_1.tif", test::PictureFile("300x200", "-endian LSB a.tif")},
      {"Discovered_2.tif", test::PictureFile("300x200", "-endian MSB -define tiff:rows-per-strip=7 b.tif")},
      {"Discovered_1.bmp", test::PictureFile("64x48", "BMP3:a.bmp")},
      {"Discovered_2.zip", test::ZipFile({"d.txt", "e.txt"})},
      {"Discovered_1.doc", WriteCompoundFile({{"WordDocument", PatternBytes(40'000, 1)},
                                              {"CompObj", Text("Microsoft WORD Document")}})},
      {"Discovered_1.xls", WriteCompoundFile({{"Workbook", Text("..Sheet1..")}, {"Data", PatternBytes(9'000, 2)}})},
      {"Discovered_1.ppt", WriteCompoundFile({{"PowerPoint Document", PatternBytes(30'000, 3)}}, {12, false})},
  };
}

TEST(EveryKind, FoundAtItsSectorNamedAndRecoveredByteForByte) {
  const std::vector<Sample> samples = EveryKind();
  for (const Sample& sample : samples) {
    if (sample.bytes.empty()) GTEST_SKIP() << sample.name << ": a tool is missing (tools/install_deps.sh)";
  }
  CarveImage image;
  std::vector<std::uint64_t> sectors;
  constexpr CarveImage::Gap kGaps[] = {CarveImage::Gap::None, CarveImage::Gap::Zeros, CarveImage::Gap::Random};
  for (std::size_t i = 0; i < samples.size(); ++i) sectors.push_back(image.Place(samples[i].bytes, kGaps[i % 3], 5));
  image.PadSectors(16);

  // One-sector chunks make every walk read on through the source; 128 is the
  // sweep's own size, where most files start and end inside one chunk.
  for (const std::uint32_t chunk : {1u, 16u, 128u}) {
    SCOPED_TRACE(chunk);
    test::CarveRun run(image.Bytes());
    const std::vector<test::CarvedRecord> found = run.Sweep(chunk);
    ASSERT_EQ(found.size(), samples.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      SCOPED_TRACE(samples[i].name);
      EXPECT_EQ(found[i].name, samples[i].name);
      EXPECT_EQ(found[i].start, sectors[i]);
      EXPECT_EQ(static_cast<std::size_t>(found[i].size), samples[i].bytes.size());
      EXPECT_TRUE(run.Recovered(found[i]) == samples[i].bytes);
    }
  }
}

}  // namespace
}  // namespace qm
