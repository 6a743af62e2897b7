// The result list over a million found files: the time to fill the store
// and show its records in the list model, and the time a click on each of
// the twelve column headers takes to sort the rows (from scan order), plus
// a second click, which reverses them. Each sort should stay under 2 s.
// Last, the cost of drawing one screenful of rows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "browser/list_texts.h"
#include "browser/ui/result_list_model.h"
#include "common/file_time.h"
#include "common/silent_front_end.h"
#include "scan/result_store.h"

namespace {

constexpr std::uint32_t kRecords = 1'000'000;

struct Results {
  qm::SilentFrontEnd front_end;
  qm::OperationFlags flags;
  qm::ResultStore store{front_end, flags, nullptr};
  std::unique_ptr<qm::ResultListModel> model;
};

// A scan's worth of files: names "file%d.txt" numbered in no particular
// order, folders from a few hundred, sizes from bytes to gigabytes, times
// over twenty years, every condition, some files checked or recovered.
void Fill(Results& results) {
  qm::ResultStore& store = results.store;
  store.BeginScan(qm::ScanLimits{1ull << 40, 512, false});
  std::mt19937_64 random(2024);
  std::vector<std::uint32_t> numbers(kRecords);
  std::iota(numbers.begin(), numbers.end(), 0u);
  std::shuffle(numbers.begin(), numbers.end(), random);
  std::vector<std::string> folders;
  for (int i = 0; i < 400; ++i)
    folders.push_back("\\Users\\someone\\Folder" + std::to_string(i % 37) + "\\Sub" + std::to_string(i));
  const qm::FileTime start_of_2005 = qm::FileTimeFromUnixSeconds(1'104'537'600);
  const std::uint64_t twenty_years = 20ull * 365 * 86400 * qm::kFileTimeTicksPerSecond;
  std::string name;
  for (std::uint32_t i = 0; i < kRecords; ++i) {
    name = "file" + std::to_string(numbers[i]) + ".txt";
    qm::FoundFileInput input;
    input.name = name;
    input.path = folders[random() % folders.size()];
    input.size = static_cast<std::int64_t>(random() % (1ull << (random() % 34)));
    input.start = 100 + random() % 50'000'000;
    input.modified = start_of_2005 + random() % twenty_years;
    input.created = start_of_2005 + random() % twenty_years;
    input.accessed = start_of_2005 + random() % twenty_years;
    input.condition = static_cast<std::uint8_t>(random() % 4);
    input.active = static_cast<std::uint8_t>(random() % 2);
    store.AddFoundFile(input);
  }
  const char* types[] = {"Text document", "JPEG image", "PDF document", "Word document",
                         "ZIP archive", "File", "MP3 audio", "PNG image"};
  std::vector<qm::TextRef> type_texts;
  for (const char* type : types) type_texts.push_back(store.Pool().PoolAddText(type, false, false));
  for (std::uint32_t i = 0; i < store.Count(); ++i) {
    qm::FoundFile& record = store.MutableRecord(i);
    record.type_description = type_texts[random() % type_texts.size()];
    record.overlap_count = static_cast<std::uint32_t>(random() % 8 == 0 ? random() % 5 : 0);
    record.checked = random() % 10 == 0;
    record.saved = record.checked && random() % 3 == 0;
  }
}

Results& Shared() {
  static Results* results = [] {
    auto* made = new Results;
    Fill(*made);
    made->model = std::make_unique<qm::ResultListModel>(made->store);
    made->model->SetContext(qm::ListContext{false, false, 8});
    made->model->Refresh();
    return made;
  }();
  return *results;
}

void BM_FillAndShow(benchmark::State& state) {
  double fill_seconds = 0, show_seconds = 0;
  for (auto _ : state) {
    Results results;
    const auto begin = std::chrono::steady_clock::now();
    Fill(results);
    const auto filled = std::chrono::steady_clock::now();
    qm::ResultListModel model(results.store);
    model.Refresh();
    const auto shown = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(model.rowCount());
    fill_seconds = std::chrono::duration<double>(filled - begin).count();
    show_seconds = std::chrono::duration<double>(shown - filled).count();
  }
  state.counters["fill_store_s"] = fill_seconds;
  state.counters["show_in_model_s"] = show_seconds;
}
BENCHMARK(BM_FillAndShow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortByColumn(benchmark::State& state) {
  const int column = static_cast<int>(state.range(0));
  qm::ResultListModel& model = *Shared().model;
  for (auto _ : state) {
    state.PauseTiming();
    model.Reset();  // back to scan order, no sort column
    model.Refresh();
    state.ResumeTiming();
    model.ClickSortColumn(column);
  }
  const std::string_view header = qm::ListHeaders()[static_cast<std::size_t>(column)];
  state.SetLabel(header.empty() ? std::string("(check marks)") : std::string(header));
}
BENCHMARK(BM_SortByColumn)->DenseRange(0, qm::kListColumnCount - 1)->Iterations(3)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReverseByClickingAgain(benchmark::State& state) {
  qm::ResultListModel& model = *Shared().model;
  model.Reset();
  model.Refresh();
  model.ClickSortColumn(qm::kNameColumn);
  for (auto _ : state) model.ClickSortColumn(qm::kNameColumn);
}
BENCHMARK(BM_ReverseByClickingAgain)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolling: a screenful of 40 rows anywhere in the list costs the texts of
// those rows only, whatever the list's length.
void BM_ShowOnePage(benchmark::State& state) {
  qm::ResultListModel& model = *Shared().model;
  std::mt19937 random(7);
  constexpr int kPageRows = 40;
  for (auto _ : state) {
    const int first = static_cast<int>(random() % static_cast<unsigned>(model.rowCount() - kPageRows));
    for (int row = first; row < first + kPageRows; ++row) {
      benchmark::DoNotOptimize(model.data(model.index(row, 0), Qt::BackgroundRole));
      for (int column = 1; column < qm::kListColumnCount; ++column)
        benchmark::DoNotOptimize(model.data(model.index(row, column), Qt::DisplayRole));
    }
  }
}
BENCHMARK(BM_ShowOnePage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
