#pragma once
// The command line as the tool understands it: the words, switches and
// values of argv, and the sector numbers and ranges they give.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/sector_range.h"

namespace qm::cli {

struct Options {
  std::vector<std::string> words;
  bool yes = false;
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> last;
  std::optional<std::string> mode;
  std::optional<std::string> csv;
  std::optional<std::string> file_system;
  std::optional<std::int64_t> sectors_per_cluster;
  std::optional<std::string> folder;
  std::optional<std::string> to;
  std::optional<std::string> select;
  std::optional<std::string> overwrite;
  std::optional<std::string> first_char;
  std::uint32_t recovery_options = 0;
  bool retain = false;
  bool retained = false;
  bool help = false;
  bool progress = false;
  bool quiet = false;
  bool compress = false;
  std::optional<std::pair<std::int64_t, std::int64_t>> range;
};

// A sector number: decimal digits only, within int64.
std::optional<std::int64_t> ParseSector(const std::string& text);

// Returns an error text, or nothing when the arguments were understood.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& options);

// Sets `range` to the sectors --start and --last limit a scan to (nothing
// when neither is given); false when --last lies before --start.
bool ReadOverrideRange(const Options& options, std::optional<SectorRange>& range);

}  // namespace qm::cli
