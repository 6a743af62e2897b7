#include "scan/file_start.h"

#include <algorithm>

namespace qm {
namespace {

bool IsCarved(const FoundFile& record) {
  return record.attributes == kCarvedAttributes && record.accessed == 0 &&
         record.condition == kConditionModerate;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> FileStartLoader::LoadFileStart(
    const FoundFile& record, const SectorSource& source, std::uint32_t bytes_per_sector,
    const Readers& readers) {
  std::lock_guard lock(busy_);
  const std::int64_t recorded_size = record.size;  // a packed field: copied, not referenced
  const std::uint64_t size = static_cast<std::uint64_t>(std::max<std::int64_t>(recorded_size, 0));
  const std::uint64_t wanted = std::min(size, kMaxBytes);
  std::vector<std::uint8_t> data;
  if (IsCarved(record)) {
    if (bytes_per_sector == 0) return std::nullopt;
    const std::uint64_t sectors = std::min(size, kMaxCarvedBytes) / bytes_per_sector + 2;
    data.resize(sectors * bytes_per_sector);
    if (source.ReadSectors(record.start, static_cast<std::uint32_t>(sectors), data,
                           bytes_per_sector) == 0) {
      return std::nullopt;
    }
  } else if (readers.fat != nullptr) {
    data = readers.fat->LoadFileData(record.start, wanted, readers.fat_follow,
                                     source.ReadGranularity());
  } else if (readers.ntfs != nullptr) {
    auto loaded = readers.ntfs->LoadFileData(record.start, wanted);
    if (!loaded) return std::nullopt;
    data = std::move(*loaded);
  } else {
    return std::nullopt;
  }
  data.resize(std::min<std::uint64_t>(data.size(), wanted) + kSlack, 0);
  return data;
}

}  // namespace qm
