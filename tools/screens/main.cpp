// quillmend-screens OUTDIR IMAGE [--scale N]: pictures of the desktop
// program at work. The real main window runs on Qt's offscreen platform with
// a state and configuration folder of its own, opens IMAGE with Open Image,
// runs a Fast scan and is driven as a user would drive it: a type chosen, a
// folder opened, the thumbnails, the list's right-click menu, the preview of
// each kind of file the image holds, the cluster map and the filter. The
// Drive Image windows are shown with a made-up USB stick and system disk
// (an empty sparse file stands in for the stick), and a compressed image of
// IMAGE is expanded before a scan; the user guide opens from the Help menu.
// Each view is saved as a PNG named after what it shows.
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "browser/filter.h"
#include "browser/list_texts.h"
#include "browser/ui/catalogue_tree_model.h"
#include "browser/ui/filter_dialog.h"
#include "browser/ui/result_list_model.h"
#include "browser/ui/thumbnail_view.h"
#include "common/text.h"
#include "common/ui/user_guide_window.h"
#include "preview/ui/media_view.h"
#include "preview/ui/preview_pane.h"
#include "shell/ui/file_scan_options_dialog.h"
#include "shell/ui/main_window.h"
#include "shell/ui/manual_override_dialog.h"
#include "shell/ui/recovery_settings_dialog.h"
#include "tools/screens/screens.h"

namespace {

constexpr int kWidth = 1360;
constexpr int kHeight = 760;

int Fail(const QString& text) {
  std::fprintf(stderr, "quillmend-screens: %s\n", qPrintable(text));
  return 1;
}

// The number at the end of a tree label such as "JPEG Image (12)" or, with a
// filter on, "JPEG Image (3/12)": the files shown.
int CountOf(const QString& label) {
  static const QRegularExpression count(QStringLiteral("\\((\\d+)(?:/\\d+)?\\)\\s*$"));
  const QRegularExpressionMatch match = count.match(label);
  return match.hasMatch() ? match.captured(1).toInt() : 0;
}

void ClickItem(QTreeView& tree, const QModelIndex& index) {
  // Items opened just now are laid out lazily: lay them out before aiming.
  tree.doItemsLayout();
  tree.scrollTo(index);
  QApplication::processEvents();
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(index).center());
}

void ClickTab(qm::MainWindow& window, int tab) {
  QTabBar& tabs = window.ViewTabs();
  QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(tab).center());
}

// Ticks the first `count` rows of the list through their check boxes.
void TickRows(qm::MainWindow& window, int count) {
  QTableView& list = window.List();
  for (int row = 0; row < std::min(count, window.Model().rowCount()); ++row) {
    const QRect cell = list.visualRect(window.Model().index(row, qm::kCheckColumn));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, cell.center().y()));
  }
  if (window.Model().rowCount() > 0) list.selectRow(0);
}

// The File Types node (below All Files) holding the most files.
QModelIndex LargestType(QTreeView& tree) {
  QAbstractItemModel* model = tree.model();
  if (model == nullptr || model->rowCount() == 0) return {};
  const QModelIndex all = model->index(0, 0);
  QModelIndex best;
  int most = -1;
  for (int row = 0; row < model->rowCount(all); ++row) {
    const QModelIndex index = model->index(row, 0, all);
    const int count = CountOf(index.data().toString());
    if (count > most) {
      most = count;
      best = index;
    }
  }
  return best.isValid() ? best : all;
}

