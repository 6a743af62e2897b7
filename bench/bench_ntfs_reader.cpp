// Speed of the NTFS Fast scan. Two figures:
//  - BM_MftScan: the whole MFT scan (layout, every record, path resolution,
//    the store) over a volume held in memory, so that only parsing is
//    measured; prints MFT records parsed per second.
//  - A comparison with peer tools in the same run: the wall time of our scan
//    reading the image file through the sector source, against The Sleuth
//    Kit's `fls -r -d -p` (every deleted name, with its path) and ntfs-3g's
//    `ntfsundelete --scan` (every deleted record), both run as child
//    processes with their output thrown away. The page cache is warm for all
//    three (each runs once before it is timed); the best of several runs
//    counts.
// The image comes from tools/make_ntfs_bench_image.sh; its path is taken from
// the environment variable QUILLMEND_NTFS_BENCH_IMAGE.
#include <benchmark/benchmark.h>

#include "bench_image.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/silent_front_end.h"
#include "disk/medium.h"
#include "disk/sector_source.h"
#include "scan/ntfs_reader.h"
#include "scan/result_store.h"

extern char** environ;

namespace {

constexpr std::uint32_t kSectorSize = 512;
constexpr int kTimedRuns = 5;

std::optional<qm::NtfsLayout> BootLayout(const qm::SectorSource& source) {
  std::vector<std::uint8_t> boot(kSectorSize);
  if (source.ReadSectors(0, 1, boot, kSectorSize) != kSectorSize) return std::nullopt;
  return qm::ReadNtfsBootSector(boot, kSectorSize);
}

qm::NtfsReaderOptions UtcOptions() {
  qm::NtfsReaderOptions options;
  options.bias_minutes = 0;
  return options;
}

// One Fast scan: the MFT's layout, then every record. Returns the records
// parsed, or nothing when the MFT was not found.
std::optional<std::uint64_t> ScanOnce(const qm::SectorSource& source, const qm::NtfsLayout& layout,
                                      qm::ResultStore& store, qm::OperationFlags& flags) {
  store.BeginScan(qm::ScanLimits{layout.total_sectors, kSectorSize, false});
  qm::NtfsReader reader(source, layout, store, flags, nullptr, UtcOptions());
  if (!reader.LoadMftLayout()) return std::nullopt;
  reader.MftScan();
  return reader.RecordsParsed();
}

void BM_MftScan(benchmark::State& state, const qm::SectorSource* source, qm::NtfsLayout layout) {
  qm::SilentFrontEnd front_end;
  qm::OperationFlags flags;
  qm::ResultStore store(front_end, flags, nullptr);
  std::uint64_t records = 0;
  for (auto _ : state) {
    const std::optional<std::uint64_t> parsed = ScanOnce(*source, layout, store, flags);
    if (!parsed) {
      state.SkipWithError("the MFT was not found");
      return;
    }
    records += *parsed;
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.counters["files_found"] = store.Count();
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Our scan of the image file as the program runs it: open the file, read the
// boot sector, scan. Nothing when a step fails.
std::optional<double> TimeOurScan(const char* path, std::uint32_t* files_found) {
  const Clock::time_point start = Clock::now();
  qm::SectorSource source;
  qm::SilentFrontEnd front_end;
  if (source.OpenImage(path) != qm::OpenStatus::Opened) return std::nullopt;
  const std::optional<qm::NtfsLayout> layout = BootLayout(source);
  if (!layout) return std::nullopt;
  qm::OperationFlags flags;
  qm::ResultStore store(front_end, flags, nullptr);
  if (!ScanOnce(source, *layout, store, flags)) return std::nullopt;
  const double seconds = SecondsSince(start);
  *files_found = store.Count();
  return seconds;
}

// Runs a program with its output sent to /dev/null. Nothing when it could
// not be started or did not exit with status 0.
std::optional<double> TimeProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  const double seconds = SecondsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return seconds;
}

// One warm-up run, then the best of kTimedRuns.
template <typename Run>
std::optional<double> BestOf(Run run) {
  if (!run()) return std::nullopt;
  std::optional<double> best;
  for (int i = 0; i < kTimedRuns; ++i) {
    const std::optional<double> seconds = run();
    if (!seconds) return std::nullopt;
    best = best ? std::min(*best, *seconds) : *seconds;
  }
  return best;
}

void CompareWithPeers(const char* path) {
  std::uint32_t files_found = 0;
  const std::optional<double> ours = BestOf([&] { return TimeOurScan(path, &files_found); });
  std::printf("\nFast scan of %s, wall time, page cache warm, best of %d runs:\n", path,
              kTimedRuns);
  if (!ours) {
    std::printf("  quillmend MftScan: the scan failed\n");
    return;
  }
  std::printf("  %-24s %8.3f s  (%u files found)\n", "quillmend MftScan", *ours, files_found);
  const std::vector<std::vector<std::string>> peers = {
      {"fls", "-r", "-d", "-p", path},
      {"ntfsundelete", "--scan", path},
  };
  for (const std::vector<std::string>& peer : peers) {
    std::string name;
    for (const std::string& argument : peer)
      if (argument != path) name += (name.empty() ? "" : " ") + argument;
    const std::optional<double> theirs = BestOf([&] { return TimeProgram(peer); });
    if (!theirs) {
      std::printf("  %-24s not run (missing or failed)\n", name.c_str());
      continue;
    }
    std::printf("  %-24s %8.3f s  (%.2fx the time of ours)\n", name.c_str(), *theirs,
                *theirs / *ours);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = std::getenv("QUILLMEND_NTFS_BENCH_IMAGE");
  if (path == nullptr || !std::ifstream(path)) {
    std::printf(
        "bench_ntfs_reader: set QUILLMEND_NTFS_BENCH_IMAGE to an image made by "
        "tools/make_ntfs_bench_image.sh OUT.img (needs root and ntfs-3g)\n");
    return 0;
  }
  const std::unique_ptr<qm::SectorSource> source = qm::bench::OpenImageInMemory(path);
  const std::optional<qm::NtfsLayout> layout =
      source ? BootLayout(*source) : std::optional<qm::NtfsLayout>{};
  if (!layout) {
    std::printf("bench_ntfs_reader: %s is not an NTFS volume\n", path);
    return 0;
  }
  benchmark::RegisterBenchmark("BM_MftScan", BM_MftScan, source.get(), *layout)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CompareWithPeers(path);
  return 0;
}
