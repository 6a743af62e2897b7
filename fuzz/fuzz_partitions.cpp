// Arbitrary bytes as a disk image: the MBR/EBR walk, the GPT header and
// entries, the free-space rows and the sorting, all driven by the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/silent_front_end.h"
#include "disk/partitions.h"
#include "disk/sector_source.h"
#include "disk/source_opening.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qm::SectorSource source(qm::MemoryOpener(std::vector<std::uint8_t>(data, data + size)));
  qm::SilentFrontEnd front_end;
  if (OpenScanImage(source, "fuzz.img", front_end) != qm::OpenOutcome::Opened) return 0;
  const std::vector<qm::PartitionEntry> list = qm::DiscoverPartitions(source);
  if (list.empty() || list.size() > qm::kMaxPartitionEntries) std::abort();
  for (std::size_t i = 1; i < list.size(); ++i) {
    const std::uint64_t before = list[i - 1].start, here = list[i].start;
    if (before >= here || list[i].container != 0) std::abort();  // sorted, unique, no containers
  }
  return 0;
}
