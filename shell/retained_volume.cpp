/*
 * Carries a volume's layout across a restart: a finished scan is reduced to a header, and that
 * header later becomes an open source with either an NTFS reader or a FAT layout. Reopen has to
 * succeed before Data is asked for the reloaded files. Data then only gathers pointers and
 * settings that Reopen left in the object.
 */
#include "shell/retained_volume.h"

#include <filesystem>

namespace qm {

RetainedHeader HeaderForFastScan(const SectorSource& source, FastScan& scan,
                                 const ScanSettings& settings) {
  RetainedHeader header;
  header.source_identity = source.IsImage() ? kImageIdentity : kDeviceIdentity;
  // Absolute, so that the results can be reloaded from any folder.
  std::error_code error;
  // The error overload does not throw on failure; the path is then kept as it was given.
  const auto absolute = std::filesystem::absolute(source.Path(), error);
  header.source_path = error ? source.Path() : absolute.string();
  header.file_system = scan.Kind();
  header.sectors_per_cluster = scan.SectorsPerCluster();
  header.volume_start = static_cast<std::uint32_t>(source.VolumeStart());
  // A reader that the scan does not have leaves its group of header fields at 0.
  if (const FatReader* fat = scan.Fat()) {
    const FatLayout& layout = fat->Layout();
    header.fat_data_base = static_cast<std::uint32_t>(layout.data_base);
    header.total_clusters = static_cast<std::uint32_t>(layout.total_clusters);
    header.reserved_sectors = layout.reserved_sectors;
  }
  if (const NtfsReader* ntfs = scan.Ntfs()) {
    header.mft_start_cluster = ntfs->Layout().mft_start_cluster;
    header.mft_record_size = ntfs->Layout().mft_record_size;
  }
  header.override_active = settings.override_active;
  header.override_file_system = static_cast<std::uint8_t>(settings.override_file_system);
  header.override_sectors_per_cluster = settings.override_sectors_per_cluster;
  header.override_start = static_cast<std::uint32_t>(settings.override_start);
  return header;
}

bool RetainedVolume::Reopen(const RetainedHeader& header, FrontEnd& front_end) {
  source_.SetOverride(header.override_active, header.override_start, 0);
  if (source_.Open(header.source_path, front_end) != OpenOutcome::Opened) return false;
  // Set after Open, so that the header's start is the one in force for the readers built below.
  source_.SetVolumeStart(header.volume_start);
  source_.SetScanRunning(true);  // an image's own sector size counts, as in the scan
  bytes_per_sector_ = source_.BytesPerSector();
  source_.SetScanRunning(false);
  source_.ProbeReadGranularity();

  if (header.file_system == FileSystemKind::Ntfs) {
    NtfsLayout layout;
    layout.bytes_per_sector = bytes_per_sector_;
    layout.sectors_per_cluster = header.sectors_per_cluster;
    layout.mft_start_cluster = header.mft_start_cluster;
    // A record size of 0 means that the header has none, and 1,024 bytes is taken instead.
    layout.mft_record_size = header.mft_record_size == 0 ? 1024 : header.mft_record_size;
    ntfs_ = std::make_unique<NtfsReader>(source_, layout, store_, flags_, nullptr);
    // The MFT's own runs, from its first record; failing that it is taken
    // to run on unbroken from its first cluster.
    if (!ntfs_->LoadMftLayout()) {
      layout.mft_runs = {{header.mft_start_cluster, UINT32_MAX, false}};
      // The layout is passed in at construction, so the single assumed run needs a new reader.
      ntfs_ = std::make_unique<NtfsReader>(source_, layout, store_, flags_, nullptr);
    }
    return true;
  }
  FatLayout layout;
  layout.kind = header.file_system;
  layout.bytes_per_sector = bytes_per_sector_;
  layout.sectors_per_cluster = header.sectors_per_cluster;
  layout.reserved_sectors = header.reserved_sectors;
  layout.total_clusters = header.total_clusters;
  // Stored in 32 bits; the sector of cluster 0 may lie before the volume.
  layout.data_base = static_cast<std::int32_t>(header.fat_data_base);
  fat_ = layout;
  // A header from HeaderForFastScan leaves deep_scan false and so takes the first case; fat_usable
  // matters only for a deep scan.
  follow_ = !header.deep_scan    ? ClusterFollow::FreeRunOrChain
            : header.fat_usable ? ClusterFollow::Chain
                                : ClusterFollow::Next;
  return true;
}

// The result points into this object and its source, so it must not outlive them, and another
// Reopen can replace the NTFS reader it refers to.
FileDataSource RetainedVolume::Data() const {
  FileDataSource data;
  data.source = &source_;
  data.bytes_per_sector = bytes_per_sector_;
  data.read_granularity = source_.ReadGranularity();
  if (fat_) data.fat = &*fat_;
  data.fat_follow = follow_;
  data.ntfs = ntfs_.get();
  return data;
}

}  // namespace qm
