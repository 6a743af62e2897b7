// Arbitrary bytes as a command line: NUL-separated words become argv, which
// the option parser and the --start/--last range reading must take without
// reading past the words or overflowing a sector number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each word is its own allocation, so a read past one word's end is seen.
  std::vector<std::string> words{"quillmend-cli"};
  const char* text = reinterpret_cast<const char*>(data);
  for (std::size_t begin = 0, end = 0; end <= size; ++end) {
    if (end == size || data[end] == 0) {
      words.emplace_back(text + begin, end - begin);
      begin = end + 1;
    }
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  qm::cli::Options options;
  if (qm::cli::ParseOptions(static_cast<int>(words.size()), argv.data(), options)) return 0;
  // A sector number is never negative: --start and --last take digits only.
  for (const auto& value : {options.start, options.last, options.sectors_per_cluster})
    if (value && *value < 0) std::abort();
  std::optional<qm::SectorRange> range;
  const bool ordered = qm::cli::ReadOverrideRange(options, range);
  if (ordered != (range.has_value() || (!options.start && !options.last))) std::abort();
  if (range && options.last && range->Last() != static_cast<std::uint64_t>(*options.last)) std::abort();
  return 0;
}
