// Arbitrary bytes as a chunk the sweep has read and the sectors that follow
// it on the medium: every format's signature test and walk must stay inside
// the reader's buffers and end, whether the file continues in the chunk or
// has to be read from the source beyond it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/silent_front_end.h"
#include "disk/sector_source.h"
#include "disk/source_opening.h"
#include "scan/carving/carver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kSector = 512;
  if (size < kSector) return 0;
  // Sector 0 stays empty so that the input starts at sector 1, where the
  // store keeps what is carved (it drops records starting at sector 0).
  std::vector<std::uint8_t> disk(kSector + size / kSector * kSector, 0);
  std::copy(data, data + (disk.size() - kSector), disk.begin() + kSector);
  const std::uint64_t sectors = disk.size() / kSector;
  // The store keeps its memory from one input to the next, as from one scan
  // to the next.
  static qm::SilentFrontEnd front_end;
  static qm::OperationFlags flags;
  static qm::ResultStore store(front_end, flags, nullptr);
  qm::SectorSource source(qm::MemoryOpener(disk));
  if (OpenScanImage(source, "fuzz.img", front_end) != qm::OpenOutcome::Opened) return 0;
  store.BeginScan(qm::ScanLimits{sectors, kSector, false});

  qm::Carver carver(source, store, flags, kSector, sectors);
  // The first half of the input is the chunk; walks read the rest through
  // the source.
  const std::size_t chunk_sectors = static_cast<std::size_t>(sectors / 2);
  carver.CarveChunk(std::span(disk).subspan(kSector, chunk_sectors * kSector), 1);
  return 0;
}