// Every folder below the roots, depth first.
void CollectFolders(QAbstractItemModel& model, const QModelIndex& parent, int depth, QModelIndexList& found) {
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex index = model.index(row, 0, parent);
    if (depth > 0) found << index;
    CollectFolders(model, index, depth + 1, found);
  }
}
// A screen big enough for the window at any scale, so that popups are not
// pushed back inside an 800x600 default.
QString OffscreenConfig(const QString& folder, double scale) {
  const QString path = QDir(folder).filePath(QStringLiteral("offscreen.json"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  const int width = static_cast<int>(1600 * scale), height = static_cast<int>(1000 * scale);
  file.write(QStringLiteral("{\"screens\":[{\"name\":\"screen\",\"x\":0,\"y\":0,\"width\":%1,\"height\":%2,"
                            "\"logicalDpi\":96,\"dpr\":1}]}\n")
                 .arg(width)
                 .arg(height)
                 .toUtf8());
  return path;
}
// Focuses the first listed file whose name ends with one of `extensions`
// and waits for its preview; false when the list holds none.
bool PreviewFile(qm::MainWindow& w, const QStringList& extensions) {
  QTableView& list = w.List();
  for (int row = 0; row < w.Model().rowCount(); ++row) {
    const QModelIndex cell = w.Model().index(row, qm::kNameColumn);
    const QString name = cell.data().toString();
    if (std::none_of(extensions.begin(), extensions.end(),
                     [&](const QString& each) { return name.endsWith(each, Qt::CaseInsensitive); }))
      continue;
    list.scrollTo(cell, QAbstractItemView::PositionAtCenter);
    list.setCurrentIndex(cell);
    const qint64 file = w.Model().StoreIndex(row);
    const qm::PreviewPane& pane = w.Preview();
    if (!QTest::qWaitFor([&] { return !pane.State().busy && pane.State().focused_file == file; }, 20000))
      std::fprintf(stderr, "quillmend-screens: the preview of %s was not built\n", qPrintable(name));
    Settle();
    return true;
  }
  return false;
}

// Presses `opener` and does `work` in the modal dialog of type Dialog that
// it opens; false when none opened. A dialog still up after 15 s is closed.
template <typename Dialog>
bool InModalDialog(QAbstractButton& opener, const std::function<void(Dialog&)>& work) {
  bool seen = false;
  QTimer::singleShot(300, [&] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    seen = true;
    work(*dialog);
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  watchdog.start(15000);
  QTest::mouseClick(&opener, Qt::LeftButton);
  watchdog.stop();
  return seen;
}

void ClickPreviewTab(qm::MainWindow& w, qm::PreviewTab tab) {
  QTabBar& tabs = w.Preview().Tabs();
  QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(static_cast<int>(tab)).center());
  Settle();
}
// The user guide from the Help menu, on its page about the scan types.
bool GuideShot(Shooter& shots, qm::MainWindow& w) {
  QAction* user_guide = nullptr;
  for (QPushButton* button : w.findChildren<QPushButton*>()) {
    if (button->text() != QStringLiteral("Help") || button->menu() == nullptr) continue;
    for (QAction* action : button->menu()->actions())
      if (action->text() == QStringLiteral("User Guide")) user_guide = action;
  }
  if (user_guide != nullptr) user_guide->trigger();
  Settle();
  qm::UserGuideWindow* guide = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<qm::UserGuideWindow*>(window)) guide = found;
  if (guide == nullptr) {
    std::fprintf(stderr, "quillmend-screens: the Help menu did not open the user guide\n");
    return false;
  }
  QListWidget& pages = guide->PageList();
  const QList<QListWidgetItem*> scan_types = pages.findItems(QStringLiteral("The scan types"), Qt::MatchExactly);
  if (!scan_types.isEmpty())
    QTest::mouseClick(pages.viewport(), Qt::LeftButton, {}, pages.visualItemRect(scan_types.front()).center());
  const bool shown = guide->Browser().source().fileName() == QStringLiteral("scan-types.html");
  if (!shown) std::fprintf(stderr, "quillmend-screens: the user guide did not show the scan types\n");
  shots.Window(*guide, QStringLiteral("user-guide.png"));
  guide->close();
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  QString outdir, image;
  double scale = 1;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == QStringLiteral("--scale") && i + 1 < argc) {
      scale = QString::fromLocal8Bit(argv[++i]).toDouble();
    } else if (arg.startsWith(QStringLiteral("--scale="))) {
      scale = arg.mid(8).toDouble();
    } else if (outdir.isEmpty()) {
      outdir = arg;
    } else if (image.isEmpty()) {
      image = arg;
    } else {
      outdir.clear();
      break;
    }
  }
  if (outdir.isEmpty() || image.isEmpty() || scale <= 0) {
    std::fprintf(stderr, "usage: quillmend-screens OUTDIR IMAGE [--scale N]\n");
    return 2;
  }

  // Everything the program keeps goes into a folder of its own, gone at the end.
  QTemporaryDir home;
  if (!home.isValid()) return Fail(QStringLiteral("cannot make a temporary folder"));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    const QString config = OffscreenConfig(home.path(), scale);
    qputenv("QT_QPA_PLATFORM",
            config.isEmpty() ? QByteArray("offscreen") : ("offscreen:configfile=" + config).toLocal8Bit());
  }
  if (scale != 1) qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));

  QApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("Quillmend"));
  QFile style(QStringLiteral(":/quillmend/style.qss"));
  if (style.open(QIODevice::ReadOnly)) application.setStyleSheet(QString::fromUtf8(style.readAll()));

  if (!QFileInfo(image).isFile()) return Fail(QStringLiteral("%1: no such image file").arg(image));
  if (!QDir().mkpath(outdir)) return Fail(QStringLiteral("cannot make %1").arg(outdir));
  const QString state = QDir(home.path()).filePath(QStringLiteral("state"));
  const QString config = QDir(home.path()).filePath(QStringLiteral("config"));
  QDir().mkpath(state);
  QDir().mkpath(config);

  qm::Session session(state.toStdString(), config.toStdString());
  QStringList errors;
  // "Scan now?" (but not of an image just opened or expanded) and "Decompress
  // this image now?" are answered Yes; anything else gets the answer that
  // changes nothing.
  session.front_end.answer_questions = [](const qm::Question& question) {
    const QString text = QString::fromStdString(question.text);
    const bool yes = (question.caption != "Drive image opened" && text.contains(QStringLiteral("scan now"))) ||
                     text.contains(QStringLiteral("decompress this image now"));
    return qm::Answer{yes ? qm::Reply::Yes : qm::SafeReply(question.buttons), {}};
  };
  session.front_end.see_messages = [&errors](const qm::Message& message) {
    if (message.icon == qm::Icon::Error || message.icon == qm::Icon::Warning)
      errors << QString::fromStdString(message.text).simplified();
  };

  ScreenChoosers choosers;
  const QString absolute = QFileInfo(image).absoluteFilePath();
  choosers.image = absolute;
  auto window = std::make_unique<qm::MainWindow>(session, &choosers);
  window->move(0, 0);
  window->resize(kWidth, kHeight);
  window->show();
  window->activateWindow();
  Settle(300);

  Shooter shots(outdir);
  // Open Image; the Scan button's File Scan Options and its manual override
  // settings, both left with Cancel; then a Fast scan.
  window->OpenImageButton().click();
  bool override_seen = false;
  const bool options_seen = InModalDialog<qm::FileScanOptionsDialog>(
      window->ScanButton(), [&](qm::FileScanOptionsDialog& options) {
        Settle();
        shots.Save(options.grab(), QStringLiteral("scan-options.png"));
        override_seen = InModalDialog<qm::ManualOverrideDialog>(
            options.SettingsButton(), [&](qm::ManualOverrideDialog& dialog) {
              Settle();
              shots.Save(dialog.grab(), QStringLiteral("override.png"));
              dialog.CancelButton().click();
            });
        options.CancelButton().click();
      });
  if (!options_seen || !override_seen)
    std::fprintf(stderr, "quillmend-screens: File Scan Options or the manual override did not open\n");
  choosers.scan_type = qm::ScanType::Fast;
  QSignalSpy ended(window.get(), &qm::MainWindow::operationEnded);
  window->ScanButton().click();
  if (ended.isEmpty() && !ended.wait(300000))
    return Fail(QStringLiteral("%1: the scan did not end%2").arg(image, errors.isEmpty() ? QString() : ": " + errors.join("; ")));
  Settle(300);
  if (window->Model().rowCount() == 0)
    return Fail(QStringLiteral("%1: the scan found nothing%2")
                    .arg(image, errors.isEmpty() ? QString() : ": " + errors.join("; ")));

  qm::MainWindow& w = *window;
  w.List().selectRow(0);
  shots.Window(w, QStringLiteral("main-scanned.png"));

  // File Types: the largest type, a few of its files ticked.
  QTreeView& types = w.TypeTree();
  const QPersistentModelIndex type = LargestType(types);
  if (type.isValid()) ClickItem(types, type);
  Settle();
  TickRows(w, 3);
  shots.Window(w, QStringLiteral("types-tree.png"));

  // Folder List: a folder opened and chosen.
  ClickTab(w, qm::MainWindow::kFolderTab);
  Settle();
  QTreeView& folders = w.FolderTree();
  if (QAbstractItemModel* model = folders.model()) {
    // The folder that lists the most files, opened with the folders above it.
    QModelIndexList candidates;
    CollectFolders(*model, {}, 0, candidates);
    QPersistentModelIndex best;
    int most = -1;
    for (const QModelIndex& folder : candidates) {
      w.ShowNode(qm::CatalogueKind::Folders, qm::CatalogueTreeModel::NodeOf(folder));
      Settle(60);
      const int rows = w.Model().rowCount() * 2 + (model->rowCount(folder) > 0 ? 1 : 0);
      if (rows > most) {
        most = rows;
        best = folder;
      }
    }
    folders.collapseAll();
    if (model->rowCount() > 0) folders.expand(model->index(0, 0));
    if (!best.isValid() && model->rowCount() > 0) best = model->index(0, 0);
    if (best.isValid()) {
      for (QModelIndex up = best.parent(); up.isValid(); up = up.parent()) folders.expand(up);
      folders.expand(best);
      Settle();
      ClickItem(folders, best);
      Settle();
      // The highlight and the list on the chosen folder, wherever the click landed.
      folders.setCurrentIndex(best);
      w.ShowNode(qm::CatalogueKind::Folders, qm::CatalogueTreeModel::NodeOf(best));
    }
  }
  shots.Window(w, QStringLiteral("folders-tree.png"));

  // Thumb: the visible cells' pictures decoded (or given up on).
  // Every file, from the File Types tree's All Files.
  ClickTab(w, qm::MainWindow::kListTab);
  Settle();
  if (types.model() != nullptr && types.model()->rowCount() > 0) ClickItem(types, types.model()->index(0, 0));
  Settle();
  ClickTab(w, qm::MainWindow::kThumbTab);
  qm::ThumbnailView& thumbnails = w.Thumbnails();
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    Settle(100);
    bool loading = false;
    for (int row = 0; row < w.Model().rowCount(); ++row) {
      if (!thumbnails.CellRect(row).intersects(thumbnails.viewport()->rect())) continue;
      if (thumbnails.PictureOf(row) == qm::ThumbnailView::CellPicture::Loading) loading = true;
    }
    if (!loading) break;
    if (waited.elapsed() > 20000) {
      std::fprintf(stderr, "quillmend-screens: thumbnails still loading after 20 s\n");
      break;
    }
  }
  shots.Window(w, QStringLiteral("thumbnails.png"));

  // The list's right-click menu on its second row (the first when alone),
  // over the largest type again.
  ClickTab(w, qm::MainWindow::kListTab);
  Settle();
  if (type.isValid()) ClickItem(types, type);
  Settle();
  {
    QTableView& list = w.List();
    const int row = std::min(1, w.Model().rowCount() - 1);
    list.selectRow(row);
    const QPoint at = list.visualRect(w.Model().index(row, qm::kNameColumn)).center();
    QWidget* viewport = list.viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    Settle();
    QWidget* popup = QApplication::activePopupWidget();
    if (popup == nullptr) std::fprintf(stderr, "quillmend-screens: the list's menu did not open\n");
    shots.Save(WindowWithPopup(w, popup), QStringLiteral("context-menu.png"));
    if (popup != nullptr) popup->close();
    Settle();
  }

  // The preview of each kind of file the image holds, over every file.
  if (types.model() != nullptr && types.model()->rowCount() > 0) ClickItem(types, types.model()->index(0, 0));
  Settle();
  struct PreviewShot {
    QStringList extensions;
    const char* file;
    std::optional<qm::PreviewTab> tab;
    bool media = false;  // waits for the first frame, or for sound to be known as such
  };
  const PreviewShot previews[] = {
      {{".jpg", ".jpeg"}, "preview-picture.png", {}},
      {{".pdf"}, "preview-text.png", {}},
      {{".xls", ".csv"}, "preview-grid.png", {}},
      {{".zip", ".cab"}, "preview-archive.png", {}},
      {{".bin", ".dat", ".exe", ".dll", ".sys"}, "preview-hex.png", qm::PreviewTab::Hex},
      {{".avi", ".mp4", ".mov", ".mpg", ".wmv"}, "preview-video.png", {}, true},
      {{".wav", ".mp3", ".m4a", ".wma"}, "preview-audio.png", {}, true},
      {{".jpg", ".png", ".txt", ""}, "map.png", qm::PreviewTab::Map},
  };
  for (const PreviewShot& shot : previews) {
    if (!PreviewFile(w, shot.extensions)) {
      std::fprintf(stderr, "quillmend-screens: no %s file for %s\n", qPrintable(shot.extensions.join('/')), shot.file);
      continue;
    }
    if (shot.tab) ClickPreviewTab(w, *shot.tab);
    if (shot.media) {
      const qm::MediaView& view = w.Preview().Media();
      if (!QTest::qWaitFor([&] { return view.AudioOnly() || !view.Frame().isNull(); }, 10000))
        std::fprintf(stderr, "quillmend-screens: %s did not play\n", shot.file);
      QTest::qWait(1000);  // into the clip, with the time shown
    }
    shots.Window(w, QString::fromLatin1(shot.file));
  }
  ClickPreviewTab(w, qm::PreviewTab::Image);

  // The filter dialog, pictured while it is up, applied with the Images
  // group, or the Docs group when the scan found no pictures: the filtered
  // picture should show files.
  qm::FilterGroup group = qm::kFilterDocs;
  {
    const qm::ResultStore& store = session.scan.store;
    const auto images = qm::FilterGroupExtensions(qm::kFilterImages);
    for (std::uint32_t i = 0; i < store.Count() && group == qm::kFilterDocs; ++i) {
      const std::string extension = qm::FoldText(store.Text(store.Record(i).extension));
      if (std::find(images.begin(), images.end(), extension) != images.end()) group = qm::kFilterImages;
    }
  }
  // The recovery settings with the deleted files of moderate condition
  // chosen, left with Cancel.
  const bool settings_seen = InModalDialog<qm::RecoverySettingsDialog>(
      w.RecoverySettingsButton(), [&](qm::RecoverySettingsDialog& dialog) {
        dialog.DeletedBox().click();
        dialog.ConditionBox(1).click();
        Settle();
        shots.Save(dialog.grab(), QStringLiteral("recovery-settings.png"));
        dialog.CancelButton().click();
      });
  if (!settings_seen) std::fprintf(stderr, "quillmend-screens: the recovery settings did not open\n");
  Settle(300);

  const bool dialog_seen = InModalDialog<qm::FilterDialog>(w.FilterButton(), [&](qm::FilterDialog& dialog) {
    dialog.GroupButton(group).click();
    Settle();
    shots.Save(dialog.grab(), QStringLiteral("filter-dialog.png"));
    dialog.ApplyButton().click();
  });
  if (!dialog_seen) std::fprintf(stderr, "quillmend-screens: the filter dialog did not open\n");
  Settle(300);
  if (types.model() != nullptr && types.model()->rowCount() > 0) ClickItem(types, types.model()->index(0, 0));
  shots.Window(w, QStringLiteral("filtered.png"));

  const bool imaging_seen = ImagingShots(shots, w, session, home.path(), absolute);
  const bool expansion_seen = ExpansionShot(shots, w, session, choosers, home.path(), absolute);
  const bool wizard_seen = WizardShots(shots, w, session, home.path(), absolute);
  const bool guide_seen = GuideShot(shots, w);

  const bool ok = shots.ok() && dialog_seen && settings_seen && options_seen && override_seen && imaging_seen &&
                  expansion_seen && wizard_seen && guide_seen;
  window.reset();
  return ok ? 0 : 1;
}
