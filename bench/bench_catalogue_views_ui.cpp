// The catalogue views over a million found files in 400 folders and a
// dozen types: choosing a File Types node, a Folder List node and All Files
// again (the list's rows rebuilt from the store, one pass each; the goal is
// under 1 s), a sorted switch, ticking a folder with its subfolders, and the
// type boxes following a change.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "browser/catalogue_guard.h"
#include "browser/list_commands.h"
#include "browser/ui/result_list_model.h"
#include "common/silent_front_end.h"
#include "scan/result_store.h"

namespace {

// Times four kinds of work on one shared set of results: switching the list's scope, sorting it,
// ticking a folder branch and syncing the type boxes. The first benchmark to call Shared() builds
// the store, catalogues, model and commands, and later ones reuse them. Scope, sort order and box
// state therefore carry over from one benchmark to the next unless the code resets them.
constexpr std::uint32_t kRecords = 1'000'000;

// Names a type by dropping the extension's first character, so ".txt" becomes "Type txt". Anything
// shorter than two characters has no association. No desktop database is consulted, so its speed
// cannot affect the figures.
class Extensions : public qm::TypeAssociations {
 public:
  std::optional<qm::TypeAssociation> Lookup(std::string_view extension) override {
    if (extension.size() < 2) return std::nullopt;
    return qm::TypeAssociation{"Type " + std::string(extension.substr(1)), ""};
  }
};

// Members are built in declaration order, and later ones take references to earlier ones, so the
// store must stay above the catalogues, and both above the guard and the commands.
struct Results {
  qm::SilentFrontEnd front_end;
  qm::OperationFlags flags;
  qm::ResultStore store{front_end, flags, nullptr};
  Extensions associations;
  qm::Catalogues catalogues{store, associations};
  qm::CatalogueGuard guard{catalogues};
  qm::TreeBoxes type_boxes, folder_boxes;
  qm::SelectionCommands commands{store, catalogues, type_boxes, folder_boxes};
  std::unique_ptr<qm::ResultListModel> model;
};

// Built on the first call and never deleted, so no teardown runs at exit. Callers fetch it before
// their timing loop, which keeps the build out of the figures. The fixed seed gives the same
// records on every run.
Results& Shared() {
  static Results* results = [] {
    auto* made = new Results;
    // Connected before the first record is added, so that the catalogues see every one of them.
    made->store.SetHooks(&made->guard);
    made->store.BeginScan(qm::ScanLimits{1ull << 40, 512, false});
    std::mt19937_64 random(2024);
    const char* extensions[] = {"txt", "jpg", "pdf", "doc", "zip", "mp3", "png", "xls", "eml", "ini", "dat", "gz"};
    std::vector<std::string> folders;
    // The paths are distinct because Sub carries i, but they share 37 parents: i = 40 gives
    // \Users\someone\Folder3\Sub40.
    for (int i = 0; i < 400; ++i)
      folders.push_back("\\Users\\someone\\Folder" + std::to_string(i % 37) + "\\Sub" + std::to_string(i));
    std::string name;
    for (std::uint32_t i = 0; i < kRecords; ++i) {
      name = "file" + std::to_string(i) + "." + extensions[random() % 12];
      qm::FoundFileInput input;
      input.name = name;
      input.path = folders[random() % folders.size()];
      input.size = static_cast<std::int64_t>(random() % 100'000);
      input.start = 100 + random() % 50'000'000;
      made->store.AddFoundFile(input);
    }
    made->model = std::make_unique<qm::ResultListModel>(made->store);
    made->model->Refresh();
    made->commands.SetListed(made->store.Count());
    return made;
  }();
  return *results;
}

void BM_ChooseNode(benchmark::State& state) {
  Results& results = Shared();
  const qm::FoundFile& first = results.store.Record(0);
  // Indexed by the first argument, in the same order as the label names below. Both nodes come
  // from record 0, so each holds at least that record.
  const qm::ListScope scopes[] = {{qm::CatalogueKind::Types, first.type_node},
                                  {qm::CatalogueKind::Folders, first.folder_node},
                                  {qm::CatalogueKind::Types, qm::kNoNode}};
  const qm::ListScope scope = scopes[state.range(0)];
  const bool sorted = state.range(1) != 0;
  for (auto _ : state) {
    // Untimed: the list first goes to the folder root, which is none of the three scopes, so the
    // timed call is a real switch.
    state.PauseTiming();
    results.model->SetScope(qm::ListScope{qm::CatalogueKind::Folders, results.catalogues.FoldersRoot()});
    if (sorted) results.model->ClickSortColumn(1);
    state.ResumeTiming();
    results.model->SetScope(scope);
    benchmark::DoNotOptimize(results.model->rowCount());
    state.counters["rows"] = results.model->rowCount();
  }
  // The model is shared, so a sort left on would slow the unsorted cases that follow.
  results.model->ForgetSortColumn();
  const char* names[] = {"type node", "folder node", "All Files"};
  state.SetLabel(std::string(names[state.range(0)]) + (sorted ? ", sorted by name" : ""));
}
BENCHMARK(BM_ChooseNode)->ArgsProduct({{0, 1, 2}, {0, 1}})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TickFolderAndSubfolders(benchmark::State& state) {
  Results& results = Shared();
  // "\Users": every folder below it.
  const std::uint32_t users = results.catalogues.Folders().Node(results.catalogues.FoldersRoot()).children.front();
  for (auto _ : state) benchmark::DoNotOptimize(results.commands.ClickBox(qm::CatalogueKind::Folders, users));
}
BENCHMARK(BM_TickFolderAndSubfolders)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Starts from the box state left by whatever ran before it, or from the freshly built one when run
// alone.
void BM_SyncTypeBoxes(benchmark::State& state) {
  Results& results = Shared();
  for (auto _ : state) results.commands.SyncTypeBoxes();
}
BENCHMARK(BM_SyncTypeBoxes)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
