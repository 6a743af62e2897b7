// ZIP: a walk over the archive's records in file order (local file headers
// with their data, central directory headers) to the end-of-central-directory
// record. Office Open XML documents are ZIP archives whose third entry lies
// in a folder named after the application.
#include <array>
#include <cstring>
#include <string_view>

#include "scan/carving/carve_formats.h"

namespace qm {
namespace {

constexpr std::uint64_t kZipLimit = 81'920'000;
constexpr std::uint32_t kLocalHeader = 0x04034B50;
constexpr std::uint32_t kCentralHeader = 0x02014B50;
constexpr std::uint32_t kEndOfCentralDirectory = 0x06054B50;

struct OfficeFolder {
  std::string_view prefix;
  CarvedType type;
};
constexpr std::array<OfficeFolder, 3> kOfficeFolders{{
    {"word/", CarvedType::Docx},
    {"xl/", CarvedType::Xlsx},
    {"ppt/", CarvedType::Pptx},
}};

// The type an entry name at `at` of `length` bytes gives the archive.
CarvedType TypeOfEntry(CarveReader& reader, std::uint64_t at, std::uint16_t length) {
  for (const auto& folder : kOfficeFolders) {
    if (length < folder.prefix.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < folder.prefix.size() && same; ++i) {
      const auto c = reader.Byte(at + i);
      if (!c) return CarvedType::Zip;
      const std::uint8_t lower = *c >= 'A' && *c <= 'Z' ? static_cast<std::uint8_t>(*c + ('a' - 'A')) : *c;
      same = lower == static_cast<std::uint8_t>(folder.prefix[i]);
    }
    if (same) return folder.type;
  }
  return CarvedType::Zip;
}

}  // namespace

bool ZipMatches(Sector p) {
  return p.size() >= 4 && p[0] == 0x50 && p[1] == 0x4B && p[2] == 0x03 && p[3] == 0x04;
}

std::optional<Carved> ZipMeasure(CarveReader& reader) {
  Carved carved{CarvedType::Zip, kCarveDefaultSize};
  std::uint64_t x = 0;
  int local_headers = 0;
  while (x < kZipLimit) {
    const auto signature = reader.U32Le(x);
    if (!signature) break;
    if (*signature == kLocalHeader) {
      const auto name = reader.U16Le(x + 26);
      const auto extra = reader.U16Le(x + 28);
      const auto compressed = reader.U32Le(x + 18);
      if (!name || !extra || !compressed) break;
      if (++local_headers == 3) carved.type = TypeOfEntry(reader, x + 30, *name);
      x += 30 + std::uint64_t{*name} + *extra + *compressed;
    } else if (*signature == kCentralHeader) {
      const auto name = reader.U16Le(x + 28);
      const auto extra = reader.U16Le(x + 30);
      const auto comment = reader.U16Le(x + 32);
      if (!name || !extra || !comment) break;
      x += 46 + std::uint64_t{*name} + *extra + *comment;
    } else if (*signature == kEndOfCentralDirectory) {
      const auto comment = reader.U16Le(x + 20);
      if (!comment) break;
      carved.size = x + 22 + *comment;
      return carved;
    } else {
      carved.size = x;
      return carved;
    }
  }
  return carved;
}

}  // namespace qm
