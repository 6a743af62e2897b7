/*
 * Reads a file's start through a reader made for that call, with a lower byte limit for carved
 * records.
 */
#include "scan/file_start.h"

namespace qm {

std::optional<std::vector<std::uint8_t>> FileStartLoader::LoadFileStart(const FoundFile& record,
                                                                        const FileDataSource& from) {
  std::lock_guard lock(busy_);
  auto data = LoadFoundFileData(record, from, IsCarvedRecord(record) ? kMaxCarvedBytes : kMaxBytes);
  // An empty file that was delivered becomes 16,384 zeros, not nothing.
  if (data) data->resize(data->size() + kSlack, 0);
  return data;
}

}  // namespace qm
