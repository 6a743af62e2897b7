// The desktop program's main window over a million found files of many
// types in a few thousand folders, on the offscreen platform.
//
// First a scan's worth of records is added by a worker thread through the
// store's AddFoundFile while the window is shown (the store grows through
// the front end's CallOnMainThread, so the GUI thread keeps running its
// event loop): a 1 ms timer on the GUI thread measures the gaps between its
// ticks, and the longest gap, the 99th percentile and the total time are
// printed, with the list refreshes the window made. Goal: no stall over
// 100 ms.
//
// Then, over those records: the filter applied with a name text, with the
// Images group, with a size range, and taken off again, each through the
// window's engine objects under its catalogue lock followed by the window's
// list refresh and one visit of the event loop (best of 3; goal: under 1 s
// each), and choosing File Types and Folder List nodes with ShowNode.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "browser/filter.h"
#include "browser/ui/result_list_model.h"
#include "common/file_time.h"
#include "scan/result_store.h"
#include "shell/ui/choosers.h"
#include "shell/ui/main_window.h"

namespace {

constexpr std::uint32_t kRecords = 1'000'000;

// Realistic found files: names from a small vocabulary with a number, about
// sixty extensions from pictures, documents, audio, video, programs and
// archives (and some names with none), about 3,000 folders at depths 2 to 6,
// sizes from bytes to gigabytes, times over twenty years, every condition,
// mostly deleted files.
class RecordMaker {
 public:
  RecordMaker() : random_(2024) {
    const char* users[] = {"alice", "bob", "carol", "dave", "erin", "Public"};
    const char* tops[] = {"Documents", "Pictures", "Music", "Videos", "Downloads", "Desktop", "AppData\\Local\\Temp"};
    const char* subs[] = {"Projects", "Holiday", "Work", "Old", "Backup", "Scans", "Camera", "Album", "Misc", "Reports"};
    folders_.push_back("\\");
    folders_.push_back("\\Windows\\System32");
    folders_.push_back("\\Program Files\\Common Files");
    for (const char* user : users) {
      for (const char* top : tops) {
        const std::string base = std::string("\\Users\\") + user + "\\" + top;
        folders_.push_back(base);
        for (int i = 0; i < 70; ++i) {
          std::string folder = base + "\\" + subs[i % 10] + " " + std::to_string(2005 + i % 20);
          folders_.push_back(folder);
          if (i % 3 == 0) folders_.push_back(folder + "\\" + subs[(i / 3) % 10] + std::to_string(i));
        }
      }
    }
    const std::size_t count = folders_.size();
    for (std::size_t i = 0; i < count && folders_.size() < 3000; i += 2)
      folders_.push_back(folders_[i] + (folders_[i] == "\\" ? "" : "\\") + "Deeper" + std::to_string(i));
  }

  std::size_t FolderCount() const { return folders_.size(); }

