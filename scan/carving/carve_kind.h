#pragma once
// What each carved format module offers: a signature test on a sector's
// first bytes and a walk that works out the file's size and its final kind.
// The kinds are listed once, in the carving table (carve_table.cpp).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qm {

class CarveReader;

// The name a carved file gets; each has its own counter ("Discovered_%i.ext").
enum class CarvedType : std::uint8_t {
  Png, Cab, Zip, Docx, Xlsx, Pptx, Gif, Pdf, Avi, Rmi, Wav, Jpg, Doc, Xls, Ppt, Tif, Bmp,
  Count
};

// The extension of a carved type, without the dot ("jpg").
std::string_view CarvedExtension(CarvedType type);

// Files without a determinable end (GIF, ZIP) get this size.
inline constexpr std::uint64_t kCarveDefaultSize = 3'000'000;

struct Carved {
  CarvedType type;
  std::uint64_t size;
};

struct CarveKind {
  // Sectors whose first byte differs cannot match: the sweep looks a sector
  // up by it once.
  std::uint8_t first_byte;
  // The signature test on the sector's bytes (at least 16; the whole sector).
  bool (*matches)(std::span<const std::uint8_t> sector);
  // The walk, from the sector the reader was begun at; nullopt when the
  // file is not carved after all.
  std::optional<Carved> (*measure)(CarveReader& reader);
};

// Every kind, in the order they are tested.
std::span<const CarveKind> CarveKinds();

}  // namespace qm
