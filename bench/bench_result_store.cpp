// Throughput of adding found files to the store, and what each record costs
// in memory. Prints records per second and bytes per record for 1,000,000
// records with short names and folder paths, as a FAT or NTFS walk adds them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/file_time.h"
#include "common/silent_front_end.h"
#include "scan/result_store.h"

namespace {

void BM_AddFoundFile(benchmark::State& state) {
  const auto records = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back("document_" + std::to_string(i) + ".docx");
  const std::string path = "\\Users\\someone\\Documents\\Projects";
  const qm::FileTime when = qm::FileTimeFromUnixSeconds(1'600'000'000);

  std::size_t memory = 0, text_bytes = 0;
  for (auto _ : state) {
    qm::SilentFrontEnd front_end;
    qm::OperationFlags flags;
    qm::ResultStore store(front_end, flags, nullptr);
    store.BeginScan(qm::ScanLimits{1ull << 40, 512, false});
    for (std::uint32_t i = 0; i < records; ++i) {
      qm::FoundFileInput input;
      input.name = names[i % names.size()];
      input.path = path;
      input.size = 10'000 + i;
      input.start = 100 + i;
      input.modified = input.created = input.accessed = when;
      input.condition = qm::kConditionModerate;
      store.AddFoundFile(input);
    }
    benchmark::DoNotOptimize(store.Count());
    memory = store.MemoryBytes() - store.Pool().BytesAllocated() - store.Extents().Capacity() * sizeof(qm::Extent);
    text_bytes = store.Pool().BytesAllocated();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * records);
  state.counters["record_bytes_per_record"] = static_cast<double>(memory) / records;
  state.counters["text_bytes_per_record"] = static_cast<double>(text_bytes) / records;
  state.counters["extent_bytes_per_record"] = static_cast<double>(sizeof(qm::Extent));
}
BENCHMARK(BM_AddFoundFile)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
