#include "scan/carving/compound_file.h"

#include <algorithm>

#include "common/le_reader.h"

namespace qm {
namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// FAT entries at and above this value are markers, not sector numbers.
constexpr std::uint32_t kMaxRegular = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kHeaderDifatSlots = 109;
constexpr std::uint32_t kEntrySize = 128;

enum EntryType : std::uint8_t { kStorage = 1, kStream = 2, kRoot = 5 };

}  // namespace

std::uint32_t CompoundFileReader::U32At(std::uint32_t sector, std::uint32_t offset) const {
  LeReader r(bytes_.subspan((static_cast<std::size_t>(sector) + 1) << sector_shift_, sector_size_));
  return r.U32(offset);
}

bool CompoundFileReader::FatEntry(std::uint32_t sector, std::uint32_t& next) const {
  const std::uint32_t per = sector_size_ / 4;
  const std::size_t slot = sector / per;
  if (slot >= fat_sectors_.size() || !Held(fat_sectors_[slot])) return false;
  next = U32At(fat_sectors_[slot], 4 * (sector % per));
  return true;
}

void CompoundFileReader::NewWalk() {
  if (++walk_ == 0) {  // the stamps wrapped: start them afresh
    std::fill(seen_.begin(), seen_.end(), 0);
    std::fill(entry_seen_.begin(), entry_seen_.end(), 0);
    walk_ = 1;
  }
}

bool CompoundFileReader::FirstVisit(std::uint32_t sector) {
  if (seen_[sector] == walk_) return false;
  seen_[sector] = walk_;
  return true;
}

bool CompoundFileReader::ReadFatSectors(std::uint32_t fat_count, std::uint32_t first_difat) {
  LeReader header(bytes_.first(512));
  for (std::uint32_t i = 0; i < std::min(fat_count, kHeaderDifatSlots); ++i) {
    const std::uint32_t sector = header.U32(0x4C + 4 * i);
    if (sector >= kMaxRegular) return false;
    fat_sectors_.push_back(sector);
  }
  // The rest are listed by the DIFAT chain: each of its sectors holds
  // (size / 4 - 1) FAT sector numbers and then the next DIFAT sector.
  const std::uint32_t per = sector_size_ / 4 - 1;
  NewWalk();
  std::uint32_t difat = first_difat;
  while (fat_sectors_.size() < fat_count) {
    if (difat >= kMaxRegular) return false;  // the chain ends before the FAT does
    highest_ = std::max<std::uint64_t>(highest_, difat);
    // The rest of the table lies in sectors not held: only the FAT sectors
    // listed so far are known.
    if (!Held(difat)) return true;
    if (!FirstVisit(difat)) return false;
    for (std::uint32_t i = 0; i < per && fat_sectors_.size() < fat_count; ++i) {
      const std::uint32_t sector = U32At(difat, 4 * i);
      if (sector >= kMaxRegular) return false;
      fat_sectors_.push_back(sector);
    }
    difat = U32At(difat, 4 * per);
  }
  return true;
}

CompoundFileReader::Chain CompoundFileReader::WalkChain(std::uint32_t first, std::vector<std::uint32_t>& out) {
  out.clear();
  NewWalk();
  // Every step visits a held sector not seen before, so the walk is at most
  // as long as the sectors held.
  for (std::uint32_t sector = first; sector != kEndOfChain;) {
    if (sector >= kMaxRegular) return Chain::Broken;
    if (!Held(sector)) return Chain::Cut;
    if (!FirstVisit(sector)) return Chain::Broken;
    out.push_back(sector);
    if (!FatEntry(sector, sector)) return Chain::Cut;
  }
  return Chain::Whole;
}

bool CompoundFileReader::ReadDirectory(std::uint32_t first) {
  if (WalkChain(first, directory_sectors_) == Chain::Broken) return false;
  for (std::uint32_t sector : directory_sectors_) highest_ = std::max<std::uint64_t>(highest_, sector);
  const std::uint32_t per = sector_size_ / kEntrySize;
  const auto entry_count = static_cast<std::uint32_t>(directory_sectors_.size() * per);
  // A directory that starts beyond the bytes held leaves nothing to list.
  if (entry_count == 0) return true;
  if (LeReader(bytes_.subspan((static_cast<std::size_t>(directory_sectors_[0]) + 1) << sector_shift_)).U8(66) != kRoot)
    return false;
  if (entry_seen_.size() < entry_count) entry_seen_.resize(entry_count, 0);
  ListElements(entry_count);
  return true;
}

