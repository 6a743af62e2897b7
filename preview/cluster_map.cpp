#include "preview/cluster_map.h"

#include <algorithm>
#include <limits>

#include "common/checked_math.h"

namespace qm {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr int kLegendHeight = 82;  // the strip under the grid, with the legend in it

// `count` sectors from `first`, cut at the last sector there is; nothing when empty.
std::optional<SectorRange> RunOf(std::uint64_t first, std::uint64_t count) {
  if (count == 0) return std::nullopt;
  return SectorRange::Make(first, SaturatingAdd(first, count - 1));
}

// The runs of the extents the record names, each from its first sector for
// its length. Entries outside the table are skipped (the record may be damaged).
std::vector<SectorRange> ExtentRuns(std::int32_t first_extent, std::int32_t extent_count,
                                    const ExtentTable& extents, std::uint32_t sectors_per_cluster,
                                    std::uint64_t cluster0_sector) {
  std::vector<SectorRange> runs;
  if (extent_count <= 0) return runs;
  const std::uint64_t begin = static_cast<std::uint64_t>(first_extent);
  const std::uint64_t end = std::min<std::uint64_t>(begin + static_cast<std::uint64_t>(extent_count), extents.Count());
  if (begin < end) runs.reserve(end - begin);
  for (std::uint64_t index = begin; index < end; ++index) {
    const Extent& extent = extents[index];
    // Copies: the entry is packed, and a reference to one of its fields would be misaligned.
    std::uint64_t start = extent.start;
    std::uint64_t length = extent.length;
    const std::uint8_t units = extent.in_clusters;
    if (units == kExtentStartInClusters || units == kExtentInClusters)
      start = SaturatingAdd(cluster0_sector, SaturatingMul(start, sectors_per_cluster));
    if (units == kExtentInClusters) length = SaturatingMul(length, sectors_per_cluster);
    if (const auto run = RunOf(start, length)) runs.push_back(*run);
  }
  return runs;
}

}  // namespace

MapGeometry MapGeometry::For(int pane_width, int pane_height, std::uint64_t total_sectors) {
  MapGeometry geometry;
  geometry.rows = std::max(1, (pane_height - kLegendHeight) / kCellHeight);
  geometry.columns = std::max(1, (pane_width - 2 * kInset) / kCellWidth);
  geometry.cells = std::uint64_t(geometry.rows) * std::uint64_t(geometry.columns);
  // One more than the quotient, so the last sector still falls inside the grid.
  geometry.sectors_per_cell = total_sectors / geometry.cells + (total_sectors / geometry.cells < kMax ? 1 : 0);
  return geometry;
}

MapRgb GradientLine(MapClass map_class, int k) {
  k = std::clamp(k, 0, 7);
  const auto hi = static_cast<std::uint8_t>(255 - 6 * (k + 1));
  const auto lo = static_cast<std::uint8_t>(255 - 25 * (k + 1));
  switch (map_class) {
    case MapClass::Scanned:
      return {lo, hi, lo};
    case MapClass::Deleted:
      return {lo, lo, hi};
    case MapClass::Unrecoverable:
      return {hi, lo, lo};
    case MapClass::Active:
      return {hi, hi, lo};
    case MapClass::Highlighted:
      break;
  }
  return {static_cast<std::uint8_t>(255 - 6 * k), static_cast<std::uint8_t>(226 - 6 * k),
          static_cast<std::uint8_t>(170 - 6 * k)};
}

std::optional<MapFile> FocusedFileOnMap(const FoundFile& record, const ExtentTable& extents,
                                        std::uint32_t sectors_per_cluster, std::uint32_t bytes_per_sector,
                                        std::uint64_t cluster0_sector) {
  if (sectors_per_cluster == 0 || bytes_per_sector == 0) return std::nullopt;
  MapFile file;
  file.active = record.active != 0;
  file.unrecoverable = !file.active && record.condition == kConditionPoor && record.overlap_count > 0;
  const std::int32_t first_extent = record.first_extent;
  if (first_extent < 0) {
    // Known only by where it starts and how large it is: one run, the last
    // sector counted when the size ends inside it.
    const std::int64_t size = record.size;
    const std::uint64_t bytes = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    const std::uint64_t sectors = bytes / bytes_per_sector + (bytes % bytes_per_sector != 0 ? 1 : 0);
    if (const auto run = RunOf(std::uint64_t{record.start}, sectors)) file.runs.push_back(*run);
  } else {
    file.runs = ExtentRuns(first_extent, record.extent_count, extents, sectors_per_cluster, cluster0_sector);
  }
  return file;
}

std::vector<CellSpan> FileCells(const MapFile& file, const MapGeometry& geometry) {
  std::vector<CellSpan> spans;
  spans.reserve(file.runs.size());
  for (const SectorRange& run : file.runs) {
    const std::uint64_t first = geometry.CellOf(run.First());
    if (first >= geometry.cells) continue;  // past the last row
    spans.push_back({first, std::min(geometry.CellOf(run.Last()), geometry.cells - 1)});
  }
  std::sort(spans.begin(), spans.end(), [](const CellSpan& a, const CellSpan& b) { return a.first < b.first; });
  // Merge the spans that overlap or touch, in place.
  std::size_t kept = 0;
  for (const CellSpan& span : spans) {
    if (kept > 0 && span.first <= spans[kept - 1].last + 1)
      spans[kept - 1].last = std::max(spans[kept - 1].last, span.last);
    else
      spans[kept++] = span;
  }
  spans.resize(kept);
  return spans;
}

std::vector<MapLegendItem> MapLegend(bool file_focused, std::uint64_t sectors_per_cell) {
  std::vector<MapLegendItem> items;
  items.reserve(5);
  items.push_back({MapClass::Scanned, "Scanned Sector"});
  if (file_focused) {
    items.push_back({MapClass::Deleted, "Deleted File"});
    items.push_back({MapClass::Unrecoverable, "Unrecoverable File"});
    items.push_back({MapClass::Highlighted, "Highlighted File"});
  }
  items.push_back({std::nullopt, std::to_string(sectors_per_cell) + (sectors_per_cell == 1 ? " Sector" : " Sectors")});
  return items;
}

std::uint64_t ScannedCellCount(std::uint64_t scan_position, const MapGeometry& geometry) {
  if (scan_position == 0) return 0;
  return std::min(geometry.CellOf(scan_position), geometry.cells - 1) + 1;
}

}  // namespace qm
