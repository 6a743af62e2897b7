// Arbitrary bytes as an image file: opening (compressed-image test, sector
// size trailer), the size figures, the boot-sector search and reads at
// addresses taken from the data itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/front_end.h"
#include "common/le_reader.h"
#include "common/silent_front_end.h"
#include "disk/sector_source.h"
#include "disk/source_opening.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  qm::SectorSource source(qm::MemoryOpener(bytes));
  qm::SilentFrontEnd front_end;
  qm::LeReader header(data, size);
  // The first bytes also choose an override, as a user could.
  if (header.U8(1) & 1) {
    const std::uint64_t first = header.U16(2);
    const std::uint64_t last = header.U16(4);
    source.SetOverride(last == 0 ? std::optional(qm::SectorRange::From(first)) : qm::SectorRange::Make(first, last));
  }
  if (OpenScanImage(source, "fuzz.img", front_end) != qm::OpenOutcome::Opened) return 0;
  const std::uint32_t bytes_per_sector = source.BytesPerSector();
  source.LastSector(false);
  source.LastSector(true);
  source.FindVolumeStart();
  std::vector<std::uint8_t> buffer(4 * static_cast<std::size_t>(bytes_per_sector));
  for (std::size_t at = 6; at + 8 <= size && at < 64; at += 8)
    source.ReadSectors(header.U64(at), 1 + (header.U8(at) & 3), buffer, bytes_per_sector);
  return 0;
}
