// Arbitrary bytes as a FAT volume and as deep-scan sector buffers: the
// directory checks, the entry parser, the walk and the table lookups must
// stay inside their buffers and end, and so must reading the found files
// back along the table.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/silent_front_end.h"
#include "disk/sector_source.h"
#include "disk/source_opening.h"
#include "scan/fat_reader.h"
#include "scan/file_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 512) return 0;
  // The store and the file reader keep their memory from one input to the
  // next, as they do from one scan or file to the next.
  static qm::SilentFrontEnd front_end;
  static qm::OperationFlags flags;
  static qm::ResultStore store(front_end, flags, nullptr);
  static qm::FileReader file_reader(qm::FileDataSource{});
  qm::SectorSource source(qm::MemoryOpener(std::vector<std::uint8_t>(data, data + size)));
  if (OpenScanImage(source, "fuzz.img", front_end) != qm::OpenOutcome::Opened) return 0;

  const auto kind = static_cast<qm::FileSystemKind>(1 + data[1] % 3);
  auto layout = qm::ReadFatLayout(std::span(data, 512), 512, kind);
  if (!layout) return 0;
  // Keep each directory read small, as a real cluster is.
  layout->sectors_per_cluster = 1 + layout->sectors_per_cluster % 16;
  layout->root_entries %= 1024;

  store.BeginScan(qm::ScanLimits{layout->total_sectors, 512, false});
  qm::FatReader reader(source, *layout, store, flags, nullptr, {.current_year = 2026});
  reader.FatWalk();
  reader.FatGrade();
  qm::FileDataSource from;
  from.source = &source;
  from.fat = &reader.Layout();
  from.fat_follow = static_cast<qm::ClusterFollow>(data[2] % 3);
  file_reader.SetSource(from);
  for (std::uint32_t i = 0; i < store.Count() && i < 64; ++i)
    file_reader.Read(store.Record(i), 1 << 16, [](std::span<const std::uint8_t>) { return true; });
  reader.FatParseDeep(std::span(data, size), 0);
  reader.Table().FatNextFreeCluster(layout->total_clusters > 4096 ? layout->total_clusters - 4096 : 0);
  return 0;
}
