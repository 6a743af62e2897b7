#include "shell/ui/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace qm {
namespace {

// Every glyph is drawn on a 24x24 grid with a 2-unit round pen and scaled to
// the target, so the line weight keeps its proportion at every size.
constexpr qreal kGrid = 24.0;

QPen GlyphPen(const QColor& colour) {
  return QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Lines(QPainter& p, std::initializer_list<QPointF> points) {
  p.drawPolyline(points.begin(), static_cast<int>(points.size()));
}

void Fill(QPainter& p, const QPainterPath& path) { p.fillPath(path, p.pen().color()); }

void Dot(QPainter& p, QPointF centre, qreal radius = 1.25) {
  QPainterPath dot;
  dot.addEllipse(centre, radius, radius);
  Fill(p, dot);
}

// Strokes `path` but leaves a clear margin around `hole`, so a shape drawn
// in front (a lens, a disc) reads as lying on top. Done on the stroke outline
// rather than with a clip so the cut edges stay antialiased. Qt flattens
// curves to a tolerance in path units, far too coarse on the small grid, so
// the outline is worked out magnified.
void StrokeAround(QPainter& p, const QPainterPath& path, const QPainterPath& hole) {
  constexpr qreal kMagnify = 64;
  const QTransform up = QTransform::fromScale(kMagnify, kMagnify);
  QPainterPathStroker stroker(p.pen());
  stroker.setWidth(p.pen().widthF() * kMagnify);
  const QPainterPath outline = stroker.createStroke(up.map(path)).subtracted(up.map(hole));
  Fill(p, up.inverted().map(outline));
}

QPainterPath Circle(QPointF centre, qreal radius) {
  QPainterPath path;
  path.addEllipse(centre, radius, radius);
  return path;
}

// A hard disk seen from the front: the case, a label slot and an activity light.
QPainterPath DrivePath(const QRectF& box) {
  QPainterPath path;
  path.addRoundedRect(box, 2.5, 2.5);
  const qreal y = box.center().y();
  path.moveTo(box.left() + 3, y);
  path.lineTo(box.left() + 7, y);
  path.moveTo(box.right() - 3.5, y);
  path.lineTo(box.right() - 3, y);
  return path;
}

void DrawScan(QPainter& p) {
  const QPointF lens(15, 15);
  StrokeAround(p, DrivePath(QRectF(2, 2.5, 19, 10)), Circle(lens, 6.5));
  p.drawEllipse(lens, 4.5, 4.5);
  p.drawLine(QPointF(18.3, 18.3), QPointF(21.5, 21.5));
}

void DrawRecover(QPainter& p) {
  QPainterPath tray;
  tray.moveTo(3, 13);
  tray.lineTo(3, 18.5);
  tray.quadTo(3, 21, 5.5, 21);
  tray.lineTo(18.5, 21);
  tray.quadTo(21, 21, 21, 18.5);
  tray.lineTo(21, 13);
  p.drawPath(tray);
  p.drawLine(QPointF(12, 16), QPointF(12, 3));
  Lines(p, {{7, 8}, {12, 3}, {17, 8}});
}

void DrawClearScan(QPainter& p) {
  // An eraser lying diagonally, its worn end filled, on the line it wipes.
  p.save();
  p.translate(12.5, 10.5);
  p.rotate(-45);
  const QRectF body(-8, -4, 16, 8);
  QPainterPath outline;
  outline.addRoundedRect(body, 2, 2);
  QPainterPath worn;
  worn.addRect(body.adjusted(-1, -1, -10, 1));
  Fill(p, outline.intersected(worn));
  p.drawPath(outline);
  p.restore();
  p.drawLine(QPointF(12, 21), QPointF(21, 21));
}

void DrawRefresh(QPainter& p) {
  const QRectF ring(4, 4.5, 16, 16);
  QPainterPath arc;
  arc.arcMoveTo(ring, 35);
  arc.arcTo(ring, 35, -305);
  p.drawPath(arc);
  Lines(p, {{8.5, 1.5}, {12, 4.5}, {8.5, 7.5}});
}

void DrawOpenImage(QPainter& p) {
  const QPointF disc(17, 16.5);
  QPainterPath folder;
  folder.addPolygon(QPolygonF({{2, 4}, {8, 4}, {10, 6.5}, {20, 6.5}, {20, 19}, {2, 19}}));
  folder.closeSubpath();
  StrokeAround(p, folder, Circle(disc, 7));
  p.drawEllipse(disc, 5, 5);
  Dot(p, disc);
}

void DrawExport(QPainter& p) {
  Lines(p, {{16, 10}, {16, 7}, {11, 2}, {4, 2}, {4, 22}, {16, 22}, {16, 18}});
  Lines(p, {{11, 2}, {11, 7}, {16, 7}});
  p.drawLine(QPointF(9, 14), QPointF(22, 14));
  Lines(p, {{19, 11}, {22, 14}, {19, 17}});
}

void DrawPrint(QPainter& p) {
  const QRectF sheet(7, 13.5, 10, 8);
  Lines(p, {{7, 8}, {7, 3}, {17, 3}, {17, 8}});
  QPainterPath body;
  body.addRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
  QPainterPath hole;
  hole.addRect(sheet.adjusted(-1, -1, 1, 1));
  StrokeAround(p, body, hole);
  p.drawRect(sheet);
  Dot(p, {17.5, 11.5}, 1);
}

void DrawEventLog(QPainter& p) {
  p.drawRoundedRect(QRectF(6, 2.5, 14, 19), 2, 2);
  for (qreal y : {7.5, 12.0, 16.5}) {
    p.drawLine(QPointF(10, y), QPointF(16, y));
    p.drawLine(QPointF(3.5, y), QPointF(6, y));
  }
}

void DrawHelp(QPainter& p) {
  p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
  QPainterPath hook;
  const QRectF bow(9, 6, 6, 6);
  hook.arcMoveTo(bow, 165);
  hook.arcTo(bow, 165, -225);
  hook.lineTo(12, 13);
  hook.lineTo(12, 14);
  p.drawPath(hook);
  Dot(p, {12, 17.5});
}

void DrawOptions(QPainter& p) {
  // Eight teeth round a hub; each is a root, two tip corners and a root, given
  // as the angle from the tooth's middle and the radius.
  QPolygonF gear;
  const QPointF c(12, 12);
  for (int tooth = 0; tooth < 8; ++tooth) {
    const qreal mid = tooth * std::numbers::pi / 4;
    for (const auto& [offset, radius] : {std::pair{-0.30, 7.0}, {-0.17, 9.5}, {0.17, 9.5}, {0.30, 7.0}})
      gear << c + QPointF(std::cos(mid + offset), std::sin(mid + offset)) * radius;
  }
  p.drawPolygon(gear);
  p.drawEllipse(c, 3, 3);
}

void DrawToolTip(QPainter& p) {
  const QRectF globe(5.5, 2, 13, 13);
  QPainterPath bulb;
  bulb.arcMoveTo(globe, 230);
  bulb.arcTo(globe, 230, -280);
  bulb.lineTo(14.5, 16.5);
  bulb.lineTo(9.5, 16.5);
  bulb.closeSubpath();
  p.drawPath(bulb);
  p.drawLine(QPointF(9.5, 19.5), QPointF(14.5, 19.5));
  p.drawLine(QPointF(10.5, 22), QPointF(13.5, 22));
}

void DrawShowProgress(QPainter& p) {
  p.drawRoundedRect(QRectF(2, 3.5, 20, 17), 2.5, 2.5);
  p.drawLine(QPointF(2, 8), QPointF(22, 8));
  const QRectF bar(5.5, 12, 13, 5);
  p.drawRoundedRect(bar, 2.5, 2.5);
  QPainterPath done;
  done.addRoundedRect(QRectF(bar.left(), bar.top(), 8, bar.height()), 2.5, 2.5);
  Fill(p, done);
}

void DrawBrowse(QPainter& p) {
  Lines(p, {{6, 19.5}, {3, 19.5}, {3, 4}, {9, 4}, {11, 6.5}, {18, 6.5}, {18, 10}});
  p.drawPolygon(QPolygonF({{3, 19.5}, {6.5, 10}, {22, 10}, {18.5, 19.5}}));
}

void DrawFilter(QPainter& p) {
  p.drawPolygon(QPolygonF({{3, 4}, {21, 4}, {14, 12.5}, {14, 19}, {10, 21}, {10, 12.5}}));
}

void DrawRecoverySettings(QPainter& p) {
  for (qreal y : {5.5, 12.0, 18.5}) {
    Lines(p, {{3, y}, {5, y + 2}, {8.5, y - 1.5}});
    p.drawLine(QPointF(12, y + 0.5), QPointF(21, y + 0.5));
  }
}

void DrawImaging(QPainter& p) {
  p.drawPath(DrivePath(QRectF(2, 13, 20, 8)));
  Lines(p, {{7, 10.5}, {7, 4}, {19, 4}});
  Lines(p, {{16, 1}, {19, 4}, {16, 7}});
}

void DrawProperties(QPainter& p) {
  p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
  Dot(p, {12, 7.5});
  Lines(p, {{10.5, 11}, {12, 11}, {12, 17}});
}

// A four-pointed sparkle with concave sides.
QPainterPath Sparkle(QPointF c, qreal r) {
  QPainterPath star;
  star.moveTo(c.x(), c.y() - r);
  star.quadTo(c, {c.x() + r, c.y()});
  star.quadTo(c, {c.x(), c.y() + r});
  star.quadTo(c, {c.x() - r, c.y()});
  star.quadTo(c, {c.x(), c.y() - r});
  return star;
}

void DrawWizard(QPainter& p) {
  // The handle, then the tip set off by a short gap.
  p.drawLine(QPointF(3.5, 20.5), QPointF(11.5, 12.5));
  p.drawLine(QPointF(13.5, 10.5), QPointF(15.5, 8.5));
  Fill(p, Sparkle({18, 5.5}, 4.5));
  Fill(p, Sparkle({7.5, 5.5}, 2.5));
  Fill(p, Sparkle({19.5, 15.5}, 2.5));
}

void DrawPreview(QPainter& p) {
  QPainterPath eye;
  eye.moveTo(2, 12);
  eye.cubicTo(6, 5, 18, 5, 22, 12);
  eye.cubicTo(18, 19, 6, 19, 2, 12);
  p.drawPath(eye);
  p.drawEllipse(QPointF(12, 12), 3, 3);
}

void DrawGlyph(IconName name, QPainter& p) {
  switch (name) {
    case IconName::Scan: return DrawScan(p);
    case IconName::Recover: return DrawRecover(p);
    case IconName::ClearScan: return DrawClearScan(p);
    case IconName::Refresh: return DrawRefresh(p);
    case IconName::OpenImage: return DrawOpenImage(p);
    case IconName::Export: return DrawExport(p);
    case IconName::Print: return DrawPrint(p);
    case IconName::EventLog: return DrawEventLog(p);
    case IconName::Help: return DrawHelp(p);
    case IconName::Options: return DrawOptions(p);
    case IconName::ToolTip: return DrawToolTip(p);
    case IconName::ShowProgress: return DrawShowProgress(p);
    case IconName::Browse: return DrawBrowse(p);
    case IconName::Filter: return DrawFilter(p);
    case IconName::RecoverySettings: return DrawRecoverySettings(p);
    case IconName::Imaging: return DrawImaging(p);
    case IconName::Properties: return DrawProperties(p);
    case IconName::Wizard: return DrawWizard(p);
    case IconName::Preview: return DrawPreview(p);
  }
}

QColor GlyphColour(IconName name, QIcon::Mode mode) {
  // Fixed colours rather than the palette's: the icons must look the same on
  // every style, and a disabled one must be told apart at a glance.
  if (mode == QIcon::Disabled) return QColor(0x9a, 0xa3, 0xad);
  if (name == IconName::Scan || name == IconName::Recover) return QColor(0x25, 0x63, 0xeb);
  return QColor(0x37, 0x41, 0x51);
}

class GlyphEngine final : public QIconEngine {
 public:
  explicit GlyphEngine(IconName name) : name_(name) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const qreal side = std::min(rect.width(), rect.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
    painter->scale(side / kGrid, side / kGrid);
    painter->setPen(GlyphPen(GlyphColour(name_, mode)));
    painter->setBrush(Qt::NoBrush);
    DrawGlyph(name_, *painter);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  // Painted at the physical size, so a 200% screen gets every pixel drawn
  // rather than a magnified 100% image.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Until 6.8 QIcon passes a size that is already in physical pixels.
    QPixmap pixmap(size);
#else
    QPixmap pixmap(size * scale);
#endif
    pixmap.fill(Qt::transparent);
    {
      QPainter painter(&pixmap);
      paint(&painter, pixmap.rect(), mode, state);
    }
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
  }

  QIconEngine* clone() const override { return new GlyphEngine(name_); }

 private:
  IconName name_;
};

}  // namespace

QIcon MakeIcon(IconName name) { return QIcon(new GlyphEngine(name)); }

}  // namespace qm