  // Fills `input` for the next record; `name` holds its name text.
  void Next(qm::FoundFileInput& input, std::string& name) {
    static const char* words[] = {"report", "holiday", "invoice", "IMG_", "letter", "budget", "notes", "setup",
                                  "backup", "track", "clip", "scan", "draft", "photo", "readme", "data"};
    static const char* extensions[] = {
        "jpg", "jpg", "jpg", "jpeg", "png", "png", "gif", "bmp", "tif", "ico",             // pictures
        "doc", "docx", "pdf", "pdf", "txt", "txt", "rtf", "xls", "xlsx", "ppt", "odt",    // documents
        "mp3", "mp3", "wav", "wma", "flac", "ogg", "m4a",                                  // audio
        "avi", "mp4", "mkv", "mov", "wmv", "mpg",                                          // video
        "exe", "dll", "sys", "ini", "dat", "tmp", "tmp", "log", "lnk", "db", "bak",        // system
        "zip", "rar", "7z", "gz", "cab", "msi", "iso",                                     // archives
        "htm", "html", "css", "js", "xml", "json", "eml", "pst", "",                      // web, mail, none
    };
    constexpr std::size_t kExtensions = sizeof extensions / sizeof extensions[0];
    name = words[random_() % 16];
    name += std::to_string(random_() % 100'000);
    const char* extension = extensions[random_() % kExtensions];
    if (*extension != '\0') {
      name += '.';
      name += extension;
    }
    const qm::FileTime start_of_2005 = qm::FileTimeFromUnixSeconds(1'104'537'600);
    const std::uint64_t twenty_years = 20ull * 365 * 86400 * qm::kFileTimeTicksPerSecond;
    input = qm::FoundFileInput{};
    input.name = name;
    input.path = folders_[random_() % folders_.size()];
    input.size = static_cast<std::int64_t>(random_() % (1ull << (random_() % 34)));
    input.start = 100 + random_() % 50'000'000;
    input.modified = start_of_2005 + random_() % twenty_years;
    input.created = start_of_2005 + random_() % twenty_years;
    input.accessed = start_of_2005 + random_() % twenty_years;
    input.condition = static_cast<std::uint8_t>(random_() % 4);
    input.active = static_cast<std::uint8_t>(random_() % 4 == 0 ? 1 : 0);
  }

 private:
  std::mt19937_64 random_;
  std::vector<std::string> folders_;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

double Ms(const std::chrono::steady_clock::duration& duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// --- 1. The scan adding a million records, GUI-thread stalls -------------

void TimeScanStalls(qm::Session& session, qm::MainWindow& window) {
  qm::ResultStore& store = session.scan.store;
  store.BeginScan(qm::ScanLimits{1ull << 40, 512, false});

  int list_refreshes = 0, files_found_updates = 0, model_resets = 0, row_inserts = 0;
  QObject counters;
  QObject::connect(&session.front_end, &qm::QtFrontEnd::listCountChanged, &counters, [&] { ++list_refreshes; });
  QObject::connect(&session.front_end, &qm::QtFrontEnd::filesFoundChanged, &counters,
                   [&] { ++files_found_updates; });
  QObject::connect(&window.Model(), &QAbstractItemModel::modelReset, &counters, [&] { ++model_resets; });
  QObject::connect(&window.Model(), &QAbstractItemModel::rowsInserted, &counters, [&] { ++row_inserts; });

  PaintCounter list_paints;
  window.List().viewport()->installEventFilter(&list_paints);

  std::atomic<bool> done{false};
  std::vector<double> gaps;
  gaps.reserve(200'000);
  QEventLoop loop;
  QElapsedTimer clock;
  qint64 last = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
    const qint64 now = clock.nsecsElapsed();
    gaps.push_back(static_cast<double>(now - last) / 1e6);
    last = now;
    if (done.load()) loop.quit();
  });

  const auto begin = std::chrono::steady_clock::now();
  clock.start();
  ticker.start();
  std::thread worker([&] {
    RecordMaker maker;
    qm::FoundFileInput input;
    std::string name;
    for (std::uint32_t i = 0; i < kRecords; ++i) {
      maker.Next(input, name);
      store.AddFoundFile(input);
    }
    done.store(true);
  });
  loop.exec();
  const auto added = std::chrono::steady_clock::now();
  ticker.stop();
  worker.join();
  QApplication::processEvents();  // the last coalesced notices
  const auto settled = std::chrono::steady_clock::now();
  window.List().viewport()->removeEventFilter(&list_paints);

  std::vector<double> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  const auto percentile = [&](double p) {
    if (sorted.empty()) return 0.0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
  };
  int over_16 = 0, over_100 = 0;
  for (double gap : gaps) {
    over_16 += gap > 16 ? 1 : 0;
    over_100 += gap > 100 ? 1 : 0;
  }
  std::printf("Scan adding %u records on a worker, window shown (GUI-thread timer gaps, 1 ms timer):\n", kRecords);
  std::printf("  records kept            %u (capacity %u)\n", store.Count(), store.Capacity());
  std::printf("  total time              %.0f ms (worker end seen), %.0f ms (last notices handled)\n",
              Ms(added - begin), Ms(settled - begin));
  std::printf("  timer ticks             %zu\n", gaps.size());
  std::printf("  longest gap             %.1f ms   (goal: under 100 ms)\n", sorted.empty() ? 0.0 : sorted.back());
  std::printf("  99th percentile gap     %.2f ms\n", percentile(0.99));
  std::printf("  99.9th percentile gap   %.2f ms\n", percentile(0.999));
  std::printf("  median gap              %.2f ms\n", percentile(0.5));
  std::printf("  gaps over 16 ms         %d, over 100 ms %d\n", over_16, over_100);
  std::printf("  list refreshes          %d (listCountChanged notices handled; model resets %d, row inserts %d)\n",
              list_refreshes, model_resets, row_inserts);
  std::printf("  Files Found updates     %d\n", files_found_updates);
  std::printf("  list repaints           %d\n", list_paints.paints);
  std::printf("  list rows after         %d\n\n", window.Model().rowCount());
  std::fflush(stdout);
}

// --- 2. Filters through the window ---------------------------------------

struct Timing {
  double engine_ms;  // ApplyFilter / TurnFilterOff under the lock
  double window_ms;  // the window's list refresh and one event-loop visit
  double Total() const { return engine_ms + window_ms; }
};

// As the Filter button does after its dialog: the engine pass under the
// window's lock, then the views follow.
Timing ChangeFilter(qm::Session& session, qm::MainWindow& window, qm::FilterSettings& settings, bool on) {
  const auto begin = std::chrono::steady_clock::now();
  {
    std::lock_guard hold(window.Results().CataloguesLock());
    if (on) {
      qm::ApplyFilter(settings, session.scan.store, session.scan.catalogues);
    } else {
      qm::TurnFilterOff(settings, session.scan.store, session.scan.catalogues);
    }
  }
  const auto engine = std::chrono::steady_clock::now();
  window.Model().SetFiltersEnabled(settings.enabled);
  window.Results().RefreshListScope();
  QApplication::processEvents();
  const auto shown = std::chrono::steady_clock::now();
  return Timing{Ms(engine - begin), Ms(shown - engine)};
}

void TimeFilters(qm::Session& session, qm::MainWindow& window) {
  struct Case {
    const char* label;
    std::function<void(qm::FilterSettings&)> set;
  };
  const Case cases[] = {
      {"name text \"invoice\"", [](qm::FilterSettings& s) { s.name_text = "invoice"; }},
      {"Images group",
       [](qm::FilterSettings& s) {
         for (std::string_view extension : qm::FilterGroupExtensions(qm::kFilterImages))
           s.extensions.emplace_back(extension);
         s.group_toggles = qm::kFilterImages;
       }},
      {"size 100 KB..10 MB",
       [](qm::FilterSettings& s) {
         s.min_size_kb = 100;
         s.max_size_kb = 10 * 1024;
       }},
  };
  std::printf("Filter over %u records through the window (best of 3; goal: each under 1 s):\n",
              session.scan.store.Count());
  Timing best_off{1e18, 0};
  int off_rows = 0;
  for (const Case& c : cases) {
    Timing best{1e18, 0};
    std::uint32_t passing = 0;
    int rows = 0;
    for (int round = 0; round < 3; ++round) {
      qm::FilterSettings settings;
      c.set(settings);
      const Timing on = ChangeFilter(session, window, settings, true);
      if (on.Total() < best.Total()) best = on;
      passing = settings.passing_count;
      rows = window.Model().rowCount();
      const Timing off = ChangeFilter(session, window, settings, false);
      if (off.Total() < best_off.Total()) best_off = off;
      off_rows = window.Model().rowCount();
    }
    std::printf("  ApplyFilter, %-22s %7.1f ms  (engine %.1f + window %.1f; %u passing, %d rows)\n", c.label,
                best.Total(), best.engine_ms, best.window_ms, passing, rows);
  }
  std::printf("  TurnFilterOff                        %7.1f ms  (engine %.1f + window %.1f; %d rows; best of 9)\n\n",
              best_off.Total(), best_off.engine_ms, best_off.window_ms, off_rows);
  std::fflush(stdout);
}

// --- 3. Choosing tree nodes through the window ---------------------------

void TimeNodes(qm::Session& session, qm::MainWindow& window) {
  qm::ResultStore& store = session.scan.store;
  std::uint32_t jpg_type = qm::kNoNode, folder = qm::kNoNode;
  std::uint32_t types_root, folders_root;
  {
    std::lock_guard hold(window.Results().CataloguesLock());
    types_root = session.scan.catalogues.TypesRoot();
    folders_root = session.scan.catalogues.FoldersRoot();
    for (std::uint32_t i = 0; i < store.Count() && (jpg_type == qm::kNoNode || folder == qm::kNoNode); ++i) {
      const std::string_view name = store.Text(store.Record(i).name);
      if (jpg_type == qm::kNoNode && name.ends_with(".jpg")) jpg_type = store.Record(i).type_node;
      if (folder == qm::kNoNode && std::string_view(store.PathText(store.Record(i))).starts_with("\\Users"))
        folder = store.Record(i).folder_node;
    }
  }
  struct Case {
    const char* label;
    qm::CatalogueKind tree;
    std::uint32_t node;
  };
  const Case cases[] = {
      {"File Types: JPEG node", qm::CatalogueKind::Types, jpg_type},
      {"File Types: All Files", qm::CatalogueKind::Types, types_root},
      {"Folder List: one folder", qm::CatalogueKind::Folders, folder},
      {"Folder List: root", qm::CatalogueKind::Folders, folders_root},
  };
  std::printf("ShowNode through the window over %u records (best of 3, from another node each time):\n",
              store.Count());
  for (const Case& c : cases) {
    double best = 1e18;
    for (int round = 0; round < 3; ++round) {
      // From a different scope, so that the choice is a real switch.
      if (c.tree == qm::CatalogueKind::Types) {
        window.ShowNode(qm::CatalogueKind::Folders, folders_root);
      } else {
        window.ShowNode(qm::CatalogueKind::Types, types_root);
      }
      QApplication::processEvents();
      const auto begin = std::chrono::steady_clock::now();
      window.ShowNode(c.tree, c.node);
      QApplication::processEvents();
      best = std::min(best, Ms(std::chrono::steady_clock::now() - begin));
    }
    std::printf("  %-26s %7.1f ms  (%d rows)\n", c.label, best, window.Model().rowCount());
  }
  window.ShowNode(qm::CatalogueKind::Types, types_root);
  std::printf("\n");
  std::fflush(stdout);
}

// Tips would stop the timings with a window to close.
class NoTips : public qm::DialogChoosers {
 public:
  bool OpenTip(qm::TipTable&, const qm::TipOffer&, QWidget*) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir state, config;
  qm::Session session(state.path().toStdString(), config.path().toStdString());
  session.front_end.answer_questions = [](const qm::Question&) { return qm::Answer{qm::Reply::Yes, {}}; };
  session.front_end.see_messages = [](const qm::Message&) {};
  NoTips choosers;
  qm::MainWindow window(session, &choosers);
  window.resize(1200, 800);
  window.show();
  QApplication::processEvents();

  {
    RecordMaker maker;
    std::printf("Records: %u, folders in the maker: %zu, about 60 extensions\n\n", kRecords, maker.FolderCount());
  }
  TimeScanStalls(session, window);
  TimeFilters(session, window);
  TimeNodes(session, window);
  return 0;
}
