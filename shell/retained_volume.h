#pragma once
// The bridge between a scan and its retained results: the header that
// describes the scanned volume, and the readers rebuilt from it when the
// results are reloaded, so that files can be recovered without a new scan.
#include <memory>
#include <optional>

#include "common/front_end.h"
#include "disk/sector_source.h"
#include "scan/fast_scan.h"
#include "scan/file_data.h"
#include "scan/ntfs_reader.h"
#include "shell/retained_results.h"

namespace qm {

// The header for the results of a Fast scan of `source`.
RetainedHeader HeaderForFastScan(const SectorSource& source, FastScan& scan,
                                 const ScanSettings& settings);

class RetainedVolume {
 public:
  RetainedVolume(SectorSource& source, ResultStore& store, OperationFlags& flags)
      : source_(source), store_(store), flags_(flags) {}

  // Opens the header's source as the scan saw it: the same volume start and
  // override, the same layout. False when the source cannot be opened.
  bool Reopen(const RetainedHeader& header, FrontEnd& front_end);
  // Where the reloaded files' bytes are read from.
  FileDataSource Data() const;

 private:
  SectorSource& source_;
  ResultStore& store_;
  OperationFlags& flags_;
  std::uint32_t bytes_per_sector_ = SectorSource::kDefaultSectorSize;
  std::optional<FatLayout> fat_;
  ClusterFollow follow_ = ClusterFollow::FreeRunOrChain;
  std::unique_ptr<NtfsReader> ntfs_;
};

}  // namespace qm
