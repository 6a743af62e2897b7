// Arbitrary bytes as a boot sector and the first records of the MFT it
// points to: recognition of the file system, the FAT and NTFS layouts, the
// MFT's own record (its runs, record size and the volume bitmap's runs in
// record 6), then the volume kept as retained results keep it and opened
// again from that record, which must give the same volume. Bytes of the
// input also make a record as a damaged results file could hold it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "common/le_reader.h"
#include "common/silent_front_end.h"
#include "disk/sector_source.h"
#include "disk/source_opening.h"
#include "fuzz/sparse_medium.h"
#include "scan/volume.h"

namespace {

constexpr std::size_t kSector = 512;
constexpr std::uint64_t kMediumBytes = std::uint64_t{1} << 40;
// The overrides a user can give: none, or a power of two up to 128.
constexpr std::uint32_t kOverrides[] = {0, 0, 0, 0, 1, 8, 64, 128};

// A record whose figures are whatever the bytes say.
qm::VolumeRecord RecordFromBytes(qm::LeReader bytes) {
  qm::VolumeRecord record;
  record.file_system = static_cast<qm::FileSystemKind>(bytes.U8(0) % 5);
  record.sectors_per_cluster = bytes.U32(1);
  record.volume_start = bytes.U64(5);
  record.fat_data_base = static_cast<std::int64_t>(bytes.U64(13));
  record.total_clusters = bytes.U64(21);
  record.reserved_sectors = bytes.U32(29);
  record.mft_start_cluster = bytes.U64(33);
  record.mft_record_size = bytes.U32(41);
  record.deep_scan = bytes.U8(45) & 1;
  record.fat_usable = bytes.U8(45) & 2;
  return record;
}

bool SameVolume(const qm::VolumeRecord& a, const qm::VolumeRecord& b) {
  return a.file_system == b.file_system && a.sectors_per_cluster == b.sectors_per_cluster &&
         a.volume_start == b.volume_start && a.fat_data_base == b.fat_data_base &&
         a.total_clusters == b.total_clusters && a.reserved_sectors == b.reserved_sectors &&
         a.mft_start_cluster == b.mft_start_cluster && a.mft_record_size == b.mft_record_size &&
         a.deep_scan == b.deep_scan && a.fat_usable == b.fat_usable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + kSector) return 0;
  const std::uint8_t choice = data[0];
  const std::span<const std::uint8_t> boot(data + 1, kSector);
  const std::span<const std::uint8_t> records(data + 1 + kSector, size - 1 - kSector);
  const std::uint32_t override_spc = kOverrides[choice & 7];

  // The MFT's first records go where the boot sector says the MFT starts.
  auto medium = std::make_unique<qm::fuzz::SparseMedium>(kMediumBytes);
  medium->Place(0, boot);
  if (const auto layout = qm::ReadNtfsBootSector(boot, kSector, override_spc)) {
    const std::uint64_t sector = layout->mft_start_cluster * layout->sectors_per_cluster;
    if (sector < kMediumBytes / kSector) medium->Place(sector * kSector, records);
  }
  static qm::SilentFrontEnd front_end;
  static qm::OperationFlags flags;
  static qm::ResultStore store(front_end, flags, nullptr);
  qm::SectorSource source(qm::OpenerOf(std::move(medium)));
  if (OpenScanImage(source, "fuzz.img", front_end) != qm::OpenOutcome::Opened) return 0;
  const qm::VolumeContext context{source, store, flags, nullptr, {}, nullptr};

  const qm::FileSystemKind recognised = qm::NamedFileSystem(boot);
  const auto forced = static_cast<qm::FileSystemKind>((choice >> 3) % 5);
  const qm::FileSystemKind kind = forced != qm::FileSystemKind::None ? forced
                                  : recognised != qm::FileSystemKind::None ? recognised
                                                                           : qm::FileSystemKind::Fat12;
  const qm::VolumeOpening opening = qm::OpenVolume(context, kind, boot, override_spc);
  if (opening.volume) {
    const qm::VolumeRecord kept = opening.volume->Record();
    opening.volume->Data();
    const std::unique_ptr<qm::Volume> reopened = qm::ReopenVolume(context, kept);
    if (!reopened || !SameVolume(reopened->Record(), kept)) std::abort();
  }
  if (const auto reopened = qm::ReopenVolume(context, RecordFromBytes(qm::LeReader(data + 1, size - 1)))) {
    reopened->Record();
    reopened->Data();
  }
  return 0;
}
