// Arbitrary bytes as the records of a small MFT, each placed at a record
// number of its own choosing, so that files, their parent folders and the
// folders above them are different records that refer to one another. The
// MFT is walked in fast mode (fix-ups, the attribute walk, run lists, the
// parent chains up to the root, with their loops and dead ends), each record
// is parsed again in deep mode (every record qualifies), and what was found
// is read back as recovery reads it: resident values and run lists straight
// from the records.
//
//   byte 0        the record size: 1024, 2048 or 4096 bytes
//   then records  u8 record number (modulo the records 128 KiB hold), then
//                 the record's bytes (a last record cut short is zeros to its end)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/silent_front_end.h"
#include "disk/sector_source.h"
#include "disk/source_opening.h"
#include "fuzz/sparse_medium.h"
#include "scan/file_data.h"
#include "scan/ntfs_reader.h"

namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kRecordSizes[] = {1024, 1024, 2048, 4096};
// The MFT holds at most 128 KiB of records: every record is read at each
// input, and a longer MFT would only add records of zeros.
constexpr std::size_t kMftBytes = 128 * 1024;

struct PlacedRecord {
  std::uint64_t number;
  std::span<const std::uint8_t> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t record_size = kRecordSizes[data[0] & 3];
  std::vector<PlacedRecord> records;
  for (std::size_t at = 1; at + 1 < size; at += 1 + record_size)
    records.push_back({data[at] % (kMftBytes / record_size), {data + at + 1, std::min(record_size, size - at - 1)}});
  const std::uint64_t count =
      1 + std::max_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
            return a.number < b.number;
          })->number;

  // The MFT starts at cluster 1, in clusters of one record.
  auto medium = std::make_unique<qm::fuzz::SparseMedium>((1 + count) * record_size);
  for (const PlacedRecord& record : records) medium->Place((1 + record.number) * record_size, record.bytes);
  // The store and the file reader keep their memory from one input to the
  // next, as they do from one scan or file to the next.
  static qm::SilentFrontEnd front_end;
  static qm::OperationFlags flags;
  static qm::ResultStore store(front_end, flags, nullptr);
  static qm::FileReader file_reader(qm::FileDataSource{});
  qm::SectorSource source(qm::OpenerOf(std::move(medium)));
  if (OpenScanImage(source, "fuzz.img", front_end) != qm::OpenOutcome::Opened) return 0;

  qm::NtfsLayout layout;
  layout.sectors_per_cluster = static_cast<std::uint32_t>(record_size / kSector);
  layout.total_sectors = 1u << 20;
  layout.mft_start_cluster = 1;
  layout.mft_record_size = static_cast<std::uint32_t>(record_size);
  layout.mft_runs = {{1, count, false}};
  layout.mft_size = count * record_size;
  store.BeginScan(qm::ScanLimits{layout.total_sectors, kSector, false});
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

  qm::NtfsLayout deep_layout = layout;
  deep_layout.sectors_per_cluster = 0;  // unknown: the records vote
  qm::NtfsReader deep(source, deep_layout, store, flags, nullptr, options);
  std::vector<std::uint8_t> copy;
  for (const PlacedRecord& record : records) {
    copy.assign(record.bytes.begin(), record.bytes.end());
    copy.resize(record_size);
    deep.ParseFileRecord(copy, record.number, true);
  }
  return 0;
}
