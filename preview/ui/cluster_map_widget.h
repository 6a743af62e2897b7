#pragma once
// The preview pane's Map tab: the volume as a grid of cells of equal sector
// runs (preview/cluster_map.h), the part the scan has covered in the scanned
// colour, the cell it is reading highlighted while it runs, the focused
// file's cells in the colour of its class, and a legend along the bottom.
// The layout follows the widget's size in logical pixels; the picture is
// drawn at the screen's resolution, so it stays sharp on scaled screens.
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "preview/cluster_map.h"

namespace qm {

class ClusterMapWidget : public QWidget {
  Q_OBJECT

 public:
  struct Inputs {
    std::uint64_t total_sectors = 0;
    std::uint64_t scan_position = 0;  // the sector the scan (or imaging) has reached
    bool scan_running = false;
    std::optional<MapFile> file;  // the focused file, when there is one
    bool operator==(const Inputs&) const = default;
  };

  explicit ClusterMapWidget(QWidget* parent = nullptr);

  // Repaints only when the picture would change: the scan's progress
  // updates come often and mostly stay inside one cell.
  void SetInputs(Inputs inputs);
  const Inputs& CurrentInputs() const { return inputs_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the picture depends on besides the size and the focused file.
  struct ScanState {
    std::uint64_t sectors_per_cell = 0;
    std::uint64_t scanned_cells = 0;
    std::optional<std::uint64_t> highlighted_cell;
    bool operator==(const ScanState&) const = default;
  };
  ScanState ScanStateOf(const Inputs& inputs) const;
  MapGeometry Geometry() const;
  void Draw(QPainter& painter, const MapGeometry& geometry, const ScanState& scan) const;
  void DrawLegend(QPainter& painter, const MapGeometry& geometry) const;

  Inputs inputs_;
  QImage canvas_;  // kept between paints so a progress update allocates nothing
};

}  // namespace qm
