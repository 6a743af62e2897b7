#pragma once
// The formats the carver knows, one module each (<format>.cpp in this
// folder): the signature test on a sector's first bytes and the walk that
// sizes the file. carve_table.cpp lists them in the order they are tried.
#include <cstdint>
#include <optional>
#include <span>

#include "scan/carving/carve_kind.h"
#include "scan/carving/carve_reader.h"

namespace qm {

using Sector = std::span<const std::uint8_t>;

bool PngMatches(Sector sector);
std::optional<Carved> PngMeasure(CarveReader& reader);
bool CabMatches(Sector sector);
std::optional<Carved> CabMeasure(CarveReader& reader);
bool ZipMatches(Sector sector);
std::optional<Carved> ZipMeasure(CarveReader& reader);
bool GifMatches(Sector sector);
std::optional<Carved> GifMeasure(CarveReader& reader);
bool PdfMatches(Sector sector);
std::optional<Carved> PdfMeasure(CarveReader& reader);
bool RiffMatches(Sector sector);
std::optional<Carved> RiffMeasure(CarveReader& reader);
bool JpegMatches(Sector sector);
std::optional<Carved> JpegMeasure(CarveReader& reader);
bool CompoundDocumentMatches(Sector sector);
std::optional<Carved> CompoundDocumentMeasure(CarveReader& reader);
bool TiffMatches(Sector sector);
std::optional<Carved> TiffMeasure(CarveReader& reader);
bool BmpMatches(Sector sector);
std::optional<Carved> BmpMeasure(CarveReader& reader);

}  // namespace qm
