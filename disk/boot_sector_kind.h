#pragma once
// What the first sector of a volume says it is. Two questions, asked with
// different strictness: which file system its texts name (what the scans
// and the drive details go by, so that damage elsewhere in the sector does
// not hide the name), and whether it has the frame and figures of a FAT or
// NTFS boot sector at all (what the drive list goes by before it offers a
// volume, and what the scans check before they trust a boot sector).
#include <cstdint>
#include <span>
#include <string_view>

namespace qm {

// The values are those the retained-results file stores.
enum class FileSystemKind : std::uint8_t { None = 0, Fat12 = 1, Fat16 = 2, Fat32 = 3, Ntfs = 4 };

// "FAT 12", "FAT 16", "FAT 32" or "NTFS", as the program names them to the
// user; empty for None.
std::string_view FileSystemKindName(FileSystemKind kind);

// The file system a boot sector names: NTFS by the OEM name after the
// three-byte jump, FAT by the type text of its extended boot record (at 82
// for FAT32, whose record sits further on, at 54 for FAT12/16). When several
// are there NTFS wins, then FAT32, FAT16 and FAT12. A text the buffer ends
// inside does not count; None without any.
FileSystemKind NamedFileSystem(std::span<const std::uint8_t> boot_sector);

// The first bytes that count as a boot sector's jump: EB (short) or E9
// (near), as FAT and NTFS write them; the search for a volume's start takes
// EB or EA (far) instead.
enum class BootJump { ShortOrNear, ShortOrFar };

// A jump at byte 0 and the 55 AA mark at 510.
bool HasBootSectorFrame(std::span<const std::uint8_t> sector, BootJump jumps = BootJump::ShortOrNear);

// The frame, and either NTFS's name or a sane FAT BIOS parameter block
// (exFAT leaves it zero and is not ours): the sector starts a FAT12/16/32 or
// NTFS volume.
bool HasFatOrNtfsSignature(std::span<const std::uint8_t> boot_sector);

}  // namespace qm
