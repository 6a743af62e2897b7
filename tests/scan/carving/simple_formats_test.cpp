// The edges of the BMP, PNG and GIF rules on files written by ImageMagick:
// headers and sizes refused, and the default size when the walk finds no end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carve_samples.h"

namespace qm {
namespace {

using test::CarveImage;
using test::CarveRun;
using test::kConvert;
using test::ToolOutput;

TEST(SimpleFormats, BitmapsOutsideTheAcceptedHeaderOrSizeAreNotCarved) {
  // ImageMagick's default BMP carries a 124-byte header (byte 14 = 0x7C);
  // 1750 x 1750 pixels of 24 bits make about 9 MB.
  const std::vector<std::uint8_t> v5 = test::PictureFile("64x48", "v5.bmp");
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
