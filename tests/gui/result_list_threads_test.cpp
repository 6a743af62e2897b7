// The result list reads the store on the GUI thread while the scan worker
// adds records. Run under ThreadSanitizer: the reads must be free of data
// races by design.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "browser/ui/result_list_model.h"
#include "common/file_time.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

// The desktop program's growth protocol with its GUI thread made explicit:
// the store grows only inside CallOnMainThread, which here runs the task
// under the lock the test thread holds while it refreshes and reads the
// model, just as a queued call runs between two of the GUI thread's events.
class LockedMainThread : public test::ScriptedFrontEnd {
 public:
  explicit LockedMainThread(std::mutex& gui) : gui_(gui) {}
  void CallOnMainThread(const std::function<void()>& task) override {
    std::lock_guard lock(gui_);
    task();
  }

 private:
  std::mutex& gui_;
};

std::string NameOf(int i) { return "file" + std::to_string(i) + ".txt"; }

TEST(ResultListThreads, ScanAddsWhileModelReads) {
  std::mutex gui;
  LockedMainThread front_end(gui);
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  store.BeginScan(ScanLimits{10'000'000, 512, false});
  ResultListModel model(store);
  ListContext scanning;
  scanning.scan_running = scanning.operation_running = true;
  model.SetContext(scanning);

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
    std::lock_guard lock(gui);
    model.Refresh();
    const int rows = model.rowCount();
    for (int row = std::max(0, rows - 32); row < rows; ++row) {
      ++reads;
      for (int column = 0; column < kListColumnCount; ++column) {
        const QModelIndex index = model.index(row, column);
        for (const int role : {int(Qt::DisplayRole), int(Qt::BackgroundRole), int(Qt::CheckStateRole)})
          index.data(role);
      }
      if (model.index(row, kNameColumn).data().toString().toStdString() != NameOf(row) ||
          model.index(row, kStartSectorColumn).data().toString().toStdString() != std::to_string(100 + row))
        ++mismatches;
    }
    // The user ticks files while the scan runs.
    if (rows > 0) model.setData(model.index(rows - 1, kCheckColumn), Qt::Checked, Qt::CheckStateRole);
  };
  while (!done.load()) read_tail();
  scan.join();
  read_tail();

  EXPECT_EQ(model.rowCount(), kRecords);
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GE(store.Capacity(), static_cast<std::uint32_t>(kRecords));
}

}  // namespace
}  // namespace qm
