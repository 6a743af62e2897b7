// The result list reads the store on the GUI thread while the scan worker
// adds records and, after its walk, grades them, marks overlaps and reorders
// them. Run under ThreadSanitizer: the reads must be free of data races by
// design.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/ui/result_list_model.h"
#include "common/file_time.h"
#include "common/le_reader.h"
#include "scan/fast_scan.h"
#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

// The desktop program's front end with its GUI thread made explicit: a
// worker's CallOnMainThread hands the task to the test thread and waits until
// it has run there, between two passes over the list, as Qt's blocking queued
// call does. Qt's own event queue is not instrumented, so ThreadSanitizer would
// not see the order it gives; a mutex and a condition variable it does see.
class GuiThreadFrontEnd : public test::ScriptedFrontEnd {
 public:
  void CallOnMainThread(const std::function<void()>& task) override {
    std::unique_lock lock(mutex_);
    pending_ = &task;
    ran_.wait(lock, [&] { return pending_ == nullptr; });
  }

  // With this set a new count waits, like a growth request, until the GUI
  // thread has taken it: the list's next pass shows and draws the newest
  // records whatever the worker does next, so a scan this small cannot end
  // before the list has drawn it.
  bool wait_for_counts = false;
  void ListCountChanged(std::uint32_t count) override {
    ScriptedFrontEnd::ListCountChanged(count);
    if (wait_for_counts) CallOnMainThread([] {});
  }

