// The drawn icons: every glyph fills its square without spilling over the
// edges, takes its colour from the mode, is painted at full resolution on
// scaled screens, and no two look alike.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "shell/ui/icons.h"

namespace qm {
namespace {

std::vector<IconName> AllIcons() {
  std::vector<IconName> names;
  for (int i = 0; i <= static_cast<int>(IconName::Preview); ++i) names.push_back(static_cast<IconName>(i));
  return names;
}

QImage Image(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

// Where antialiased strokes overlap, a pixel reaches full alpha with a
// channel rounded by one.
bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
         std::abs(qBlue(a) - qBlue(b)) <= 1;
}

TEST(IconsTest, EveryGlyphFillsItsSquareAndLeavesTheCornersClear) {
  for (IconName name : AllIcons()) {
    for (int size : {16, 24, 48}) {
      SCOPED_TRACE(testing::Message() << "icon " << static_cast<int>(name) << " at " << size << " px");
      const QPixmap pixmap = MakeIcon(name).pixmap(QSize(size, size));
      ASSERT_FALSE(pixmap.isNull());
      ASSERT_EQ(pixmap.size(), QSize(size, size));
      const QImage image = Image(pixmap);
      int left = size, top = size, right = -1, bottom = -1;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
          if (qAlpha(image.pixel(x, y)) > 0) {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          }
      ASSERT_GE(right, 0) << "nothing drawn";
      // Scaled to the square: a glyph left on the 24 grid would sit in the
      // corner of a 48 px pixmap, and one scaled twice would be cut off.
      EXPECT_GE(right - left + 1, size / 2);
      EXPECT_GE(bottom - top + 1, size / 2);
      for (QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
  }
}

TEST(IconsTest, ModeSetsTheColourOfEverySolidPixel) {
  const QRgb blue = qRgb(0x25, 0x63, 0xeb), slate = qRgb(0x37, 0x41, 0x51), grey = qRgb(0x9a, 0xa3, 0xad);
  for (IconName name : AllIcons()) {
    SCOPED_TRACE(static_cast<int>(name));
    const bool primary = name == IconName::Scan || name == IconName::Recover;
    const QIcon icon = MakeIcon(name);
    const QImage normal = Image(icon.pixmap(QSize(48, 48)));
    const QImage disabled = Image(icon.pixmap(QSize(48, 48), QIcon::Disabled));
    EXPECT_NE(normal, disabled);
    // Antialiased edges blend with transparency, so only fully opaque pixels
    // carry the colour.
    for (const auto& [image, expected] : {std::pair{normal, primary ? blue : slate}, {disabled, grey}}) {
      int solid = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
          if (qAlpha(image.pixel(x, y)) == 255) {
            ++solid;
            ASSERT_TRUE(Near(image.pixel(x, y), expected))
                << QColor(image.pixel(x, y)).name().toStdString() << " at " << x << "," << y;
          }
      EXPECT_GT(solid, 0);
    }
    // The active and selected looks stay the normal one.
    EXPECT_EQ(Image(icon.pixmap(QSize(48, 48), QIcon::Active)), normal);
    EXPECT_EQ(Image(icon.pixmap(QSize(48, 48), QIcon::Selected)), normal);
  }
}

TEST(IconsTest, ScaledScreensGetAPixmapDrawnAtTheirResolution) {
  for (IconName name : AllIcons()) {
    SCOPED_TRACE(static_cast<int>(name));
    const QIcon icon = MakeIcon(name);
    for (const auto& [scale, physical] : {std::pair{2.0, 48}, {1.5, 36}}) {
      const QPixmap pixmap = icon.pixmap(QSize(24, 24), scale);
      EXPECT_EQ(pixmap.size(), QSize(physical, physical));
      EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), scale);
      // The same pixels as the icon drawn that large, not a magnified 24 px one.
      EXPECT_EQ(Image(pixmap), Image(icon.pixmap(QSize(physical, physical))));
    }
  }
}

TEST(IconsTest, EveryGlyphIsDistinctAndSurvivesACopy) {
  QSet<QByteArray> seen;
  for (IconName name : AllIcons()) {
    const QIcon icon = MakeIcon(name);
    const QImage image = Image(icon.pixmap(QSize(24, 24)));
    seen.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    QIcon copy = icon;
    copy.detach();  // a copy of its own, through the engine's clone
    EXPECT_EQ(Image(copy.pixmap(QSize(24, 24))), image) << static_cast<int>(name);
  }
  EXPECT_EQ(seen.size(), static_cast<qsizetype>(AllIcons().size()));
}

}  // namespace
}  // namespace qm
