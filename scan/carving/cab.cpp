// Microsoft cabinet: the header records the cabinet's whole size.
#include "scan/carving/carve_formats.h"

namespace qm {

bool CabMatches(Sector sector) {
  return sector[0] == 'M' && sector[1] == 'S' && sector[2] == 'C' && sector[3] == 'F';
}

std::optional<Carved> CabMeasure(CarveReader& reader) {
  // cbCabinet: the size of the cabinet file in bytes.
  const std::optional<std::uint32_t> size = reader.U32Le(8);
  if (!size) return std::nullopt;
  return Carved{CarvedType::Cab, *size};
}

}  // namespace qm
