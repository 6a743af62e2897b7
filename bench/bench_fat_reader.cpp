// Speed of the Fast scan's directory walk over a FAT32 volume held in
// memory, so that only parsing is measured, not the disk. Prints directory
// entries parsed per second for the whole walk. The image comes from
// tools/make_fat_bench_image.sh; its path is taken from the environment
// variable QUILLMEND_FAT_BENCH_IMAGE.
#include <benchmark/benchmark.h>

#include "bench_image.h"

#include <cerrno>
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
#include "scan/fat_layout.h"
#include "scan/fat_reader.h"
#include "scan/result_store.h"

namespace {

constexpr std::uint32_t kSectorSize = 512;

// FAT32 keeps 0 in the 16-bit sectors-per-FAT field of its boot sector.
std::optional<qm::FatLayout> Fat32Layout(const qm::SectorSource& source) {
  std::vector<std::uint8_t> boot(kSectorSize);
  if (source.ReadSectors(0, 1, boot, kSectorSize) != kSectorSize) return std::nullopt;
  if (boot[0x16] != 0 || boot[0x17] != 0) return std::nullopt;
  return qm::ReadFatLayout(boot, kSectorSize, qm::FileSystemKind::Fat32);
}

void BM_FatWalk(benchmark::State& state, const qm::SectorSource* source, qm::FatLayout layout) {
  qm::SilentFrontEnd front_end;
  qm::OperationFlags flags;
  qm::ResultStore store(front_end, flags, nullptr);
  std::uint64_t entries = 0;
  for (auto _ : state) {
    store.BeginScan(qm::ScanLimits{layout.total_sectors, kSectorSize, false});
    qm::FatReader reader(*source, layout, store, flags, nullptr);
    reader.FatWalk();
    entries += reader.EntriesParsed();
  }
  state.counters["entries_per_second"] =
      benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
  state.counters["records"] = store.Count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = std::getenv("QUILLMEND_FAT_BENCH_IMAGE");
  if (path == nullptr || !std::ifstream(path)) {
    std::printf(
        "bench_fat_reader: set QUILLMEND_FAT_BENCH_IMAGE to an image made by "
        "tools/make_fat_bench_image.sh OUT.img\n");
    return 0;
  }
  const std::unique_ptr<qm::SectorSource> source = qm::bench::OpenImageInMemory(path);
  const std::optional<qm::FatLayout> layout =
      source ? Fat32Layout(*source) : std::optional<qm::FatLayout>{};
  if (!layout) {
    std::printf("bench_fat_reader: %s is not a FAT32 volume\n", path);
    return 0;
  }
  benchmark::RegisterBenchmark("BM_FatWalk", BM_FatWalk, source.get(), *layout)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
