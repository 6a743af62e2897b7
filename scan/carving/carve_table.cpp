// The carving table: every format the carver knows, with the first byte of
// its signature. Kinds sharing a first byte sit next to each other, so the
// carver indexes the table once per sector by that byte.
#include <array>

#include "scan/carving/carve_formats.h"
#include "scan/carving/carve_kind.h"

namespace qm {

std::string_view CarvedExtension(CarvedType type) {
  switch (type) {
    case CarvedType::Png: return "png";
    case CarvedType::Cab: return "cab";
    case CarvedType::Zip: return "zip";
    case CarvedType::Docx: return "docx";
    case CarvedType::Xlsx: return "xlsx";
    case CarvedType::Pptx: return "pptx";
    case CarvedType::Gif: return "gif";
    case CarvedType::Pdf: return "pdf";
    case CarvedType::Avi: return "avi";
    case CarvedType::Rmi: return "rmi";
    case CarvedType::Wav: return "wav";
    case CarvedType::Jpg: return "jpg";
    case CarvedType::Doc: return "doc";
    case CarvedType::Xls: return "xls";
    case CarvedType::Ppt: return "ppt";
    case CarvedType::Tif: return "tif";
    case CarvedType::Bmp: return "bmp";
    case CarvedType::Count: break;
  }
  return "";
}

namespace {

// Four-byte signatures are tried before the two-byte ones of TIFF and BMP.
constexpr std::array kKinds{
    CarveKind{0x89, PngMatches, PngMeasure},
    CarveKind{'M', CabMatches, CabMeasure},
    // TIFF "MM" shares its first byte with CAB "MSCF".
    CarveKind{'M', TiffMatches, TiffMeasure},
    CarveKind{'P', ZipMatches, ZipMeasure},
    CarveKind{'G', GifMatches, GifMeasure},
    CarveKind{'%', PdfMatches, PdfMeasure},
    CarveKind{'R', RiffMatches, RiffMeasure},
    CarveKind{0xFF, JpegMatches, JpegMeasure},
    CarveKind{0xD0, CompoundDocumentMatches, CompoundDocumentMeasure},
    CarveKind{'I', TiffMatches, TiffMeasure},
    CarveKind{'B', BmpMatches, BmpMeasure},
};

}  // namespace

std::span<const CarveKind> CarveKinds() { return kKinds; }

}  // namespace qm
