/*
 * Judges whether raw bytes look like FAT directory entries and decodes such entries into names and
 * times. IsDirectoryBlock is the gate: it puts a block through the attribute, name and date tests,
 * and one implausible entry rejects the whole block. ShortName and AddPiece do not repeat those
 * tests and expect a full 32-byte entry. LongNameAssembly alone keeps state between calls,
 * gathering pieces until its owner clears it.
 */
#include "scan/fat_directory.h"

#include <algorithm>

#include "common/file_time.h"
#include "common/le_reader.h"
#include "common/text.h"

namespace qm {
namespace {

constexpr std::uint8_t kLowerCaseBase = 0x08;
constexpr std::uint8_t kLowerCaseExtension = 0x10;

bool AllBytesSameNonZero(std::span<const std::uint8_t> entry) {
  return entry[0] != 0 &&
         std::all_of(entry.begin(), entry.end(), [&](std::uint8_t b) { return b == entry[0]; });
}

// Short names hold upper-case ASCII, digits, some punctuation and, for
// accented names, characters of the OEM code page (0x80 and above, e.g. 0x90
// for 'É' in code page 437). Lower-case ASCII never appears there.
bool IsNameByteAllowed(std::uint8_t byte) {
  return (byte >= 0x20 && byte <= 0x5B) || byte >= 0x80 || byte == 0 || byte == '-' ||
         byte == '_' || byte == '~';
}

bool IsForbiddenNameByte(std::uint8_t byte) {
  switch (byte) {
    case 0x21: case 0x22: case 0x23: case 0x25: case 0x2A: case 0x2C:
    case 0x2F: case 0x40: case 0x5C: case 0x5E: case 0x7C:
      return true;
    default:
      return false;
  }
}

// The word holds the year since 1980 in bits 9 to 15, the month in bits 5 to 8 and the day below.
// The year field must be at least 1, so 1980 itself is refused; 0x5A21 gives year 45 and month 1,
// January 2025.
bool IsPlausibleDate(std::uint16_t date, int current_year) {
  const int month = (date >> 5) & 0xF;
  return date >= 512 && 1980 + date / 512 <= current_year && month >= 1 && month <= 12;
}

// The limits are 23 hours, 59 minutes (59 * 32 = 1888) and 29 two-second units, tested in place
// without shifting.
bool IsPlausibleTime(std::uint16_t time) {
  return time <= 0xBFFF && (time & 0x7E0) <= 1888 && (time & 0x1F) <= 29;
}

bool IsPlausibleName(std::span<const std::uint8_t> entry, std::uint8_t attributes) {
  const std::span<const std::uint8_t> name = entry.first(10);
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsForbiddenNameByte(name[i])) return false;
  }
  if (attributes & kAttrVolumeLabel) return true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // A dot may stand in the first two bytes for the "." and ".." entries; the dot before an
    // extension is not stored on disk.
    if (!IsNameByteAllowed(name[i]) || (name[i] == '.' && i >= 2)) return false;
  }
  if (!(attributes & kAttrDirectory)) {
    // Short file names are padded with spaces at the end only.
    for (std::size_t i = 1; i < 8; ++i) {
      if (name[i - 1] == ' ' && name[i] != ' ') return false;
    }
  }
  return true;
}

bool IsPlausibleEntry(std::span<const std::uint8_t> entry, const DirectoryChecks& checks) {
  LeReader e(entry);
  const std::uint8_t attributes = entry[11];
  // Tested before the other rules, since a long-name piece holds UTF-16 text where a short entry
  // has its name, dates and size.
  if (attributes == kAttrLongName) return e.U16(26) == 0 && entry[12] == 0;
  if (attributes >= 0x40) return false;
  if ((attributes & kAttrVolumeLabel) && (attributes & kAttrDirectory)) return false;
  if (!IsPlausibleName(entry, attributes)) return false;

  const std::uint16_t write_date = e.U16(24);
  if (entry[0] != 0 && write_date != 0) {
    if (!IsPlausibleDate(write_date, checks.current_year) || !IsPlausibleTime(e.U16(14)))
      return false;
    const std::uint16_t creation_date = e.U16(16);
    if (creation_date != 0 &&
        (!IsPlausibleDate(creation_date, checks.current_year) || !IsPlausibleTime(e.U16(22))))
      return false;
  }
  return !checks.deep || e.U32(28) <= checks.max_file_size;
}

