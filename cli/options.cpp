/*
 * Turns the command line into an Options record in one pass from left to right. ParseOptions sorts
 * each argument into a switch, an option with its values or a plain word, and stops with an error
 * text at the first one it cannot place. Numbers go through ParseSector, and the recovery switches
 * are looked up in a table and gathered as bits in one word. Whether a value makes sense is left
 * to the commands, which call ReadOverrideRange after parsing to join --start and --last.
 */
#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "session/recovery_start.h"

namespace qm::cli {
namespace {

// The recovery switches and the option bits they set.
constexpr struct {
  std::string_view flag;
  std::uint32_t bit;
} kRecoverySwitches[] = {
    {"--folders", kOptionFolderStructure},
    {"--dup-suffix", kOptionDuplicateTags},
    {"--preserve-times", kOptionPreserveTimes},
    {"--replace-missing-char", kOptionReplaceMissingChar},
    {"--fix-extensions", kOptionFixExtensions},
    {"--skip-unrecoverable", kOptionSkipUnrecoverable},
};

}  // namespace

std::optional<std::int64_t> ParseSector(const std::string& text) {
  // strtoll would also take leading blanks and a sign, so only digits are let through: '-5' and
  // '+5' give no value.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would make
  // a good number fail.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0) return std::nullopt;
  return value;
}

std::optional<std::string> ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--yes") {
      options.yes = true;
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg == "--progress") {
      options.progress = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--retain") {
      options.retain = true;
    } else if (arg == "--retained") {
      options.retained = true;
    } else if (arg == "--compress") {
      options.compress = true;
    } else if (arg == "--range") {
      // Both numbers must exist before either is read; the index then skips them.
      if (i + 2 >= argc) return std::string("--range needs two numbers: FIRST END");
      const auto first = ParseSector(argv[i + 1]);
      const auto end = ParseSector(argv[i + 2]);
      if (!first || !end) return std::string("--range needs two numbers: FIRST END");
      options.range = std::pair(*first, *end);
      i += 2;
    } else if (arg == "--start" || arg == "--last" || arg == "--spc") {
      if (i + 1 >= argc) return std::string(arg) + " needs a number";
      const auto value = ParseSector(argv[++i]);
      // The index already stands on the value, so argv[i] is the text that was refused.
      if (!value) return std::string(arg) + " needs a number, not '" + argv[i] + "'";
      (arg == "--start" ? options.start : arg == "--last" ? options.last : options.sectors_per_cluster) =
          value;
    } else if (arg == "--mode" || arg == "--csv" || arg == "--fs" || arg == "--folder" ||
               arg == "--to" || arg == "--select" || arg == "--overwrite" || arg == "--first-char") {
      if (i + 1 >= argc) return std::string(arg) + " needs a value";
      (arg == "--mode"        ? options.mode
       : arg == "--csv"       ? options.csv
       : arg == "--fs"        ? options.file_system
       : arg == "--folder"    ? options.folder
       : arg == "--to"        ? options.to
       : arg == "--select"    ? options.select
       : arg == "--overwrite" ? options.overwrite
                              : options.first_char) = argv[++i];
    } else if (const auto* known = std::find_if(
                   std::begin(kRecoverySwitches), std::end(kRecoverySwitches),
                   [&](const auto& entry) { return entry.flag == arg; });
               known != std::end(kRecoverySwitches)) {
      // Bits are added, so the switches combine in any order and repeating one changes nothing.
      options.recovery_options |= known->bit;
    } else if (arg.starts_with("--")) {
      return "unknown option '" + std::string(arg) + "'";
    } else {
      options.words.emplace_back(arg);
    }
  }
  return std::nullopt;
}

bool ReadOverrideRange(const Options& options, std::optional<SectorRange>& range) {
  range.reset();
  if (!options.start && !options.last) return true;
  // A missing --start counts as 0, so '--last 99' covers sectors 0 to 99, while --start alone
  // leaves the end open.
  const auto first = static_cast<std::uint64_t>(options.start.value_or(0));
  range = options.last ? SectorRange::Make(first, static_cast<std::uint64_t>(*options.last))
                       : SectorRange::From(first);
  return range.has_value();
}

}  // namespace qm::cli
