// The thumbnail layout over 100,000 found files: a window-sized view is
// scrolled from top to bottom a line of cells at a time and back by pages,
// each step scrolled and painted at once; the figures are the longest and
// the mean step. Names are pictures (.jpg) with no source behind them, so
// every cell in view costs its texts, its check picture and "Loading...".
#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "browser/ui/result_list_model.h"
#include "browser/ui/thumbnail_view.h"
#include "common/silent_front_end.h"
#include "scan/result_store.h"

namespace {

constexpr std::uint32_t kRecords = 100'000;

void Fill(qm::ResultStore& store) {
  store.BeginScan(qm::ScanLimits{1ull << 40, 512, false});
  std::string name;
  for (std::uint32_t i = 0; i < kRecords; ++i) {
    name = (i % 5 == 0 ? "document" : "holiday picture number ") + std::to_string(i) +
           (i % 5 == 0 ? ".txt" : ".jpg");
    qm::FoundFileInput input;
    input.name = name;
    input.path = "\\Users\\someone\\Pictures";
    input.size = 100'000 + i;
    input.start = 100 + i;
    input.condition = qm::kConditionExcellent;
    store.AddFoundFile(input);
  }
  for (std::uint32_t i = 0; i < store.Count(); i += 7) store.MutableRecord(i).checked = 1;
}

struct Figures {
  double longest_ms = 0;
  double mean_ms = 0;
  int steps = 0;
};

template <typename Step>
Figures Time(qm::ThumbnailView& view, int steps, Step step) {
  Figures figures;
  double total = 0;
  for (int i = 0; i < steps; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    step(i);
    view.viewport()->repaint();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    figures.longest_ms = std::max(figures.longest_ms, ms);
    total += ms;
  }
  figures.steps = steps;
  figures.mean_ms = steps > 0 ? total / steps : 0;
  return figures;
}

void Print(const char* what, const Figures& figures) {
  std::printf("%-32s steps %6d  longest %7.3f ms  mean %7.3f ms\n", what, figures.steps, figures.longest_ms,
              figures.mean_ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  qm::SilentFrontEnd front_end;
  qm::OperationFlags flags;
  qm::ResultStore store(front_end, flags, nullptr);
  Fill(store);
  qm::ResultListModel model(store);
  model.Refresh();
  qm::ThumbnailView view(model);
  // A source that cannot be read: requests are made and answered quickly.
  view.SetDataSource([] { return qm::FileDataSource{}; });
  view.resize(1280, 800);
  view.show();
  QApplication::processEvents();
  QScrollBar& bar = *view.verticalScrollBar();
  std::printf("%u files, %d cells to a line, %d lines, scroll range %d px\n", kRecords, view.CellsPerRow(),
              (model.rowCount() + view.CellsPerRow() - 1) / view.CellsPerRow(), bar.maximum());

  const int line = qm::ThumbnailView::kCellSize + qm::ThumbnailView::kRowGap;
  const int down_steps = bar.maximum() / line + 1;
  Print("line by line, top to bottom", Time(view, down_steps, [&](int) {
          bar.setValue(bar.value() + line);
          QApplication::processEvents();
        }));
  const int page_steps = bar.maximum() / bar.pageStep() + 1;
  Print("page by page, bottom to top", Time(view, page_steps, [&](int) {
          bar.setValue(bar.value() - bar.pageStep());
          QApplication::processEvents();
        }));
  Print("jumps across the whole list", Time(view, 500, [&](int i) {
          bar.setValue(static_cast<int>((static_cast<long long>(i) * 7919 % 500) * bar.maximum() / 500));
          QApplication::processEvents();
        }));
  return 0;
}
