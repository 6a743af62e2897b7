// Arbitrary 1-4 KiB buffers as MFT file records, parsed in deep mode (every
// record qualifies) and in fast mode through a small MFT made of the same
// bytes, so that the fix-up, the attribute walk, the run lists and the path
// resolution all see hostile data. What was found is then read back as
// recovery reads it: resident values and run lists straight from the record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/silent_front_end.h"
#include "disk/sector_source.h"
#include "disk/source_opening.h"
#include "scan/file_data.h"
#include "scan/ntfs_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1024 || size > 4096) return 0;
  const std::size_t record_size = size >= 4096 ? 4096 : size >= 2048 ? 2048 : 1024;
  // Eight copies of the record form an MFT at cluster 1 (clusters of one record).
  std::vector<std::uint8_t> disk(9 * record_size, 0);
  for (std::size_t k = 1; k < 9; ++k)
    std::copy(data, data + record_size, disk.begin() + static_cast<std::ptrdiff_t>(k * record_size));
  // The store and the file reader keep their memory from one input to the
  // next, as they do from one scan or file to the next.
  static qm::SilentFrontEnd front_end;
  static qm::OperationFlags flags;
  static qm::ResultStore store(front_end, flags, nullptr);
  static qm::FileReader file_reader(qm::FileDataSource{});
  qm::SectorSource source(qm::MemoryOpener(disk));
  if (OpenScanImage(source, "fuzz.img", front_end) != qm::OpenOutcome::Opened) return 0;

  qm::NtfsLayout layout;
  layout.sectors_per_cluster = static_cast<std::uint32_t>(record_size / 512);
  layout.total_sectors = 1u << 20;
  layout.mft_start_cluster = 1;
  layout.mft_record_size = static_cast<std::uint32_t>(record_size);
  layout.mft_runs = {{1, 8, false}};
  layout.mft_size = 8 * record_size;
  store.BeginScan(qm::ScanLimits{layout.total_sectors, 512, false});
  qm::NtfsReaderOptions options;
  options.bias_minutes = 0;
  qm::NtfsReader reader(source, layout, store, flags, nullptr, options);
  reader.MftScan();
  qm::FileDataSource from;
  from.source = &source;
  from.ntfs = &reader;
  file_reader.SetSource(from);
  for (std::uint32_t i = 0; i < store.Count(); ++i)
    file_reader.Read(store.Record(i), 1 << 16, [](std::span<const std::uint8_t>) { return true; });

  std::vector<std::uint8_t> record(data, data + size);
  qm::NtfsLayout deep_layout = layout;
  deep_layout.sectors_per_cluster = 0;  // unknown: the record votes
  qm::NtfsReader deep(source, deep_layout, store, flags, nullptr, options);
  deep.ParseFileRecord(record, 20, true);
  return 0;
}