  // On the GUI thread: runs the task a worker waits on, if any.
  void RunPending() {
    std::lock_guard lock(mutex_);
    if (pending_ == nullptr) return;
    (*pending_)();
    pending_ = nullptr;
    ran_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ran_;
  const std::function<void()>* pending_ = nullptr;
};

// Drives the list the way the GUI thread does while a worker runs: serves the
// worker's calls, shows the new records (the program refreshes on every
// count change) and reads rows with `read`, until the worker is done.
void ServeAndRead(GuiThreadFrontEnd& front_end, ResultListModel& model,
                  const std::atomic<bool>& done, const std::function<void()>& read) {
  while (!done.load()) {
    front_end.RunPending();
    model.Refresh();
    read();
  }
}

// Every cell of the rows from `first` to before `end`, as a view draws them.
void DrawRows(const ResultListModel& model, int first, int end) {
  for (int row = first; row < end; ++row) {
    for (int column = 0; column < kListColumnCount; ++column) {
      const QModelIndex index = model.index(row, column);
      for (const int role : {int(Qt::DisplayRole), int(Qt::BackgroundRole), int(Qt::CheckStateRole),
                             int(Qt::DecorationRole)})
        index.data(role);
    }
  }
}

ListContext Scanning() {
  ListContext context;
  context.scan_running = context.operation_running = true;
  return context;
}

std::string NameOf(int i) { return "file" + std::to_string(i) + ".txt"; }

TEST(ResultListThreads, ScanAddsWhileModelReads) {
  GuiThreadFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  store.BeginScan(ScanLimits{10'000'000, 512, false});
  ResultListModel model(store);
  model.SetContext(Scanning());

  // Past three growth steps (20,000 records at first, then 10,000 more each time).
  constexpr int kRecords = 45'000;
  std::atomic<bool> done{false};
  std::thread scan([&] {
    for (int i = 0; i < kRecords; ++i) {
      const std::string name = NameOf(i);
      FoundFileInput input;
      input.name = name;
      input.path = "\\Docs";
      input.size = i;
      input.start = 100 + static_cast<std::uint64_t>(i);
      input.modified = input.created = input.accessed = FileTimeFromUnixSeconds(1'330'938'247 + i);
      input.condition = static_cast<std::uint8_t>(i % 4);  // most conditions add an extent
      input.active = static_cast<std::uint8_t>(i % 2);
      store.AddFoundFile(input);
    }
    done = true;
  });

  std::uint64_t reads = 0, mismatches = 0;
  const auto read_tail = [&] {
    const int rows = model.rowCount();
    DrawRows(model, std::max(0, rows - 32), rows);
    for (int row = std::max(0, rows - 32); row < rows; ++row) {
      ++reads;
      if (model.index(row, kNameColumn).data().toString().toStdString() != NameOf(row) ||
          model.index(row, kStartSectorColumn).data().toString().toStdString() != std::to_string(100 + row))
        ++mismatches;
    }
    // The user ticks files while the scan runs.
    if (rows > 0) model.setData(model.index(rows - 1, kCheckColumn), Qt::Checked, Qt::CheckStateRole);
  };
  ServeAndRead(front_end, model, done, read_tail);
  scan.join();
  model.Refresh();
  read_tail();

  EXPECT_EQ(model.rowCount(), kRecords);
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GE(store.Capacity(), static_cast<std::uint32_t>(kRecords));
}

TEST(ResultListRewritePhase, HoldsNoRowsAndTakesNoneUntilThePhaseEnds) {
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  store.BeginScan(ScanLimits{10'000'000, 512, false});
  ResultListModel model(store);
  for (int i = 0; i < 3; ++i) {
    const std::string name = NameOf(i);
    FoundFileInput input;
    input.name = name;
    input.start = 100 + static_cast<std::uint64_t>(i);
    store.AddFoundFile(input);
  }
  model.Refresh();
  model.sort(kNameColumn, Qt::DescendingOrder);
  ASSERT_EQ(model.StoreIndex(0), 2u);
  {
    const RecordRewrite rewrite(store);
    EXPECT_EQ(model.rowCount(), 0);
    // A count change queued before the phase began arrives during it.
    model.Refresh();
    EXPECT_EQ(model.rowCount(), 0);
  }
  ASSERT_EQ(model.rowCount(), 3);
  // The rows come back in store order: the sort may no longer hold.
  EXPECT_EQ(model.StoreIndex(0), 0u);
  EXPECT_EQ(model.SortColumn(), -1);
  {
    // A list that is gone is not told.
    ResultListModel gone(store);
  }
  const RecordRewrite rewrite_again(store);
  EXPECT_EQ(model.rowCount(), 0);
}

// The FAT16 fixture with two files of its recycle bin on the same clusters:
// the deleted desktop.ini's entry is pointed into Dc1.txt (three clusters
// from 34) and given 2,000 bytes, so the overlap check marks both. Empty when
// the entries are not where the fixture script puts them.
std::vector<std::uint8_t> Fat16WithOverlap() {
  std::vector<std::uint8_t> image = test::ReadGzFixture("fat16.img.gz");
  const auto entry = [&](const char (&short_name)[12]) -> std::uint8_t* {
    for (std::size_t at = 0; at + 32 <= image.size(); at += 32)
      if (std::memcmp(&image[at], short_name, 11) == 0) return &image[at];
    return nullptr;
  };
  std::uint8_t* const dc1 = entry("DC1     TXT");
  std::uint8_t* const ini = entry("\xE5" "ESKTOP INI");
  if (dc1 == nullptr || ini == nullptr || LeReader(std::span(dc1, 32)).U16(26) != 34) return {};
  PutLe(ini + 26, 35, 2);
  PutLe(ini + 28, 2000, 4);
  return image;
}

// The one place the test builds a Fast scan.
FastScanOutcome RunFastScan(SectorSource& source, ResultStore& store, OperationFlags& flags,
                            FrontEnd& front_end) {
  FastScan scan(source, store, flags, nullptr, front_end, ScanSettings{}, "fat16.img");
  return scan.Run();
}

// The fixture's expected listing, by name: the condition its grading gives.
std::map<std::string, int> ExpectedConditions() {
  std::map<std::string, int> conditions;
  for (const std::string& row : test::ReadListing("fat16.expected.tsv")) {
    // path, name, size, first cluster, active, condition, ...
    std::istringstream line(row);
    std::vector<std::string> fields;
    for (std::string field; std::getline(line, field, '\t');) fields.push_back(field);
    if (fields.size() > 5) conditions[fields[1]] = std::stoi(fields[5]);
  }
  return conditions;
}

TEST(ResultListThreads, FastScanGradesAndMarksOverlapsWhileModelReads) {
  std::unique_ptr<SectorSource> source = test::OpenMemorySource(Fat16WithOverlap());
  ASSERT_NE(source, nullptr);
  GuiThreadFrontEnd front_end;
  front_end.wait_for_counts = true;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  ResultListModel model(store);
  model.SetContext(Scanning());

  std::atomic<bool> done{false};
  FastScanOutcome outcome = FastScanOutcome::Stopped;
  std::thread scan([&] {
    outcome = RunFastScan(*source, store, flags, front_end);
    done = true;
  });
  std::uint64_t passes_with_rows = 0;
  ServeAndRead(front_end, model, done, [&] {
    const int rows = model.rowCount();
    if (rows > 0) ++passes_with_rows;
    DrawRows(model, 0, rows);
    // The user ticks files while the scan runs.
    if (rows > 0) model.setData(model.index(0, kCheckColumn), Qt::Checked, Qt::CheckStateRole);
  });
  scan.join();
  ASSERT_EQ(outcome, FastScanOutcome::Completed);
  EXPECT_GT(passes_with_rows, 0u);

  ListContext finished;
  finished.sectors_per_cluster = 4;
  model.SetContext(finished);
  model.Refresh();
  std::map<std::string, int> conditions = ExpectedConditions();
  // Its first cluster now leads on into Dc1.txt's chain.
  conditions["?esktop.ini"] = kConditionPoor;
  const std::map<std::string, std::string> overlaps = {
      {"Dc1.txt", "1 Overlap - ?esktop.ini is the largest overlapping file"},
      {"?esktop.ini", "1 Overlap - Dc1.txt is the largest overlapping file"}};
  ASSERT_EQ(model.rowCount(), static_cast<int>(conditions.size()));
  for (int row = 0; row < model.rowCount(); ++row) {
    const std::string name = model.index(row, kNameColumn).data().toString().toStdString();
    SCOPED_TRACE(name);
    ASSERT_EQ(conditions.count(name), 1u);
    EXPECT_EQ(+model.RecordAt(row).condition, conditions[name]);
    const auto overlap = overlaps.find(name);
    const bool overlapping = overlap != overlaps.end();
    EXPECT_EQ(model.index(row, kCommentColumn).data().toString().toStdString(),
              overlapping ? overlap->second : "No Overlaps");
    if (overlapping) {
      EXPECT_EQ(model.index(row, kConditionColumn).data().toString().toStdString(), "Overwritten");
    }
    // The check leaves the records in the order they were found.
    EXPECT_EQ(+model.RecordAt(row).index, static_cast<std::uint32_t>(row));
  }
}

}  // namespace
}  // namespace qm
