// Adding found files with the type and folder catalogues connected: records
// per second for 1,000,000 records spread over 10,000 folders and 200
// extensions, with the desktop's MIME database naming the types.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "browser/catalogues.h"
#include "common/file_time.h"
#include "common/silent_front_end.h"
#include "scan/result_store.h"

namespace {

// Measures the whole cost of filling a fresh store while its catalogues grow with it. The names
// and folder paths are prepared before timing starts, and each iteration then builds its own store
// and catalogues and adds the same records, so no nodes survive from the previous pass. The final
// node counts are reported beside the rate.
void BM_AddWithCatalogues(benchmark::State& state) {
  const auto records = static_cast<std::uint32_t>(state.range(0));
  const auto folder_count = static_cast<std::uint32_t>(state.range(1));
  const auto extension_count = static_cast<std::uint32_t>(state.range(2));
  // Real extensions first, so that part of the types have names.
  const std::vector<std::string> known = {"doc", "xls", "ppt", "jpg", "png", "gif", "pdf", "txt",
                                          "mp3", "mp4", "avi", "zip", "html", "xml", "csv", "wav"};
  std::vector<std::string> names;
  // The number keeps every extension distinct: i = 0 gives file_0.doc, while i = 16, past the
  // known list, gives file_16.x16.
  for (std::uint32_t i = 0; i < extension_count; ++i) {
    names.push_back("file_" + std::to_string(i) + "." +
                    (i < known.size() ? known[i] : "x" + std::to_string(i)));
  }
  std::vector<std::string> folders;
  // A hundred folders share each parent, so i = 1234 becomes p12\d34.
  for (std::uint32_t i = 0; i < folder_count; ++i) {
    folders.push_back("\\Users\\someone\\Projects\\p" + std::to_string(i / 100) + "\\d" +
                      std::to_string(i % 100));
  }
  // Kept outside the loop, so setting it up is not timed and all iterations share it.
  qm::MimeTypeAssociations associations;
  std::size_t type_nodes = 0, folder_nodes = 0;
  for (auto _ : state) {
    qm::SilentFrontEnd front_end;
    qm::OperationFlags flags;
    qm::ResultStore store(front_end, flags, nullptr);
    qm::Catalogues catalogues(store, associations);
    // Must come before the records are added, or the catalogues would miss them.
    store.SetHooks(&catalogues);
    store.BeginScan(qm::ScanLimits{1ull << 40, 512, false});
    for (std::uint32_t i = 0; i < records; ++i) {
      qm::FoundFileInput input;
      input.name = names[i % names.size()];
      // Seven records in a row share a folder: records 0 to 6 use folder 0 and record 7 moves to
      // folder 1. With 10,000 folders the cycle restarts after 70,000 records.
      input.path = folders[(i / 7) % folders.size()];
      input.size = 1000 + i;
      input.start = 100 + i;
      input.modified = input.created = input.accessed = qm::FileTimeFromUnixSeconds(1'600'000'000);
      input.condition = qm::kConditionModerate;
      store.AddFoundFile(input);
    }
    // Copied out here because the catalogues end with this iteration.
    type_nodes = catalogues.Types().Size();
    folder_nodes = catalogues.Folders().Size();
    benchmark::DoNotOptimize(store.Count());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * records);
  state.counters["type_nodes"] = static_cast<double>(type_nodes);
  state.counters["folder_nodes"] = static_cast<double>(folder_nodes);
}
// Arguments are records, folders and extensions, in that order.
BENCHMARK(BM_AddWithCatalogues)
    ->Args({1'000'000, 10'000, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
