#pragma once
// The cluster map of the preview pane: the volume drawn as a grid of small
// cells, each an equal run of sectors. Cells up to the scan position are
// scanned; the focused file's sectors show in the colour of its class. This
// file knows the layout and the colours; the widget only paints them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/sector_range.h"
#include "scan/extent_table.h"
#include "scan/found_file.h"

namespace qm {

// Where the cells go in a pane of a given size. A cell is 10 x 8 pixels;
// the bottom 82 pixels hold the legend.
struct MapGeometry {
  static constexpr int kCellWidth = 10;
  static constexpr int kCellHeight = 8;
  static constexpr int kInset = 2;  // the grid's distance from the pane's edge

  int rows = 1;
  int columns = 1;
  std::uint64_t cells = 1;
  std::uint64_t sectors_per_cell = 1;

  static MapGeometry For(int pane_width, int pane_height, std::uint64_t total_sectors);

  // The top-left corner of `cell` (which must be below `cells`).
  int CellX(std::uint64_t cell) const { return kInset + kCellWidth * static_cast<int>(cell % columns); }
  int CellY(std::uint64_t cell) const { return kInset + kCellHeight * static_cast<int>(cell / columns); }
  // The cell that holds `sector`; `cells` or more when it lies past the grid.
  std::uint64_t CellOf(std::uint64_t sector) const { return sector / sectors_per_cell; }
};

enum class MapClass { Scanned, Deleted, Unrecoverable, Active, Highlighted };

// Not `Rgb`: the result list has a colour of that name (browser/list_texts.h).
struct MapRgb {
  std::uint8_t r, g, b;
  bool operator==(const MapRgb&) const = default;
};

// Every coloured cell is 8 one-pixel lines that darken from top to bottom;
// this is the colour of line `k` (0 to 7).
MapRgb GradientLine(MapClass map_class, int k);

// The focused file as the map shows it: its class and the sectors it holds.
struct MapFile {
  bool active = false;
  bool unrecoverable = false;  // overwritten: poor condition and overlapped by other files
  std::vector<SectorRange> runs;  // in volume sectors

  MapClass Class() const {
    return active ? MapClass::Active : unrecoverable ? MapClass::Unrecoverable : MapClass::Deleted;
  }
  bool operator==(const MapFile&) const = default;
};

// The record's class and sector runs. Its extent fields index `extents` and
// are checked against it. Nothing when the cluster or sector size is unknown (0).
// Extents counted in clusters hold cluster numbers: cluster n begins at
// `cluster0_sector` + n × sectors per cluster (on FAT the data area begins
// with cluster 2; on NTFS cluster 0 is the volume's first sector).
std::optional<MapFile> FocusedFileOnMap(const FoundFile& record, const ExtentTable& extents,
                                        std::uint32_t sectors_per_cluster, std::uint32_t bytes_per_sector,
                                        std::uint64_t cluster0_sector = 0);

// A stretch of cells from `first` to `last`, both included.
struct CellSpan {
  std::uint64_t first, last;
  bool operator==(const CellSpan&) const = default;
};

// The cells the file's runs touch, in order, without overlaps, and inside
// the grid: a file of many runs still paints each cell once.
std::vector<CellSpan> FileCells(const MapFile& file, const MapGeometry& geometry);

struct MapLegendItem {
  std::optional<MapClass> swatch;  // none: an empty framed box
  std::string text;
};

// The legend along the bottom of the map, left to right.
std::vector<MapLegendItem> MapLegend(bool file_focused, std::uint64_t sectors_per_cell);

// How many cells, from the first, the scan has covered on its way to
// `scan_position` (a sector). None before the scan starts.
std::uint64_t ScannedCellCount(std::uint64_t scan_position, const MapGeometry& geometry);

}  // namespace qm
