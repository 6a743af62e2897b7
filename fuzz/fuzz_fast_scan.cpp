// Arbitrary bytes as the sectors of a small volume under a Fast scan: the
// boot sector, then the FAT walk (allocation tables, directories, deleted
// entries, long names) or the MFT walk (records, attribute lists, parent
// folders, the bitmap), the grading and the overlap check. The volume is
// sparse: the input is a list of pieces, each placed at a sector of its
// own choosing, so that a seed holds only the sectors a real volume uses.
//
//   byte 0        options: bit 0 skips files of no length, bit 1 limits the
//                 scan to the folder DIR, bit 2 makes one stretch of sectors
//                 unreadable (bytes 1-4: its first sector and length)
//   then pieces   u16 sector, u16 byte count, that many bytes
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/le_reader.h"
#include "common/log_sink.h"
#include "common/silent_front_end.h"
#include "disk/sector_source.h"
#include "disk/source_opening.h"
#include "fuzz/sparse_medium.h"
#include "scan/fast_scan.h"
#include "scan/fat_layout.h"

namespace {

constexpr std::uint64_t kSector = 512;
// 4 MiB: room for a small FAT12, FAT16 or NTFS volume, and
// little enough that the longest walk stays short.
constexpr std::uint64_t kVolumeSectors = 8192;
// A FAT12/16 root folder is read and checked whole, and one of thousands of
// sectors would make every input that keeps its boot sector slow. Real ones
// hold at most 512 entries (32 sectors); twice that is allowed.
constexpr std::uint64_t kMaxRootSectors = 64;

// The lines are made as for the event log, then dropped.
class DiscardedLog final : public qm::LogSink {
 public:
  void AppendLogLine(std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  qm::LeReader input(data, size);
  const std::uint8_t options = input.U8(0);
  auto medium = std::make_unique<qm::fuzz::SparseMedium>(kVolumeSectors * kSector);
  if (options & 4) medium->FailReads(input.U16(1) % kVolumeSectors * kSector, std::uint64_t{input.U16(3)} * kSector);
  for (std::size_t at = 5; at + 4 <= size;) {
    const std::uint64_t sector = input.U16(at) % kVolumeSectors;
    const std::size_t length = std::min<std::size_t>(input.U16(at + 2), size - at - 4);
    medium->Place(sector * kSector, {data + at + 4, length});
    at += 4 + length;
  }

  // The store keeps its memory from one input to the next, as from one scan
  // to the next.
  static qm::SilentFrontEnd front_end;
  static qm::OperationFlags flags;
  static qm::ResultStore store(front_end, flags, nullptr);
  static DiscardedLog log;
  qm::SectorSource source(qm::OpenerOf(std::move(medium)));
  if (OpenScanImage(source, "fuzz.img", front_end) != qm::OpenOutcome::Opened) return 0;
  std::array<std::uint8_t, kSector> boot{};
  source.ReadSectors(0, 1, boot, kSector);
  const auto fat = qm::ReadFatLayout(boot, kSector, qm::FileSystemKind::Fat16);
  if (fat && fat->RootAreaSectors() > kMaxRootSectors) return 0;
  qm::ScanSettings settings;
  if (options & 1) settings.progress_options |= qm::kOptionSkipZeroLength;
  if (options & 2) settings.folder_restriction = "DIR";
  qm::FastScan scan(source, store, flags, &log, front_end, settings, "fuzz.img");
  scan.Run();
  return 0;
}
