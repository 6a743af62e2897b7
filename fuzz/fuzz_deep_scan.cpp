// Arbitrary bytes as a whole volume under an Advanced or Complete scan: the
// allocation-table search, the MFT probe and walk, the sweep's carving and
// directory parsing, the cluster-size settling and the path rebuilding must
// all stay inside their buffers and end, whatever the sectors hold. The
// first byte picks the scan type and a file system the override forces.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/silent_front_end.h"
#include "disk/sector_source.h"
#include "disk/source_opening.h"
#include "scan/deep_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kSector = 512;
  if (size < 1 + kSector) return 0;
  const std::uint8_t choice = data[0];
  std::vector<std::uint8_t> disk(data + 1, data + 1 + (size - 1) / kSector * kSector);
  // The store keeps its memory from one input to the next, as from one scan
  // to the next.
  static qm::SilentFrontEnd front_end;
  static qm::OperationFlags flags;
  static qm::ResultStore store(front_end, flags, nullptr);
  qm::SectorSource source(qm::MemoryOpener(std::move(disk)));
  if (OpenScanImage(source, "fuzz.img", front_end) != qm::OpenOutcome::Opened) return 0;

  qm::ScanSettings settings;
  settings.type = choice & 1 ? qm::ScanType::Complete : qm::ScanType::Advanced;
  const auto forced = static_cast<qm::FileSystemKind>((choice >> 1) % 5);
  settings.override_active = forced != qm::FileSystemKind::None;
  settings.override_file_system = forced;
  qm::DeepScan scan(source, store, flags, nullptr, front_end, settings, "fuzz.img");
  scan.Run();
  return 0;
}
