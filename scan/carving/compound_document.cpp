// Word, Excel and PowerPoint documents of the compound-file era. The
// document's first 128 x 128 sectors are copied into memory, searched for
// the texts that tell the three apart, and parsed; the size is the end of
// the highest sector the file's own allocation tables use, so the header,
// the tables, the directory and the mini stream are all part of it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "scan/carving/carve_formats.h"
#include "scan/carving/compound_file.h"

namespace qm {
namespace {

constexpr std::uint64_t kWindowSectors = 128 * 128;

// The window and the parser's tables, kept for the next document on this
// thread (the sweep's), so a document costs no allocation once they have
// grown to size.
struct DocumentScratch {
  std::vector<std::uint8_t> window;
  CompoundFileReader reader;
};

bool StartsWithCaseless(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view lower) {
  if (bytes.size() - at < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i)
    if ((bytes[at + i] | 0x20) != static_cast<std::uint8_t>(lower[i])) return false;
  return true;
}

// The kind named by the first place where "Word" or "Sheet1" begins, in
// either case; PowerPoint when neither occurs.
CarvedType DocumentType(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t folded = bytes[i] | 0x20;
    // '1' | 0x20 is '1', so folding keeps the digit of "sheet1" intact.
    if (folded == 'w' && StartsWithCaseless(bytes, i, "word")) return CarvedType::Doc;
    if (folded == 's' && StartsWithCaseless(bytes, i, "sheet1")) return CarvedType::Xls;
  }
  return CarvedType::Ppt;
}

}  // namespace

bool CompoundDocumentMatches(Sector sector) {
  return sector.size() >= 4 && sector[0] == 0xD0 && sector[1] == 0xCF && sector[2] == 0x11 && sector[3] == 0xE0;
}

std::optional<Carved> CompoundDocumentMeasure(CarveReader& reader) {
  thread_local DocumentScratch scratch;
  const std::uint64_t window = std::min(kWindowSectors * reader.SectorSize(), reader.BytesToMediumEnd());
  if (scratch.window.size() < window) scratch.window.resize(window);
  // A failed read, a cancel or the medium's end stops the copy: the
  // document is judged by the bytes that could be had.
  std::uint64_t held = 0;
  while (held < window) {
    const std::span<const std::uint8_t> piece = reader.BytesFrom(held);
    if (piece.empty()) break;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), window - held));
    std::memcpy(scratch.window.data() + held, piece.data(), take);
    held += take;
  }
  const std::span<const std::uint8_t> bytes(scratch.window.data(), static_cast<std::size_t>(held));
  if (!scratch.reader.Parse(bytes)) return std::nullopt;
  // The tables may claim sectors past the medium's end; the file cannot
  // extend there.
  return Carved{DocumentType(bytes), std::min(scratch.reader.End(), reader.BytesToMediumEnd())};
}

}  // namespace qm
