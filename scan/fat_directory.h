#pragma once
// FAT directory entries: 32-byte records of short names with their
// attributes, times, first cluster and size, preceded by long-name pieces
// (attribute 0x0F) that hold the long name in UTF-16, last piece first.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "scan/found_file.h"

namespace qm {

inline constexpr std::size_t kDirEntrySize = 32;
inline constexpr std::uint8_t kDeletedMark = 0xE5;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrLongName = 0x0F;

struct DirectoryChecks {
  int current_year = 2026;    // no write date may lie after this year
  bool deep = false;          // deep mode also bounds the file size
  std::uint64_t max_file_size = 0;  // bytes per sector x total sectors, deep mode only
};

// True when every 32-byte entry of the block looks like part of a directory.
// A partial entry at the end of the block is not looked at.
bool IsDirectoryBlock(std::span<const std::uint8_t> block, const DirectoryChecks& checks);

// The 8.3 name as UTF-8: the base up to its first space or NUL, then '.' and
// the three extension bytes as stored unless the extension starts with a
// space. Lower-case flags (byte 12) are applied as Windows does. A leading
// deletion mark stays the raw byte 0xE5 (callers decide what shows there);
// other bytes are decoded from code page 437.
std::string ShortName(std::span<const std::uint8_t> entry);

// A FAT date and time word pair as a FILETIME of the same wall-clock time,
// without zone conversion; 0 for an impossible date.
FileTime DosDateTimeToFileTime(std::uint16_t date, std::uint16_t time);

// Assembles a long name from its pieces, which come last piece first.
class LongNameAssembly {
 public:
  static constexpr std::size_t kMaxUnits = 260;

  void Clear() {
    units_.clear();
    checksum_ = -1;
  }
  void AddPiece(std::span<const std::uint8_t> entry);
  bool Empty() const { return units_.empty(); }
  std::string Utf8() const;

 private:
  std::u16string units_;
  int checksum_ = -1;
};

}  // namespace qm
