/*
 * Judges a volume's first sector from its bytes alone, keeping no state. One path looks for file
 * system names at fixed offsets, the other checks the jump and end mark and then accepts either
 * the NTFS name or plausible FAT figures. Values are read through an LeReader first and count only
 * if its ok() holds afterwards, so a buffer that is too short is refused.
 */
#include "disk/boot_sector_kind.h"

#include <algorithm>
#include <bit>

#include "common/le_reader.h"

namespace qm {
namespace {

// The largest sector a FAT BIOS parameter block may name.
constexpr std::uint16_t kLargestFatSector = 4096;

struct NamingText {
  std::size_t offset;
  std::string_view text;
  FileSystemKind kind;
};
// In the order they win.
constexpr NamingText kNamingTexts[] = {
    {3, "NTFS", FileSystemKind::Ntfs},
    {82, "FAT32", FileSystemKind::Fat32},
    {54, "FAT16", FileSystemKind::Fat16},
    {54, "FAT12", FileSystemKind::Fat12},
};

// Compares only the text's own length, so padding after it, as in "FAT32   ", does not matter.
bool HasText(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text) {
  LeReader reader(bytes);
  const std::span<const std::uint8_t> found = reader.Bytes(offset, text.size());
  return reader.ok() && std::equal(found.begin(), found.end(), text.begin(), text.end(),
                                   [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); });
}

bool IsSaneFatParameterBlock(std::span<const std::uint8_t> boot_sector) {
  LeReader reader(boot_sector);
  const std::uint16_t bytes_per_sector = reader.U16(0x0B);
  const std::uint8_t sectors_per_cluster = reader.U8(0x0D);
  const std::uint16_t reserved = reader.U16(0x0E);
  const std::uint8_t fats = reader.U8(0x10);
  // The sizes that pass are 512, 1024, 2048 and 4096; 1536 lies in range but is no power of two.
  const bool sector_ok =
      bytes_per_sector >= 512 && bytes_per_sector <= kLargestFatSector && std::has_single_bit(bytes_per_sector);
  // has_single_bit is false for 0, so a zeroed block fails here; cluster sizes from 1 to 128
  // sectors pass.
  return reader.ok() && sector_ok && std::has_single_bit(sectors_per_cluster) && reserved >= 1 && fats >= 1 &&
         fats <= 4;
}

}  // namespace

std::string_view FileSystemKindName(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::Fat12: return "FAT 12";
    case FileSystemKind::Fat16: return "FAT 16";
    case FileSystemKind::Fat32: return "FAT 32";
    case FileSystemKind::Ntfs: return "NTFS";
    case FileSystemKind::None: break;
  }
  return {};
}

FileSystemKind NamedFileSystem(std::span<const std::uint8_t> boot_sector) {
  for (const NamingText& naming : kNamingTexts)
    if (HasText(boot_sector, naming.offset, naming.text)) return naming.kind;
  return FileSystemKind::None;
}

bool HasBootSectorFrame(std::span<const std::uint8_t> sector, BootJump jumps) {
  LeReader reader(sector);
  const std::uint8_t jump = reader.U8(0);
  const std::uint8_t other_jump = jumps == BootJump::ShortOrNear ? 0xE9 : 0xEA;
  // The bytes 55 AA read as 0xAA55 in little-endian order. ok() comes after both reads so that it
  // covers them.
  return reader.U16(510) == 0xAA55 && reader.ok() && (jump == 0xEB || jump == other_jump);
}

bool HasFatOrNtfsSignature(std::span<const std::uint8_t> boot_sector) {
  if (!HasBootSectorFrame(boot_sector)) return false;
  // A FAT name alone is not enough: without the NTFS name the parameter block decides, whatever
  // the type text says.
  return NamedFileSystem(boot_sector) == FileSystemKind::Ntfs || IsSaneFatParameterBlock(boot_sector);
}

}  // namespace qm
