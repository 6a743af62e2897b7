/*
 * Puts one interface over a FAT or an NTFS reader, so callers can walk a volume, read its files'
 * data and save its description without knowing which it is. OpenVolume parses a boot sector and
 * reports why it failed; ReopenVolume rebuilds the layout from a VolumeRecord that Record filled
 * in earlier. Both take the sector size from the open source, as the record does not hold it. What
 * Record writes and what ReopenVolume reads must therefore change together.
 */
#include "scan/volume.h"

#include <bit>
#include <limits>

namespace qm {
namespace {

// No file system makes clusters larger than 2 MiB; a record from a damaged
// results file must not size the reader's buffers.
constexpr std::uint64_t kLargestClusterBytes = std::uint64_t{2} << 20;

// The MFT record sizes NTFS uses: a power of two from 256 to 64 KiB.
bool IsMftRecordSize(std::uint32_t size) { return size >= 256 && size <= 65536 && std::has_single_bit(size); }

std::unique_ptr<Volume> FatVolume(const VolumeContext& context, const FatLayout& layout,
                                  ClusterFollow follow) {
  FatReaderOptions options;
  options.folder_restriction = context.folder_restriction;
  return std::make_unique<Volume>(
      std::make_unique<FatReader>(context.source, layout, context.store, context.flags, context.log, options),
      follow);
}

// Gives the bare reader, not a Volume, because callers must first try LoadMftLayout on it and may
// discard it.
std::unique_ptr<NtfsReader> NtfsFiles(const VolumeContext& context, const NtfsLayout& layout) {
  NtfsReaderOptions options;
  options.folder_restriction = context.folder_restriction;
  options.progress = context.progress;
  return std::make_unique<NtfsReader>(context.source, layout, context.store, context.flags, context.log, options);
}

}  // namespace

// Each constructor sets one reader and leaves the other null. The methods test only fat_ and
// otherwise use ntfs_ unchecked, so the pointer passed in must not be null.
Volume::Volume(std::unique_ptr<FatReader> fat, ClusterFollow follow) : fat_(std::move(fat)), follow_(follow) {}

Volume::Volume(std::unique_ptr<NtfsReader> ntfs, bool deep) : ntfs_(std::move(ntfs)), ntfs_deep_(deep) {}

FileSystemKind Volume::Kind() const { return fat_ ? fat_->Layout().kind : FileSystemKind::Ntfs; }

std::uint32_t Volume::BytesPerSector() const {
  return fat_ ? fat_->Layout().bytes_per_sector : ntfs_->Layout().bytes_per_sector;
}

std::uint32_t Volume::SectorsPerCluster() const {
  return fat_ ? fat_->Layout().sectors_per_cluster : ntfs_->Layout().sectors_per_cluster;
}

const SectorSource& Volume::Source() const { return fat_ ? fat_->Source() : ntfs_->Source(); }

// Grading comes second because it judges what the FAT walk has put in the store; the NTFS side
// needs just the one call.
void Volume::Walk() {
  if (fat_) {
    fat_->FatWalk();
    fat_->FatGrade();
  } else {
    ntfs_->MftScan();
  }
}

// The result borrows: its layout and reader pointers lead into this volume. Just one of `fat` and
// `ntfs` is set, matching the reader held.
FileDataSource Volume::Data() const {
  FileDataSource data;
  data.source = &Source();
  data.bytes_per_sector = BytesPerSector();
  data.read_granularity = Source().ReadGranularity();
  if (fat_) data.fat = &fat_->Layout();
  data.fat_follow = follow_;
  data.ntfs = ntfs_.get();
  return data;
}

VolumeRecord Volume::Record() const {
  VolumeRecord record;
  record.file_system = Kind();
  record.sectors_per_cluster = SectorsPerCluster();
  record.volume_start = Source().VolumeStart();
  if (fat_) {
    record.fat_data_base = fat_->Layout().data_base;
    record.total_clusters = fat_->Layout().total_clusters;
    record.reserved_sectors = fat_->Layout().reserved_sectors;
    // Two flags carry the three ways of following clusters: FreeRunOrChain is stored as
    // false/false, Chain as true/true and Next as true/false. ReopenVolume decodes the same table.
    record.deep_scan = follow_ != ClusterFollow::FreeRunOrChain;
    record.fat_usable = follow_ == ClusterFollow::Chain;
  } else {
    record.mft_start_cluster = ntfs_->Layout().mft_start_cluster;
    record.mft_record_size = ntfs_->Layout().mft_record_size;
    record.deep_scan = ntfs_deep_;
  }
  return record;
}

VolumeOpening OpenVolume(const VolumeContext& context, FileSystemKind kind,
                         std::span<const std::uint8_t> boot, std::uint32_t override_sectors_per_cluster) {
  const std::uint32_t bytes_per_sector = context.source.BytesPerSector();
  if (kind != FileSystemKind::Ntfs) {
    const std::optional<FatLayout> layout =
        ReadFatLayout(boot, bytes_per_sector, kind, override_sectors_per_cluster);
    // Zero sectors per cluster is refused here although the parser accepted the layout, since no
    // cluster could then be located or sized.
    if (!layout || layout->sectors_per_cluster == 0) return {nullptr, VolumeFailure::DamagedLayout};
    return {FatVolume(context, *layout, ClusterFollow::FreeRunOrChain), VolumeFailure::None};
  }
  const std::optional<NtfsLayout> layout = ReadNtfsBootSector(boot, bytes_per_sector, override_sectors_per_cluster);
  if (!layout || layout->sectors_per_cluster == 0) return {nullptr, VolumeFailure::DamagedLayout};
  std::unique_ptr<NtfsReader> reader = NtfsFiles(context, *layout);
  // The MFT's own layout must load before the reader goes into a Volume; on failure the reader is
  // dropped here and the caller gets the reason.
  if (!reader->LoadMftLayout()) return {nullptr, VolumeFailure::NoMftLayout};
  return {std::make_unique<Volume>(std::move(reader)), VolumeFailure::None};
}

// record.volume_start is not consulted here: the caller must already have opened the source at
// that start.
std::unique_ptr<Volume> ReopenVolume(const VolumeContext& context, const VolumeRecord& record) {
  const std::uint32_t bytes_per_sector = context.source.BytesPerSector();
  // Widened to 64 bits before multiplying, so a huge recorded count cannot wrap to a small size
  // and pass the check. With 512-byte sectors, 4096 per cluster makes exactly 2 MiB and is
  // accepted; 4097 is refused.
  const std::uint64_t cluster_bytes = std::uint64_t{record.sectors_per_cluster} * bytes_per_sector;
  if (cluster_bytes == 0 || cluster_bytes > kLargestClusterBytes) return nullptr;
  if (record.file_system == FileSystemKind::Ntfs) {
    NtfsLayout layout;
    layout.bytes_per_sector = bytes_per_sector;
    layout.sectors_per_cluster = record.sectors_per_cluster;
    layout.mft_start_cluster = record.mft_start_cluster;
    layout.mft_record_size = IsMftRecordSize(record.mft_record_size) ? record.mft_record_size : 1024;
    // Records a deep scan's sweep found are read where they lay: from the
    // volume's first sector on, as if the MFT were the whole volume.
    const bool by_sector = record.deep_scan && record.mft_start_cluster == 0;
    std::unique_ptr<NtfsReader> reader = NtfsFiles(context, layout);
    // The MFT's own runs, from its first record; failing that it is taken
    // to run on unbroken from its first cluster.
    if (by_sector || !reader->LoadMftLayout()) {
      // One run of the greatest 32-bit length stands in for the unknown extent. The layout is
      // completed first, then a second reader made from it replaces the one tried above.
      layout.mft_runs = {{record.mft_start_cluster, std::numeric_limits<std::uint32_t>::max(), false}};
      layout.records_by_sector = by_sector;
      reader = NtfsFiles(context, layout);
    }
    return std::make_unique<Volume>(std::move(reader), record.deep_scan);
  }
  // NTFS has returned by now, so once None is refused every remaining kind is treated as FAT.
  if (record.file_system == FileSystemKind::None) return nullptr;
  FatLayout layout;
  layout.kind = record.file_system;
  layout.bytes_per_sector = bytes_per_sector;
  layout.sectors_per_cluster = record.sectors_per_cluster;
  layout.reserved_sectors = record.reserved_sectors;
  layout.total_clusters = record.total_clusters;
  layout.data_base = record.fat_data_base;
  // Undoes the flags set by Record. fat_usable counts only for a deep scan; without one the result
  // is FreeRunOrChain whatever it says.
  const ClusterFollow follow = !record.deep_scan  ? ClusterFollow::FreeRunOrChain
                               : record.fat_usable ? ClusterFollow::Chain
                                                   : ClusterFollow::Next;
  return FatVolume(context, layout, follow);
}

}  // namespace qm