void CompoundFileReader::ListElements(std::uint32_t entry_count) {
  const std::uint32_t per = sector_size_ / kEntrySize;
  auto entry = [&](std::uint32_t id) {
    const std::size_t at = ((static_cast<std::size_t>(directory_sectors_[id / per]) + 1) << sector_shift_) +
                           static_cast<std::size_t>(id % per) * kEntrySize;
    return LeReader(bytes_.subspan(at, kEntrySize));
  };
  NewWalk();
  entry_seen_[0] = walk_;
  stack_.clear();
  // Pairs of (entry, depth); the root's child is the top of its tree.
  stack_.push_back(entry(0).U32(76));
  stack_.push_back(1);
  while (!stack_.empty()) {
    const auto depth = static_cast<std::uint8_t>(stack_.back());
    stack_.pop_back();
    const std::uint32_t id = stack_.back();
    stack_.pop_back();
    // Ids past the entries held point into sectors not held, or nowhere;
    // an entry seen before is a loop in a corrupt tree.
    if (id >= entry_count || entry_seen_[id] == walk_) continue;
    entry_seen_[id] = walk_;
    LeReader e = entry(id);
    const std::uint8_t type = e.U8(66);
    if (type != kStorage && type != kStream) continue;
    CompoundElement element;
    element.depth = depth;
    element.storage = type == kStorage;
    const std::uint16_t name_bytes = e.U16(64);
    element.name_length = static_cast<std::uint8_t>(
        std::min<std::size_t>(name_bytes >= 2 ? name_bytes / 2 - 1 : 0, element.name.size()));
    for (std::uint8_t i = 0; i < element.name_length; ++i) element.name[i] = static_cast<char16_t>(e.U16(2 * i));
    // Version 3 files may leave garbage in the size's high half.
    element.size = major4_ ? e.U64(120) : e.U32(120);
    elements_.push_back(element);
    stack_.push_back(e.U32(72));
    stack_.push_back(depth);
    stack_.push_back(e.U32(68));
    stack_.push_back(depth);
    // Pushed last, so a storage's own elements follow it.
    const bool property_set = element.name_length > 0 && element.name[0] == u'\x05';
    if (element.storage && depth < kLevels && !property_set) {
      stack_.push_back(e.U32(76));
      stack_.push_back(depth + 1u);
    }
  }
}

void CompoundFileReader::FindEnd() {
  for (std::uint32_t fat : fat_sectors_) highest_ = std::max<std::uint64_t>(highest_, fat);
  // The highest sector whose FAT entry is not free. The FAT's sectors come
  // in table order, so the last held one with any entry in use has it.
  const std::uint32_t per = sector_size_ / 4;
  bool found = false;
  for (std::size_t slot = fat_sectors_.size(); slot-- > 0 && !found;) {
    if (!Held(fat_sectors_[slot])) continue;
    for (std::uint32_t i = per; i-- > 0 && !found;) {
      if (U32At(fat_sectors_[slot], 4 * i) == kFree) continue;
      highest_ = std::max<std::uint64_t>(highest_, static_cast<std::uint64_t>(slot) * per + i);
      found = true;
    }
  }
  end_ = (highest_ + 2) << sector_shift_;
}

bool CompoundFileReader::Parse(std::span<const std::uint8_t> bytes) {
  bytes_ = bytes;
  fat_sectors_.clear();
  elements_.clear();
  highest_ = 0;
  end_ = 0;
  if (bytes.size() < 512 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) return false;
  LeReader header(bytes.first(512));
  const std::uint16_t major = header.U16(26);
  const std::uint16_t shift = header.U16(30);
  if (header.U16(28) != 0xFFFE || (major != 3 && major != 4) || (shift != 9 && shift != 12) ||
      header.U16(32) != 6)
    return false;
  major4_ = major == 4;
  sector_shift_ = shift;
  sector_size_ = 1u << shift;
  held_sectors_ = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(bytes.size() >> shift > 0 ? (bytes.size() >> shift) - 1 : 0, kMaxRegular));
  if (seen_.size() < held_sectors_) seen_.resize(held_sectors_, 0);

  const std::uint32_t fat_count = header.U32(44);
  // A FAT larger than every sector number it could hold is not a FAT.
  if (fat_count == 0 || fat_count > kMaxRegular / (sector_size_ / 4) + 1) return false;
  if (!ReadFatSectors(fat_count, header.U32(68))) return false;
  if (!ReadDirectory(header.U32(48))) return false;
  // The mini FAT's chain and the mini stream's (the root entry's stream)
  // must hold together too; their sectors count through the FAT's entries.
  if (header.U32(64) != 0 && WalkChain(header.U32(60), chain_) == Chain::Broken) return false;
  if (!directory_sectors_.empty()) {
    LeReader root(bytes_.subspan((static_cast<std::size_t>(directory_sectors_[0]) + 1) << sector_shift_, kEntrySize));
    if (root.U32(120) != 0 && WalkChain(root.U32(116), chain_) == Chain::Broken) return false;
  }
  FindEnd();
  return true;
}

}  // namespace qm
