#include "preview/ui/cluster_map_widget.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace qm {
namespace {

constexpr int kCellWidth = MapGeometry::kCellWidth;
constexpr int kCellHeight = MapGeometry::kCellHeight;
constexpr int kInset = MapGeometry::kInset;
constexpr int kLegendBaseline = 13;  // the legend text's baseline, above the bottom edge
constexpr int kSwatchSize = 10;      // framed, with the 8 gradient lines inside
constexpr int kSwatchGap = 4;        // between a swatch and its text
constexpr int kLegendItemGap = 8;     // the least room after a legend text
constexpr int kSideRuleHeight = 25;
const QColor kGridColour(220, 220, 220);

QColor ToColor(MapRgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

// One gradient: 8 lines of `width` pixels from (x, y) down. Lines are
// filled rectangles rather than pen strokes, so on a scaled screen each
// covers whole device pixels.
void FillGradient(QPainter& painter, int x, int y, int width, MapClass map_class) {
  for (int k = 0; k < kCellHeight; ++k) painter.fillRect(x, y + k, width, 1, ToColor(GradientLine(map_class, k)));
}

// Cells `first` to `last` (inside the grid), one row's piece at a time.
template <typename PaintRow>
void ForEachRowPiece(const MapGeometry& geometry, std::uint64_t first, std::uint64_t last, PaintRow paint_row) {
  const auto columns = static_cast<std::uint64_t>(geometry.columns);
  while (first <= last) {
    const std::uint64_t row_end = std::min(last, (first / columns + 1) * columns - 1);
    paint_row(geometry.CellX(first), geometry.CellY(first), static_cast<int>(row_end - first + 1));
    first = row_end + 1;
  }
}

void DrawGrid(QPainter& painter, const MapGeometry& geometry) {
  const int right = kInset + kCellWidth * geometry.columns;
  const int bottom = kInset + kCellHeight * geometry.rows;
  for (int column = 0; column <= geometry.columns; ++column)
    painter.fillRect(kInset + kCellWidth * column, kInset, 1, bottom - kInset + 1, kGridColour);
  for (int row = 0; row <= geometry.rows; ++row)
    painter.fillRect(kInset, kInset + kCellHeight * row, right - kInset + 1, 1, kGridColour);
}

// The file's cells are 9 pixels wide, right of each cell's grid line, so
// neighbouring cells stay apart; their gradient covers the line above them.
void DrawFileCells(QPainter& painter, const MapGeometry& geometry, const MapFile& file) {
  const MapClass map_class = file.Class();
  for (const CellSpan& span : FileCells(file, geometry)) {
    ForEachRowPiece(geometry, span.first, span.last, [&](int x, int y, int count) {
      FillGradient(painter, x + 1, y, kCellWidth * count - 1, map_class);
      for (int border = 1; border < count; ++border)
        painter.fillRect(x + kCellWidth * border, y, 1, kCellHeight, kGridColour);
    });
  }
}

}  // namespace

ClusterMapWidget::ClusterMapWidget(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted each time.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

MapGeometry ClusterMapWidget::Geometry() const {
  return MapGeometry::For(width(), height(), inputs_.total_sectors);
}

ClusterMapWidget::ScanState ClusterMapWidget::ScanStateOf(const Inputs& inputs) const {
  const MapGeometry geometry = MapGeometry::For(width(), height(), inputs.total_sectors);
  const std::uint64_t position = std::min(inputs.scan_position, inputs.total_sectors);
  ScanState state;
  state.sectors_per_cell = geometry.sectors_per_cell;
  state.scanned_cells = ScannedCellCount(position, geometry);
  if (inputs.scan_running) state.highlighted_cell = std::min(geometry.CellOf(position), geometry.cells - 1);
  return state;
}

void ClusterMapWidget::SetInputs(Inputs inputs) {
  const bool changed = inputs.file != inputs_.file || ScanStateOf(inputs) != ScanStateOf(inputs_);
  inputs_ = std::move(inputs);
  if (changed) update();
}

void ClusterMapWidget::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
  if (canvas_.size() != pixels) canvas_ = QImage(pixels, QImage::Format_RGB32);
  canvas_.setDevicePixelRatio(ratio);
  {
    QPainter painter(&canvas_);
    Draw(painter, Geometry(), ScanStateOf(inputs_));
  }
  QPainter(this).drawImage(0, 0, canvas_);
}

void ClusterMapWidget::Draw(QPainter& painter, const MapGeometry& geometry, const ScanState& scan) const {
  const int w = width(), h = height();
  painter.fillRect(0, 0, w, h, palette().window());
  // The frame, one pixel inside the edge.
  const QColor frame = palette().color(QPalette::Mid);
  painter.fillRect(0, 0, w, 1, frame);
  painter.fillRect(0, h - 1, w, 1, frame);
  painter.fillRect(0, 0, 1, h, frame);
  painter.fillRect(w - 1, 0, 1, h, frame);

  DrawLegend(painter, geometry);
  if (scan.scanned_cells > 0)
    ForEachRowPiece(geometry, 0, scan.scanned_cells - 1, [&](int x, int y, int count) {
      FillGradient(painter, x, y, kCellWidth * count, MapClass::Scanned);
    });
  if (scan.highlighted_cell)
    FillGradient(painter, geometry.CellX(*scan.highlighted_cell), geometry.CellY(*scan.highlighted_cell), kCellWidth,
                 MapClass::Highlighted);
  DrawGrid(painter, geometry);
  if (inputs_.file) DrawFileCells(painter, geometry, *inputs_.file);

  // The short rules at both sides of the legend's strip.
  const QColor rule = palette().color(QPalette::Dark);
  painter.fillRect(0, h - kSideRuleHeight, 1, kSideRuleHeight, rule);
  painter.fillRect(w - 1, h - kSideRuleHeight, 1, kSideRuleHeight, rule);
}

void ClusterMapWidget::DrawLegend(QPainter& painter, const MapGeometry& geometry) const {
  const int spacing = width() / 6;
  const int line_height = QFontMetrics(font()).height() + 2;
  const QColor frame = palette().color(QPalette::WindowText);
  painter.setPen(frame);
  painter.setFont(font());
  const QFontMetrics metrics(font());
  // Each item starts a sixth of the width after the last, unless a text is
  // wider; an item that would pass the right edge starts a line of its own.
  // The lines are laid out first, so that the last one sits on the baseline.
  struct Placed {
    MapLegendItem item;
    int x;
    int line;
  };
  std::vector<Placed> placed;
  int x = kInset + 2, line = 0;
  for (MapLegendItem& item : MapLegend(inputs_.file.has_value(), geometry.sectors_per_cell)) {
    const int item_width = kSwatchSize + kSwatchGap + metrics.horizontalAdvance(QString::fromStdString(item.text));
    if (x + item_width > width() - kInset && x > kInset + 2) {
      x = kInset + 2;
      ++line;
    }
    placed.push_back({std::move(item), x, line});
    x = std::max(x + spacing, x + item_width + kLegendItemGap);
  }
  for (const Placed& each : placed) {
    const int baseline = height() - kLegendBaseline - (line - each.line) * line_height;
    const int top = baseline - kSwatchSize + 1;
    painter.fillRect(each.x, top, kSwatchSize, kSwatchSize, frame);
    if (each.item.swatch)
      FillGradient(painter, each.x + 1, top + 1, kSwatchSize - 2, *each.item.swatch);
    else
      painter.fillRect(each.x + 1, top + 1, kSwatchSize - 2, kSwatchSize - 2, palette().window());
    painter.drawText(QPoint(each.x + kSwatchSize + kSwatchGap, baseline), QString::fromStdString(each.item.text));
  }
}

}  // namespace qm
