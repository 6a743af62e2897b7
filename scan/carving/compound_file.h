#pragma once
// A small reader of compound files (the OLE2 structured storage that old
// Word, Excel and PowerPoint documents are made of), working on bytes held
// in memory. A compound file is a header sector followed by sectors of 512
// or 4096 bytes; sector n starts at (n + 1) * sector size. A file allocation
// table (FAT) chains the sectors of each stream; the FAT's own sectors are
// listed by the DIFAT (109 slots in the header, then a chain of DIFAT
// sectors). The directory is a stream of 128-byte entries forming one
// red-black tree of siblings per storage. Small streams live in 64-byte
// mini sectors inside the root entry's stream, chained by the mini FAT.
//
// Everything here is untrusted: each chain is bounded by the sectors the
// bytes hold and loop-checked, and the directory tree is walked with a
// visited mark per entry. Sectors beyond the bytes given are "not held":
// a structure that lies there is left out, not guessed at.
//
// One reader is meant to be kept and reused: its tables keep their memory
// from one file to the next.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qm {

struct CompoundElement {
  // The name as stored (UTF-16 code units, at most 31).
  std::array<char16_t, 31> name{};
  std::uint8_t name_length = 0;
  // 1 for the root's own elements, 2 for theirs, 3 below that.
  std::uint8_t depth = 0;
  bool storage = false;
  std::uint64_t size = 0;
};

class CompoundFileReader {
 public:
  // Levels of storages enumerated below the root.
  static constexpr std::uint8_t kLevels = 3;

  // Parses the compound file at the start of `bytes`; false when the bytes
  // do not begin with one whose header, allocation tables and directory
  // hold together.
  bool Parse(std::span<const std::uint8_t> bytes);

  // The file's size as its structure gives it: the end of the highest
  // sector its allocation tables use (the FAT's non-free entries, and the
  // FAT and DIFAT sectors themselves), header included. Valid after a
  // successful Parse; it may lie beyond the bytes given.
  std::uint64_t End() const { return end_; }
  std::uint32_t SectorSize() const { return sector_size_; }
  // The storages and streams to three levels, each storage followed by its
  // own elements. Storages whose name begins with the character U+0005
  // (property-set storages) are listed but not entered.
  std::span<const CompoundElement> Elements() const { return elements_; }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // How a chain walk ended: at its end, at a sector (or FAT sector) the
  // bytes do not hold, or at a loop or an entry no chain may hold.
  enum class Chain : std::uint8_t { Whole, Cut, Broken };

  bool Held(std::uint32_t sector) const { return sector < held_sectors_; }
  std::uint32_t U32At(std::uint32_t sector, std::uint32_t offset) const;
  // False when the FAT sector holding `sector`'s entry is not held.
  bool FatEntry(std::uint32_t sector, std::uint32_t& next) const;
  // Starts a walk's loop check; FirstVisit is true the first time a held
  // sector is met in the walk.
  void NewWalk();
  bool FirstVisit(std::uint32_t sector);
  bool ReadFatSectors(std::uint32_t fat_count, std::uint32_t first_difat);
  Chain WalkChain(std::uint32_t first, std::vector<std::uint32_t>& out);
  bool ReadDirectory(std::uint32_t first);
  void ListElements(std::uint32_t entry_count);
  void FindEnd();

  std::span<const std::uint8_t> bytes_;
  std::uint32_t sector_shift_ = 9;
  std::uint32_t sector_size_ = 512;
  std::uint32_t held_sectors_ = 0;
  bool major4_ = false;
  std::uint64_t end_ = 0;
  // The FAT's sectors in order (kNone for a slot past the table's end).
  std::vector<std::uint32_t> fat_sectors_;
  std::uint64_t highest_ = 0;
  // The sectors of the chain being walked; the walk number each sector and
  // directory entry was last seen in (a loop check without clearing).
  std::vector<std::uint32_t> chain_;
  std::vector<std::uint32_t> seen_;
  std::vector<std::uint32_t> entry_seen_;
  std::uint32_t walk_ = 0;
  std::vector<std::uint32_t> directory_sectors_;
  std::vector<std::uint32_t> stack_;
  std::vector<CompoundElement> elements_;
};

}  // namespace qm
