// Arbitrary bytes as a found file's record and extent table (both come from
// scans of untrusted media and from retained results files) and as the
// pane and volume sizes: mapping the file to cells must stay inside the
// table and the grid, and the spans must come out ordered and apart.
#include <cstddef>
#include <cstdint>

#include "common/le_reader.h"
#include "preview/cluster_map.h"

namespace {

constexpr std::size_t kHeaderSize = 47;
constexpr std::size_t kExtentSize = 21;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return 0;
  // The table keeps its memory from one input to the next, as it does
  // between scans.
  static qm::ExtentTable extents;
  qm::LeReader in(data, size);
  const int width = static_cast<std::int16_t>(in.U16(0));
  const int height = static_cast<std::int16_t>(in.U16(2));
  const std::uint32_t sectors_per_cluster = in.U8(4);
  const std::uint32_t bytes_per_sector = in.U16(5);
  const std::uint64_t total_sectors = in.U64(7);
  const std::uint64_t scan_position = in.U64(15);

  qm::FoundFile record{};
  record.active = in.U8(23) & 1;
  record.condition = in.U8(24);
  record.overlap_count = in.U32(25);
  record.start = in.U64(29);
  record.size = static_cast<std::int64_t>(in.U64(37));
  record.first_extent = static_cast<std::int32_t>(in.U16(45)) - 2;  // small, and -1 or below at times
  record.extent_count = static_cast<std::int32_t>(in.U8(23) >> 1) - 8;

  extents.Clear();
  for (std::size_t at = kHeaderSize; in.Has(at, kExtentSize); at += kExtentSize)
    extents.AddExtent(in.U64(at), in.U64(at + 8), in.U8(at + 16), in.U32(at + 17));

  const qm::MapGeometry geometry = qm::MapGeometry::For(width, height, total_sectors);
  if (geometry.rows < 1 || geometry.columns < 1 || geometry.sectors_per_cell == 0) __builtin_trap();
  if (total_sectors > 0 && geometry.CellOf(total_sectors - 1) >= geometry.cells) __builtin_trap();
  if (qm::ScannedCellCount(scan_position, geometry) > geometry.cells) __builtin_trap();

  const std::optional<qm::MapFile> file =
      qm::FocusedFileOnMap(record, extents, sectors_per_cluster, bytes_per_sector);
  if (!file) return 0;
  std::uint64_t next = 0;
  for (const qm::CellSpan& span : qm::FileCells(*file, geometry)) {
    if (span.first < next || span.last < span.first || span.last >= geometry.cells) __builtin_trap();
    if (geometry.CellX(span.last) < 2 || geometry.CellY(span.last) < 2) __builtin_trap();
    next = span.last + 2;  // merged: touching spans are one
  }
  return 0;
}
