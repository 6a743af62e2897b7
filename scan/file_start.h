#pragma once
// The first bytes of a found file, read back from the source for previews.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "scan/file_data.h"
#include "scan/found_file.h"

namespace qm {

class FileStartLoader {
 public:
  static constexpr std::uint64_t kMaxBytes = 8'000'000;
  // Carved files are read straight from their first sector, this far at most.
  static constexpr std::uint64_t kMaxCarvedBytes = 4'096'000;
  // Zeros kept behind the data, so that previews may look a little past it.
  static constexpr std::size_t kSlack = 16'384;

  // At most kMaxBytes of the file followed by kSlack zeros; nothing when its
  // data cannot be read. One load runs at a time.
  std::optional<std::vector<std::uint8_t>> LoadFileStart(const FoundFile& record,
                                                         const FileDataSource& from);

 private:
  std::mutex busy_;
};

}  // namespace qm
