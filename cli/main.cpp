// quillmend-cli: the engine's operations for scripts and servers. It parses
// its arguments and calls the same core functions as the desktop program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_front_end.h"
#include "disk/sector_source.h"

namespace qm::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quillmend-cli COMMAND [OPTIONS]\n"
    "Finds and recovers deleted files on FAT12, FAT16, FAT32 and NTFS volumes,\n"
    "whole disks and disk images. Sources are opened read-only.\n"
    "\n"
    "Commands:\n"
    "  describe SOURCE [--start S] [--last L] [--yes]\n"
    "      Opens SOURCE (an image file or a block device) as a scan would and\n"
    "      prints its sector size, its size in sectors and the sector where the\n"
    "      scanned volume starts (the first boot sector in sectors 0-2048).\n"
    "      --start/--last limit the scan to a sector range (manual override).\n"
    "  --help       Shows this text.\n"
    "  --version    Shows the program's version.\n"
    "\n"
    "Options:\n"
    "  --yes        Answers Yes to the program's questions; without it every\n"
    "               question takes the answer that changes nothing (No, Cancel).\n"
    "\n"
    "Messages and event-log lines go to stderr. Exit status: 0 on success,\n"
    "1 when the operation could not be done, 2 for a usage error.\n";

struct Options {
  std::vector<std::string> words;
  bool yes = false;
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> last;
};

int UsageError(const std::string& what) {
  std::fprintf(stderr, "quillmend-cli: %s\nTry 'quillmend-cli --help'.\n", what.c_str());
  return 2;
}

std::optional<std::int64_t> ParseSector(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0) return std::nullopt;
  return value;
}

// Returns an error text, or nothing when the arguments were understood.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--yes") {
      options.yes = true;
    } else if (arg == "--start" || arg == "--last") {
      if (i + 1 >= argc) return std::string(arg) + " needs a sector number";
      const auto value = ParseSector(argv[++i]);
      if (!value) return std::string(arg) + " needs a sector number, not '" + argv[i] + "'";
      (arg == "--start" ? options.start : options.last) = value;
    } else if (arg.starts_with("--")) {
      return "unknown option '" + std::string(arg) + "'";
    } else {
      options.words.emplace_back(arg);
    }
  }
  return std::nullopt;
}

int Describe(const Options& options) {
  if (options.words.size() != 2) return UsageError("describe needs exactly one SOURCE");
  const std::string& path = options.words[1];
  CliFrontEnd front_end(options.yes);
  SectorSource source;
  if (options.start || options.last)
    source.SetOverride(true, options.start.value_or(0), options.last.value_or(0));

  if (source.Open(path, front_end) != OpenOutcome::Opened) {
    if (!source.LastOsError().empty())
      std::fprintf(stderr, "quillmend-cli: %s: %s\n", path.c_str(), source.LastOsError().c_str());
    return 1;
  }
  // The figures a scan works with: an image's own sector size counts while scanning.
  source.SetScanRunning(true);
  const std::uint32_t bytes_per_sector = source.BytesPerSector();
  const std::uint64_t sectors = source.LastSector(false);
  const bool found = source.FindVolumeStart(bytes_per_sector);
  source.SetScanRunning(false);

  std::printf("Source:            %s (%s)\n", path.c_str(),
              source.IsImage() ? "image file" : "block device");
  std::printf("Bytes per sector:  %u\n", bytes_per_sector);
  std::printf("Sectors:           %llu\n", static_cast<unsigned long long>(sectors));
  if (found) {
    std::printf("Volume start:      sector %llu\n",
                static_cast<unsigned long long>(source.VolumeStart()));
  } else {
    std::printf("Volume start:      no boot sector in the first %llu sectors\n",
                static_cast<unsigned long long>(SectorSource::kLastVolumeStartCandidate + 1));
  }
  return 0;
}

int Run(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("quillmend-cli %s\n", QUILLMEND_VERSION);
    return 0;
  }
  Options options;
  if (const auto error = ParseOptions(argc, argv, options)) return UsageError(*error);
  if (options.words.empty()) return UsageError("a command is needed");
  if (options.words[0] == "describe") return Describe(options);
  return UsageError("unknown command '" + options.words[0] + "'");
}

}  // namespace
}  // namespace qm::cli

int main(int argc, char** argv) { return qm::cli::Run(argc, argv); }
