// CAB, RIFF, BMP, PNG and GIF files written by real tools, placed in a raw
// image and carved back: each must be found at its sector with its own size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carve_harness.h"

namespace qm {
namespace {

using test::CarveImage;
using test::CarveRun;
using test::ToolOutput;

// The Debian alternative, not whatever else is first on the path.
const std::string kConvert = "/usr/bin/convert";

std::vector<std::uint8_t> Picture(const std::string& size, const std::string& output) {
  return ToolOutput(kConvert + " -size " + size + " -seed 3 plasma:fractal " + output, output.substr(output.find(':') + 1));
}

// A RIFF file by bytes: no small tool writes AVI or RIFF MIDI here.
std::vector<std::uint8_t> Riff(const char (&form)[5], std::uint32_t body) {
  std::vector<std::uint8_t> riff(8 + body, 0x11);
  const char head[] = "RIFF";
  for (int i = 0; i < 4; ++i) riff[i] = static_cast<std::uint8_t>(head[i]);
  for (int i = 0; i < 4; ++i) riff[4 + i] = static_cast<std::uint8_t>(body >> (8 * i));
  for (int i = 0; i < 4; ++i) riff[8 + i] = static_cast<std::uint8_t>(form[i]);
  return riff;
}

struct Expected {
  std::string name;
  std::uint64_t sector;
  std::vector<std::uint8_t> bytes;
};

TEST(SimpleFormats, GenuineFilesAreCarvedWholeAtTheirSectors) {
  const std::vector<std::uint8_t> bmp = Picture("64x48", "BMP3:a.bmp");
  const std::vector<std::uint8_t> png = Picture("200x150", "c.png");
  std::vector<std::uint8_t> gif = ToolOutput(
      kConvert + " -size 40x30 xc:black -fill white -draw 'rectangle 5,5 20,20' -colors 2 d.gif", "d.gif");
  const std::vector<std::uint8_t> wav = ToolOutput("sox -n -r 8000 -c 1 e.wav synth 0.3 sine 440", "e.wav");
  const std::vector<std::uint8_t> cab = ToolOutput(
      "head -c 20000 /dev/urandom > r.bin && sox -n -r 8000 s.wav synth 0.2 sine 300 && gcab -c f.cab r.bin s.wav",
      "f.cab");
  if (bmp.empty() || png.empty() || gif.empty() || wav.empty() || cab.empty())
    GTEST_SKIP() << "ImageMagick, sox or gcab missing (tools/install_deps.sh)";
  // A two-colour global table with no other bits in the packed byte: the
  // block walk starts at 19. The colour resolution bits mean nothing to a decoder.
  ASSERT_EQ(gif[10] & 0x87, 0x80);
  gif[10] = 0x80;

  CarveImage image;
  std::vector<Expected> expected;
  expected.push_back({"Discovered_1.bmp", image.Place(bmp), bmp});
  expected.push_back({"Discovered_1.png", image.Place(png, CarveImage::Gap::Random), png});
  expected.push_back({"Discovered_1.gif", image.Place(gif), gif});
  expected.push_back({"Discovered_1.wav", image.Place(wav, CarveImage::Gap::Zeros), wav});
  expected.push_back({"Discovered_1.cab", image.Place(cab, CarveImage::Gap::Random, 7), cab});
  const std::vector<std::uint8_t> avi = Riff("AVI ", 3000);
  const std::vector<std::uint8_t> rmi = Riff("RMID", 77);
  expected.push_back({"Discovered_1.avi", image.Place(avi), avi});
  expected.push_back({"Discovered_1.rmi", image.Place(rmi), rmi});
  expected.push_back({"Discovered_2.png", image.Place(png, CarveImage::Gap::Zeros, 1), png});
  // A RIFF form without a name of its own is left alone.
  image.Place(Riff("WEBP", 600));
  image.PadSectors(4);

  // Chunks of 16 sectors: most files run on past the chunk they start in.
  CarveRun run(image.Bytes());
  const std::vector<test::CarvedRecord> found = run.Sweep(16);
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].start, expected[i].sector);
    EXPECT_EQ(static_cast<std::size_t>(found[i].size), expected[i].bytes.size());
    EXPECT_TRUE(run.Recovered(found[i]) == expected[i].bytes);
  }
}

TEST(SimpleFormats, BitmapsOutsideTheAcceptedHeaderOrSizeAreNotCarved) {
  // ImageMagick's default BMP carries a 124-byte header (byte 14 = 0x7C);
  // 1750 x 1750 pixels of 24 bits make about 9 MB.
  const std::vector<std::uint8_t> v5 = Picture("64x48", "v5.bmp");
  const std::vector<std::uint8_t> huge = ToolOutput(kConvert + " -size 1750x1750 xc:red BMP3:h.bmp", "h.bmp");
  if (v5.empty() || huge.empty()) GTEST_SKIP() << "ImageMagick missing (tools/install_deps.sh)";
  ASSERT_EQ(v5[14], 0x7C);
  ASSERT_GT(huge.size(), 9'000'000u);
  CarveImage image;
  image.Place(v5);
  image.Place(huge);
  CarveRun run(image.Bytes());
  EXPECT_TRUE(run.Sweep().empty());
}

TEST(SimpleFormats, APngEndsAtIendEvenAbove3MBAndAtTheDefaultWithoutIt) {
  // Noise does not compress: about 3.3 MB.
  const std::vector<std::uint8_t> png =
      ToolOutput(kConvert + " -size 1100x1000 -seed 5 xc: +noise Random -depth 8 big.png", "big.png");
  if (png.empty()) GTEST_SKIP() << "ImageMagick missing (tools/install_deps.sh)";
  ASSERT_GT(png.size(), kCarveDefaultSize);
  // The same file cut before its IEND chunk, followed by zeros.
  const std::vector<std::uint8_t> cut(png.begin(), png.end() - 12);
  CarveImage image;
  const std::uint64_t whole_at = image.Place(png);
  const std::uint64_t cut_at = image.Place(cut, CarveImage::Gap::Zeros);
  image.PadSectors(20'000);
  CarveRun run(image.Bytes());
  const std::vector<test::CarvedRecord> found = run.Sweep(128);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].start, whole_at);
  EXPECT_EQ(static_cast<std::size_t>(found[0].size), png.size());
  EXPECT_TRUE(run.Recovered(found[0]) == png);
  EXPECT_EQ(found[1].start, cut_at);
  EXPECT_EQ(static_cast<std::uint64_t>(found[1].size), kCarveDefaultSize);
}

TEST(SimpleFormats, AGifWithoutTrailerGetsTheDefaultSize) {
  std::vector<std::uint8_t> gif = ToolOutput(kConvert + " -size 30x20 xc:blue -colors 2 g.gif", "g.gif");
  if (gif.empty()) GTEST_SKIP() << "ImageMagick missing (tools/install_deps.sh)";
  ASSERT_EQ(gif.back(), 0x3B);
  gif.pop_back();
  CarveImage image;
  image.Place(gif);
  image.PadSectors(100);
  CarveRun run(image.Bytes());
  const std::vector<test::CarvedRecord> found = run.Sweep();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Discovered_1.gif");
  EXPECT_EQ(static_cast<std::uint64_t>(found[0].size), kCarveDefaultSize);
}

}  // namespace
}  // namespace qm