// Counts days from 1 January 1970. The year is taken to start in March, which puts the leap day at
// its end; January 1970 thus belongs to year 1969, which gives 4 eras (584388 days) plus 135080
// days, and subtracting 719468 leaves 0.
std::int64_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2;
  const int era = year / 400;
  const int year_of_era = year - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return std::int64_t{era} * 146097 + day_of_era - 719468;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool IsDirectoryBlock(std::span<const std::uint8_t> block, const DirectoryChecks& checks) {
  bool ended = false;
  for (std::size_t at = 0; at + kDirEntrySize <= block.size(); at += kDirEntrySize) {
    const std::span<const std::uint8_t> entry = block.subspan(at, kDirEntrySize);
    if (AllBytesSameNonZero(entry)) return false;
    // A zero first byte marks the end of a directory, so a used entry after it means the block
    // holds other data.
    if (ended && entry[0] != 0) return false;
    ended = ended || entry[0] == 0;
    if (!IsPlausibleEntry(entry, checks)) return false;
  }
  return true;
}

std::string ShortName(std::span<const std::uint8_t> entry) {
  const std::uint8_t case_flags = entry[12];
  const auto append = [&](std::string& out, std::uint8_t byte, bool lower) {
    if (lower && byte >= 'A' && byte <= 'Z') byte = static_cast<std::uint8_t>(byte + 32);
    AppendUtf8(out, Cp437ToUnicode(byte));
  };
  std::string name;
  for (std::size_t i = 0; i < 8 && entry[i] != ' ' && entry[i] != 0; ++i) {
    // The mark bypasses append, which would decode it as a code page character.
    if (i == 0 && entry[0] == kDeletedMark) {
      name += static_cast<char>(kDeletedMark);  // the raw mark, see IsDeletionMarkAt
      continue;
    }
    append(name, entry[i], case_flags & kLowerCaseBase);
  }
  if (entry[8] != ' ') {
    name += '.';
    for (std::size_t i = 8; i < 11; ++i) append(name, entry[i], case_flags & kLowerCaseExtension);
  }
  return name;
}

FileTime DosDateTimeToFileTime(std::uint16_t date, std::uint16_t time) {
  const int day = date & 0x1F;
  const int month = (date >> 5) & 0xF;
  const int year = 1980 + (date >> 9);
  const int seconds = 2 * (time & 0x1F);
  const int minutes = (time >> 5) & 0x3F;
  const int hours = time >> 11;
  // The month is tested before DaysInMonth uses it as a table index. The five-bit seconds field
  // can reach 62, so it needs a limit too.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hours > 23 ||
      minutes > 59 || seconds > 59) {
    return 0;
  }
  const std::int64_t unix_seconds =
      DaysFromCivil(year, month, day) * 86400 + hours * 3600 + minutes * 60 + seconds;
  return FileTimeFromUnixSeconds(unix_seconds);
}

void LongNameAssembly::AddPiece(std::span<const std::uint8_t> entry) {
  LeReader e(entry);
  const std::uint8_t checksum = entry[13];
  // Pieces of one name share a checksum, so a different one starts a new name. After Clear the
  // stored -1 matches no byte value.
  if (checksum != checksum_) units_.clear();
  checksum_ = checksum;

  // Thirteen UTF-16 units spread over three runs of the entry.
  static constexpr std::size_t kUnitOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::u16string piece;
  for (const std::size_t offset : kUnitOffsets) {
    const char16_t unit = e.U16(offset);
    if (unit == 0x0000 || unit == 0xFFFF) {
      // The terminator ends the whole name, including what came before.
      units_ = piece;
      return;
    }
    piece += unit;
  }
  // Pieces arrive from the end of the name: for "abcdefghijklmnop" the first one stores "nop" and
  // a terminator, and "abcdefghijklm" then goes in front of it.
  units_.insert(0, piece);
  if (units_.size() > kMaxUnits) units_.resize(kMaxUnits);
}

std::string LongNameAssembly::Utf8() const { return Utf16ToUtf8(units_); }

}  // namespace qm
