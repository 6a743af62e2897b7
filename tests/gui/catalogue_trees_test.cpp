// The File Types and Folder List trees beside the result list, the tabs
// that switch them, and the selection commands of the boxes, keys and
// right-click menus, driven through the main window on the scanned fat16
// fixture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "browser/list_texts.h"
#include "browser/result_sort.h"
#include "browser/selection.h"
#include "browser/ui/catalogue_tree_model.h"
#include "browser/ui/filter_dialog.h"
#include "common/text.h"
#include "browser/ui/result_list_model.h"
#include "browser/ui/thumbnail_view.h"
#include "shell/ui/main_window.h"
#include "support/box_answerer.h"
#include "support/fixtures.h"
#include "support/menus.h"
#include "support/quiet_window.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using Enabled = std::map<std::string, bool>;

// Fixture for driving the main window with mouse and key events. A test scans an image, clicks
// nodes, boxes, tabs or menu items, then compares the widgets with the session's store. The store
// holds each file's checked mark, so the list, both trees and the status text can be checked
// against one another.
class CatalogueTreesTest : public ::testing::Test {
 protected:
  // image_ is still empty when the window is built. Tests assign it later, before they press the
  // open button, so the window's chooser has to read the member at that moment.
  CatalogueTreesTest() : session_(state_.path(), config_.path()), window_(test::QuietWindow(session_, choosers_, image_)) {}

  MainWindow& Window() { return *window_; }
  ResultListModel& Model() { return window_->Model(); }

  // Has to return void, because ASSERT_TRUE leaves through a bare return. The list holds the
  // image's 16 files once it is done.
  void ScanFat16() {
    // The path must be in image_ before the open button is pressed, since that press picks the
    // image up.
    image_ = files_.WriteFile("fat16.img", test::ReadGzFixture("fat16.img.gz"));
    test::PressButton(Window().OpenImageButton());
    // The spy is connected before the scan starts; connected afterwards, it could miss the signal
    // and wait out the whole timeout.
    QSignalSpy ended(&Window(), &MainWindow::operationEnded);
    test::PressButton(Window().ScanButton());
    ASSERT_TRUE(ended.wait(20000));
    // wait() returns as soon as the signal has arrived. This delivers the events still queued
    // behind it, so the views are up to date before a test reads them.
    QApplication::processEvents();
  }

  // The names the list shows, sorted.
  std::vector<std::string> Rows() {
    // Reads the model, so a file hidden by the chosen node or by the filter is missing here. A
    // name that occurs twice is listed twice.
    std::vector<std::string> names;
    for (int row = 0; row < Model().rowCount(); ++row)
      names.push_back(Model().index(row, kNameColumn).data().toString().toStdString());
    // Plain byte order: '?' sorts before letters and capitals before small letters, so "?.txt"
    // comes before "Second file.txt". Expected lists written as literals must follow the same
    // order.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Exact match on the first such row, or -1 if the list does not show the name. Rows move with
  // the node, the sorting and the filter, so look a row up again after any of these changes.
  int RowNamed(const std::string& name) {
    for (int row = 0; row < Model().rowCount(); ++row)
      if (Model().index(row, kNameColumn).data().toString().toStdString() == name) return row;
    return -1;
  }
  // Goes through the store instead of the model, so ticked files that the list does not currently
  // show are included. Each name is followed by ";", so two files give "Dc1.txt;Plan.txt;" and no
  // ticked file gives "".
  std::string CheckedNames() {
    std::vector<std::string> names;
    const ResultStore& store = session_.scan.store;
    for (std::uint32_t i = 0; i < store.Count(); ++i)
      if (LoadMark(store.Record(i).checked) != 0) names.emplace_back(store.Text(store.Record(i).name));
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += name + ";";
    return joined;
  }

  // The item of the tree whose label starts with `label` (depth first).
  static QModelIndex Find(QTreeView& tree, const QString& label, const QModelIndex& parent = {}) {
    QAbstractItemModel* model = tree.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex index = model->index(row, 0, parent);
      // A prefix is enough because type labels end in a count: "All Files" finds "All Files (16)".
      // It also means that "DOCS" would match "DOCS2", so the first match in tree order decides.
      if (index.data().toString().startsWith(label)) return index;
      // The item's subtree is searched before its next sibling, which makes a nested folder such
      // as "_UB" reachable by its bare name.
      const QModelIndex below = Find(tree, label, index);
      if (below.isValid()) return below;
    }
    // An invalid index stands for "not found". Its data() is an empty variant, so callers that
    // need the item must test isValid().
    return {};
  }
  // To be called before visualRect(): scrolling to an item also expands its collapsed parents, and
  // an item that is not laid out has no rectangle to click. It uses EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  static QModelIndex Shown(QTreeView& tree, const QString& label) {
    const QModelIndex index = Find(tree, label);
    EXPECT_TRUE(index.isValid()) << label.toStdString();
    tree.scrollTo(index);
    return index;
  }
  void ClickNode(QTreeView& tree, const QString& label) {
    const QModelIndex index = Shown(tree, label);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(index).center());
  }
  // A click on the node's check box, at the left of its item.
  void ClickBox(QTreeView& tree, const QString& label) {
    const QModelIndex index = Shown(tree, label);
    const QRect rect = tree.visualRect(index);
    // The item's rectangle starts after the tree's indentation, so 10 pixels from its left edge
    // meets the box at any depth, where the centre would meet the label.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
  }
  // A partly checked state would count as not ticked, and so does a label the tree does not have,
  // because the empty variant converts to 0, the value of Qt::Unchecked.
  static bool Ticked(QTreeView& tree, const QString& label) {
    return Find(tree, label).data(Qt::CheckStateRole).toInt() == Qt::Checked;
  }
  void ClickTab(int tab) {
    QTabBar& tabs = Window().ViewTabs();
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(tab).center());
  }

  // The right-click menu of a view's viewport at `position`, if one opened.
  static QMenu* RightClick(QAbstractItemView& view, QPoint position) { return test::RightClick(view.viewport(), position); }
  // Maps each item's text to whether it is enabled, leaving separators out. Comparing the whole
  // map catches an added, missing or renamed item, but not a changed order, since the map sorts by
  // text.
  static Enabled Items(QMenu& menu) {
    Enabled items;
    for (QAction* action : menu.actions())
      if (!action->isSeparator()) items[action->text().toStdString()] = action->isEnabled();
    return items;
  }
  static void Choose(QMenu& menu, const QString& text) { test::ChooseMenuItem(menu, text); }
  // Accepts null so that the result of RightClick can be passed straight in.
  static void Close(QMenu* menu) {
    if (menu != nullptr) menu->close();
  }
  // The centre of the name cell, in viewport coordinates. A click there highlights and focuses the
  // row without touching its box. The list is not scrolled, so the row must be in view.
  QPoint CellOf(const std::string& name) {
    const int row = RowNamed(name);
    EXPECT_GE(row, 0) << name;
    return Window().List().visualRect(Model().index(row, kNameColumn)).center();
  }
  // A point 5 pixels from the viewport's left edge at the row's height, which meets the check box
  // in column 0 while the list is not scrolled sideways.
  QPoint BoxOf(const std::string& name) {
    const int row = RowNamed(name);
    EXPECT_GE(row, 0) << name;
    return QPoint(5, Window().List().visualRect(Model().index(row, 0)).center().y());
  }

  // Declaration order matters: the session is built from the directories' paths, and the window
  // from the session, the choosers and image_. Destruction runs in reverse, so the window goes
  // first and the directories last.
  test::TempDir state_, config_, files_;
  std::string image_;
  Session session_;
  test::TestChoosers choosers_;
  test::BoxAnswerer boxes_;
  std::unique_ptr<MainWindow> window_;
};

// The fixture's folders (tests/fixtures/fat16.expected.tsv), as tree paths.
const std::set<std::string> kFat16Folders = {
    "\\ Root",       "\\ Root/DOCS",     "\\ Root/DOCS/RECYCLER", "\\ Root/DOCS2",         "\\ Root/OTHER",
    "\\ Root/Old Projects", "\\ Root/Recycled", "\\ Root/_RCHIVE", "\\ Root/_RCHIVE/_UB"};

void CollectPaths(QAbstractItemModel& model, const QModelIndex& parent, const std::string& prefix,
                  std::set<std::string>& paths) {
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex index = model.index(row, 0, parent);
    const std::string path = (prefix.empty() ? "" : prefix + "/") + index.data().toString().toStdString();
    paths.insert(path);
    CollectPaths(model, index, path, paths);
  }
}

// Checks the trees against the list's own rows instead of fixed labels, since the type names come
// from outside the fixture. The folders are fixed by the image and are compared with a written
// set.
TEST_F(CatalogueTreesTest, TheTreesNameEveryTypeAndFolderWithTheirCounts) {
  ScanFat16();
  ASSERT_EQ(Model().rowCount(), 16);
  QTreeView& types = Window().TypeTree();
  EXPECT_TRUE(types.isVisible());
  EXPECT_FALSE(Window().FolderTree().isVisible());
  QAbstractItemModel& type_model = *types.model();
  // The single top row is "All Files"; the types are its children.
  ASSERT_EQ(type_model.rowCount(), 1);
  const QModelIndex all = type_model.index(0, 0);
  EXPECT_EQ(all.data().toString(), QStringLiteral("All Files (16)"));

  // One node per type the list names, counting its rows; the files whose
  // type has no name are "Other Files".
  std::map<std::uint32_t, std::pair<QString, int>> by_node;
  const ResultStore& store = session_.scan.store;
  for (int row = 0; row < Model().rowCount(); ++row) {
    // StoreIndex turns a list row into the index of its record in the store, where the type node
    // is kept.
    const std::uint32_t node = store.Record(Model().StoreIndex(row)).type_node;
    auto& [type, count] = by_node[node];
    // Each row overwrites the text of its node. Rows of a named type agree on it, and for the node
    // of the other files the text is replaced further down.
    type = Model().index(row, kTypeColumn).data().toString();
    ++count;
  }
  // Sets, so the order of the types in the tree is not part of this check.
  std::set<QString> expected, shown;
  for (const auto& [node, entry] : by_node) {
    const bool other = node == session_.scan.catalogues.OtherNode();
    // Builds the label a node should carry: a type "Text" counted on four rows gives "Text (4)".
    expected.insert(QStringLiteral("%1 (%2)").arg(other ? QStringLiteral("Other Files") : entry.first).arg(entry.second));
  }
  for (int row = 0; row < type_model.rowCount(all); ++row) shown.insert(type_model.index(row, 0, all).data().toString());
  EXPECT_EQ(shown, expected);

  std::set<std::string> folders;
  CollectPaths(*Window().FolderTree().model(), {}, "", folders);
  EXPECT_EQ(folders, kFat16Folders);
  // Pictures: a root, folders, and an icon for every type.
  for (const QModelIndex& index : {Window().FolderTreeModel().index(0, 0), Find(Window().FolderTree(), "DOCS"),
                                   Find(types, "Other Files")})
    EXPECT_FALSE(index.data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(CatalogueTreesTest, NodesShowTheirFilesAndTheTabsSwitchTheTrees) {
  ScanFat16();
  QTreeView& types = Window().TypeTree();
  const int meeting = RowNamed("Meeting notes.txt");
  const QString text_type = Model().index(meeting, kTypeColumn).data().toString();
  // The " (" closes the prefix: "Text (" matches "Text (4)" but not a longer type name that merely
  // starts with "Text".
  ClickNode(types, text_type + " (");
  ASSERT_GT(Model().rowCount(), 1);
  for (int row = 0; row < Model().rowCount(); ++row)
    EXPECT_EQ(Model().index(row, kTypeColumn).data().toString(), text_type);
  // Together with the lower bound above, this shows that the node really narrowed the list of 16.
  EXPECT_LT(Model().rowCount(), 16);

  // A header click sorts; every tab change forgets it.
  QHeaderView* header = Window().List().horizontalHeader();
  // The click lands 20 pixels into the section, clear of the edge where a drag would resize the
  // column.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(kNameColumn) + 20, header->height() / 2));
  EXPECT_EQ(Model().SortColumn(), kNameColumn);
  ClickNode(types, QStringLiteral("All Files"));
  EXPECT_EQ(Model().rowCount(), 16);
  EXPECT_EQ(Model().SortColumn(), kNameColumn) << "re-applied after the node change";
  // Compares neighbours, starting at row 1. Equal names are allowed, hence "at most 0".
  for (int row = 1; row < Model().rowCount(); ++row)
    EXPECT_LE(CompareNaturalNames(Model().index(row - 1, kNameColumn).data().toString().toStdString(),
                                  Model().index(row, kNameColumn).data().toString().toStdString()),
              0);

  // Focus Budget 2023.xls, then the Folder tab opens its folder.
  QTest::mouseClick(Window().List().viewport(), Qt::LeftButton, {}, CellOf("Budget 2023.xls"));
  ClickTab(MainWindow::kFolderTab);
  // -1 means that no column is sorted.
  EXPECT_EQ(Model().SortColumn(), -1);
  EXPECT_TRUE(Window().FolderTree().isVisible());
  EXPECT_FALSE(types.isVisible());
  EXPECT_EQ(Window().FolderTree().currentIndex().data().toString(), QStringLiteral("DOCS2"));
  // The folder tab moved the list to the folder of the focused file, DOCS2, whose one file is that
  // same file. It therefore stays current, now at row 0.
  EXPECT_EQ(Rows(), std::vector<std::string>{"Budget 2023.xls"});
  EXPECT_EQ(Window().List().currentIndex().row(), 0);

  // A folder node lists the files directly in it: "_RCHIVE" shows one file although its subfolder
  // "_UB" has two more, and the root shows two, not all 16. The names are in the order Rows()
  // returns.
  const struct {
    const char* folder;
    std::vector<std::string> files;  // directly in it
  } cases[] = {
      {"_RCHIVE", {"?NDEX.TXT"}},
      {"_UB", {"?.txt", "Second file.txt"}},
      {"\\ Root", {"?CAN0001.PDF", "Meeting notes.txt"}},
      {"RECYCLER", {"?ONE.TXT"}},
  };
  for (const auto& c : cases) {
    ClickNode(Window().FolderTree(), QString::fromUtf8(c.folder));
    EXPECT_EQ(Rows(), c.files) << c.folder;
  }

  // Thumb keeps the folder tree; List brings back the types and every file.
  ClickTab(MainWindow::kThumbTab);
  EXPECT_TRUE(Window().FolderTree().isVisible());
  EXPECT_EQ(Window().ShownTree(), CatalogueKind::Folders);
  ClickTab(MainWindow::kListTab);
  EXPECT_TRUE(types.isVisible());
  // The folder clicked last, RECYCLER, showed one file; the List tab does not keep that
  // restriction.
  EXPECT_EQ(Model().rowCount(), 16);
}

// Follows ticks in both directions: a node's box changes its files, and changes to files bring the
// nodes' boxes, the status text and the selection state along.
TEST_F(CatalogueTreesTest, BoxesCheckTheirFilesAndTheCountsFollow) {
  ScanFat16();
  ClickTab(MainWindow::kFolderTab);
  QTreeView& folders = Window().FolderTree();
  // "_UB" is put on show first, so that ticking its parent can be seen to change rows already
  // displayed without changing the node the list shows.
  ClickNode(folders, QStringLiteral("_UB"));
  ClickBox(folders, QStringLiteral("_RCHIVE"));
  // The box reaches the whole subtree: one file from "_RCHIVE" and two from "_UB".
  EXPECT_EQ(CheckedNames(), "?.txt;?NDEX.TXT;Second file.txt;");
  EXPECT_TRUE(Ticked(folders, QStringLiteral("_RCHIVE")));
  EXPECT_TRUE(Ticked(folders, QStringLiteral("_UB")));
  // The root keeps its box clear because its own two files are still unchecked.
  EXPECT_FALSE(Ticked(folders, QStringLiteral("\\ Root")));
  EXPECT_TRUE(Window().StatusText().startsWith(QStringLiteral("3 Files "))) << Window().StatusText().toStdString();
  EXPECT_EQ(Window().Selection(), SelectionState::Partial);
  // The folder on show is in the subtree: its rows show the ticks.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"?.txt", "Second file.txt"}));
  EXPECT_TRUE(Model().RowChecked(0) && Model().RowChecked(1));
  // A second click on the ticked box clears the same three files.
  ClickBox(folders, QStringLiteral("_RCHIVE"));
  EXPECT_EQ(CheckedNames(), "");
  EXPECT_FALSE(Ticked(folders, QStringLiteral("_UB")));

  // The types root ticks every file and every type; one type unticked
  // unticks the root.
  ClickTab(MainWindow::kListTab);
  QTreeView& types = Window().TypeTree();
  ClickBox(types, QStringLiteral("All Files"));
  EXPECT_TRUE(Window().StatusText().startsWith(QStringLiteral("16 Files "))) << Window().StatusText().toStdString();
  EXPECT_EQ(Window().Selection(), SelectionState::All);
  EXPECT_TRUE(Ticked(types, QStringLiteral("Other Files")));
  ClickBox(types, QStringLiteral("Other Files"));
  EXPECT_FALSE(Ticked(types, QStringLiteral("All Files")));
  EXPECT_FALSE(Ticked(types, QStringLiteral("Other Files")));
  // The files of one type were taken out of the full 16. The number is left open because it
  // depends on how the types are named.
  EXPECT_LT(Model().CountShownSelection().files, 16u);
  // Checking the last file of a type ticks the type again, and the root.
  for (int row = 0; row < Model().rowCount(); ++row) {
    // A click toggles, so rows that are already checked must be skipped or they would lose their
    // tick.
    if (!Model().RowChecked(row))
      QTest::mouseClick(Window().List().viewport(), Qt::LeftButton, {},
                        QPoint(5, Window().List().visualRect(Model().index(row, 0)).center().y()));
  }
  EXPECT_TRUE(Ticked(types, QStringLiteral("Other Files")));
  EXPECT_TRUE(Ticked(types, QStringLiteral("All Files")));
}

// Covers ticking from the list itself by box, Space and double click, and checks that a letter key
// neither moves the current row nor changes a tick.
TEST_F(CatalogueTreesTest, SpaceAndTheCheckColumnTickRowsAndLettersDoNothing) {
  ScanFat16();
  QTableView& list = Window().List();
  Window().activateWindow();
  // Keyboard focus needs an active window, and activation may arrive later through the window
  // system, so it is awaited. On failure the message names the window that is active instead.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window().isActiveWindow(); }, 5000))
      << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, BoxOf("Plan.txt"));
  EXPECT_EQ(CheckedNames(), "Plan.txt;");
  // Highlights two rows, the second with Ctrl so the first stays highlighted. Plan.txt is ticked
  // at this point and Dc1.txt is not.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CellOf("Plan.txt"));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, CellOf("Dc1.txt"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.hasFocus(); }, 5000));
  // A click on a box of a highlighted pair gives both its new state.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, BoxOf("Dc1.txt"));
  // Dc1.txt went from clear to ticked and Plan.txt received that same state. Had each row been
  // toggled on its own, Plan.txt would have been cleared.
  EXPECT_EQ(CheckedNames(), "Dc1.txt;Plan.txt;");
  // Space treats the highlighted rows as a group: with both ticked it clears both, and the next
  // press ticks both again.
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_EQ(CheckedNames(), "") << "all were checked";
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_EQ(CheckedNames(), "Dc1.txt;Plan.txt;");
  const QModelIndex current = list.currentIndex();
  // Qt's item views normally jump to a row whose text starts with the typed letter, which here
  // could be "Meeting notes.txt". The list must not do so.
  QTest::keyClick(&list, Qt::Key_M);
  EXPECT_EQ(list.currentIndex(), current);
  EXPECT_EQ(CheckedNames(), "Dc1.txt;Plan.txt;");
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, CellOf("Meeting notes.txt"));
  // The double click ticks its own file and leaves the two ticked earlier as they were.
  EXPECT_EQ(CheckedNames(), "Dc1.txt;Meeting notes.txt;Plan.txt;");
}

// Works through the list's menu in stages, each starting from the ticks the one before left, so
// the steps cannot be reordered. An item is enabled when choosing it would change something.
TEST_F(CatalogueTreesTest, TheListsMenuSelectsByRowTypeFolderAndList) {
  EXPECT_EQ(RightClick(Window().List(), QPoint(60, 10)), nullptr) << "nothing scanned yet";
  ScanFat16();
  QTableView& list = Window().List();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CellOf("Plan.txt"));
  QMenu* menu = RightClick(list, CellOf("Plan.txt"));
  ASSERT_NE(menu, nullptr);
  // Nothing is ticked yet, so every "Select" item is enabled and every "Deselect" item is greyed.
  EXPECT_EQ(Items(*menu), (Enabled{{"Select Highlighted", true},
                                   {"Deselect Highlighted", false},
                                   {"Select All of the File Type", true},
                                   {"Deselect All of the File Type", false},
                                   {"Select Folder", true},
                                   {"Deselect Folder", false},
                                   {"Select Folder and Subfolders", true},
                                   {"Deselect Folder and Subfolders", false},
                                   {"Select Entire List", true},
                                   {"Deselect Entire List", false},
                                   {"Recover Files/Folders", true}}));
  Choose(*menu, QStringLiteral("Select Folder"));
  // Plan.txt lies in "Old Projects", and the other file of that folder is ticked with it.
  EXPECT_EQ(CheckedNames(), "?RAFT.DOC;Plan.txt;");
  // The folder tree is not on show at this point, yet its boxes have to follow.
  EXPECT_TRUE(Ticked(Window().FolderTree(), QStringLiteral("Old Projects")));

  // The menu is opened anew after each choice, as the enabled states belong to the selection at
  // the time of opening.
  menu = RightClick(list, CellOf("Plan.txt"));
  ASSERT_NE(menu, nullptr);
  const Enabled items = Items(*menu);
  EXPECT_FALSE(items.at("Select Highlighted"));
  EXPECT_TRUE(items.at("Deselect Highlighted"));
  EXPECT_FALSE(items.at("Select Folder"));
  EXPECT_TRUE(items.at("Deselect Entire List"));
  Choose(*menu, QStringLiteral("Select All of the File Type"));
  const QString text_type = Model().index(RowNamed("Plan.txt"), kTypeColumn).data().toString();
  // Checks that all rows of the type are ticked. Other rows are not looked at, because "?RAFT.DOC"
  // is already ticked from the step before.
  for (int row = 0; row < Model().rowCount(); ++row) {
    if (Model().index(row, kTypeColumn).data().toString() == text_type) {
      EXPECT_TRUE(Model().RowChecked(row)) << row;
    }
  }
  EXPECT_TRUE(Ticked(Window().TypeTree(), text_type + " ("));

  // Beside the rows every row item is greyed.
  menu = RightClick(list, QPoint(60, list.viewport()->height() - 2));
  ASSERT_NE(menu, nullptr);
  for (const auto& [text, enabled] : Items(*menu)) {
    // These items do not depend on a row, so they are left out of the greyed check.
    if (text.find("Entire List") != std::string::npos || text == "Recover Files/Folders") continue;
    EXPECT_FALSE(enabled) << text;
  }
  Choose(*menu, QStringLiteral("Select Entire List"));
  EXPECT_EQ(Window().Selection(), SelectionState::All);
  EXPECT_TRUE(Ticked(Window().TypeTree(), QStringLiteral("All Files")));

  // In the folder view the folder items reach the folder on show.
  ClickTab(MainWindow::kFolderTab);
  ClickNode(Window().FolderTree(), QStringLiteral("_RCHIVE"));
  // Again beside the rows, but now the folder on show stands in for the missing row, so its folder
  // items can be chosen.
  menu = RightClick(list, QPoint(60, list.viewport()->height() - 2));
  ASSERT_NE(menu, nullptr);
  Choose(*menu, QStringLiteral("Deselect Folder and Subfolders"));
  // Three of the 16 ticked files are cleared, one in "_RCHIVE" and two in "_UB", which leaves 13.
  // The count covers the whole scan, not just the folder's one visible row.
  EXPECT_EQ(Model().CountShownSelection().files, 13u);
  EXPECT_FALSE(Ticked(Window().FolderTree(), QStringLiteral("_UB")));
}

// The same greying rule in the menus of both trees, first on a node and then on the empty area
// below the nodes, where the items for a single node are greyed and those for the whole tree still
// work.
TEST_F(CatalogueTreesTest, TheTreesMenusSelectNodesAndGreyWhatWouldChangeNothing) {
  ScanFat16();
  QTreeView& types = Window().TypeTree();
  const QString other = QStringLiteral("Other Files");
  // Shown() scrolls first, and the rectangle is taken afterwards, so the point matches where the
  // node now is.
  QMenu* menu = RightClick(types, types.visualRect(Shown(types, other)).center());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Items(*menu), (Enabled{{"Select Type", true},
                                   {"Deselect Type", false},
                                   {"Select All Types", true},
                                   {"Deselect All Types", false},
                                   {"Recover Files/Folders", true}}));
  Choose(*menu, QStringLiteral("Select Type"));
  EXPECT_TRUE(Ticked(types, other));
  EXPECT_GT(Model().CountShownSelection().files, 0u);

  menu = RightClick(types, types.visualRect(Shown(types, other)).center());
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(Items(*menu).at("Select Type"));
  EXPECT_TRUE(Items(*menu).at("Deselect Type"));
  // Nothing is chosen from this menu, so it is closed by hand before the next one is opened.
  Close(menu);
  menu = RightClick(types, QPoint(10, types.viewport()->height() - 2));
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(Items(*menu).at("Select Type"));
  EXPECT_FALSE(Items(*menu).at("Deselect Type"));
  Choose(*menu, QStringLiteral("Deselect All Types"));
  // The one type ticked earlier is cleared, which leaves the folder part below an empty selection
  // to start from.
  EXPECT_EQ(CheckedNames(), "");

  ClickTab(MainWindow::kFolderTab);
  QTreeView& folders = Window().FolderTree();
  menu = RightClick(folders, folders.visualRect(Shown(folders, QStringLiteral("DOCS"))).center());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Items(*menu), (Enabled{{"Select Folder", true},
                                   {"Deselect Folder", false},
                                   {"Select Folder and Subfolders", true},
                                   {"Deselect Folder and Subfolders", false},
                                   {"Select All Folders", true},
                                   {"Deselect All Folders", false},
                                   {"Recover Files/Folders", true}}));
  Choose(*menu, QStringLiteral("Select Folder"));
  // The two files directly in DOCS, without the one in its subfolder RECYCLER.
  EXPECT_EQ(CheckedNames(), "?EPORT.DOC;Letter to café.docx;");
  // A folder's own box follows the files directly in it, so DOCS is ticked while RECYCLER is still
  // clear.
  EXPECT_TRUE(Ticked(folders, QStringLiteral("DOCS")));
  EXPECT_FALSE(Ticked(folders, QStringLiteral("RECYCLER")));

  menu = RightClick(folders, folders.visualRect(Shown(folders, QStringLiteral("DOCS"))).center());
  ASSERT_NE(menu, nullptr);
  // DOCS itself is fully ticked, so "Select Folder" would change nothing. Its subtree is mixed, so
  // both subfolder items would change something and both are enabled.
  EXPECT_FALSE(Items(*menu).at("Select Folder"));
  EXPECT_TRUE(Items(*menu).at("Select Folder and Subfolders"));
  EXPECT_TRUE(Items(*menu).at("Deselect Folder and Subfolders"));
  Choose(*menu, QStringLiteral("Select Folder and Subfolders"));
  EXPECT_EQ(CheckedNames(), "?EPORT.DOC;?ONE.TXT;Letter to café.docx;");
  EXPECT_TRUE(Ticked(folders, QStringLiteral("RECYCLER")));

  menu = RightClick(folders, QPoint(10, folders.viewport()->height() - 2));
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(Items(*menu).at("Select Folder"));
  EXPECT_FALSE(Items(*menu).at("Deselect Folder and Subfolders"));
  Choose(*menu, QStringLiteral("Select All Folders"));
  EXPECT_EQ(Window().Selection(), SelectionState::All);
  EXPECT_TRUE(Ticked(folders, QStringLiteral("_UB")));
}

// Filters by name through the dialog, then opens a second image and checks that the question about
// the filter is asked and that answering Yes brings back the full list.
TEST_F(CatalogueTreesTest, TheFilterButtonHidesFilesUntilAScanOfAnotherSourceTurnsItOff) {
  ScanFat16();
  const int all = Model().rowCount();
  std::vector<std::string> expected;
  for (const std::string& name : Rows()) {
    // A match needs a character of the name after it.
    const std::string folded = FoldText(name);
    // In "Meeting notes.txt" the word starts at 8 and ends at 13, with the name 17 long, so it
    // matches. A name ending in "notes" would not. Folding is what lets the capitals typed below
    // match small letters.
    const std::size_t at = folded.find("notes");
    if (at != std::string::npos && at + 5 < folded.size()) expected.push_back(name);
  }
  // The filter must keep some files and hide others, or the comparison further down would prove
  // nothing.
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(static_cast<int>(expected.size()), all);

  // The dialog is modal: fill it in once it is up, as the user would.
  bool seen = false;
  // Queued before the click because the click does not return while the modal dialog is open. The
  // dialog's own event loop runs this function.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<FilterDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen = true;
    dialog->NameBox().click();
    QTest::keyClicks(&dialog->NameField(), QStringLiteral("NOTES"));
    dialog->ApplyButton().click();
  });
  QTest::mouseClick(&Window().FilterButton(), Qt::LeftButton);
  // An ASSERT inside the timer function leaves that function alone, so the flag tells the test
  // whether the dialog was really filled in.
  ASSERT_TRUE(seen);
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(Window().FilterIndicator().toolTip().toStdString(), "File filter enabled");
  const QString shown = QString::number(expected.size()), total = QString::number(all);
  // With a filter on, the label gives shown and total files: 1 left of 16 would end in "(1/16)".
  EXPECT_TRUE(Find(Window().TypeTree(), QStringLiteral("All Files")).data().toString().endsWith(
      QStringLiteral("(%1/%2)").arg(shown, total)));

  // Another source: the filter is offered to be turned off before its scan.
  std::vector<std::string> asked;
  // Answers Yes to whatever is asked and records the texts, as opening the image raises both the
  // offer to scan and the question about the filter.
  boxes_.reply = [&](const Question& question) {
    asked.push_back(question.text);
    return Reply::Yes;
  };
  image_ = files_.WriteFile("fat12.img", test::ReadGzFixture("fat12.img.gz"));
  // Opening already leads to the scan here, so the spy has to be in place before the open button
  // is pressed.
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  test::PressButton(Window().OpenImageButton());  // Yes: scan it now
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_NE(std::find(asked.begin(), asked.end(), "Filter settings are enabled. Do you wish to turn them off?"),
            asked.end());
  EXPECT_EQ(Window().FilterIndicator().toolTip().toStdString(), "File filter disabled");
  EXPECT_FALSE(Window().Filters().enabled);
  // With the filter off, the list has as many rows as the store has files.
  EXPECT_EQ(static_cast<std::uint32_t>(Model().rowCount()), session_.scan.store.Count());
}

// Each criterion set in the dialog the Filter button opens leaves in the
// list exactly the scanned files that meet it.
TEST_F(CatalogueTreesTest, EachFilterCriterionFromTheDialogLeavesTheFilesThatMeetIt) {
  ScanFat16();
  const ResultStore& store = session_.scan.store;
  // One day in units of 100 nanoseconds: 86,400 seconds times 10,000,000.
  constexpr std::int64_t kDay = 864000000000;
  // The boxes are set by index, counted from zero, with the years starting at 1970: 15 March 2023
  // becomes 14, 2 and 53. `which` picks the first or the last day of the range.
  const auto set_date = [](FilterDialog& d, int which, QDate date) {
    d.DayBox(which).setCurrentIndex(date.day() - 1);
    d.MonthBox(which).setCurrentIndex(date.month() - 1);
    d.YearBox(which).setCurrentIndex(date.year() - 1970);
  };
  const auto type = [](QLineEdit& field, const QString& text) {
    field.setFocus();
    // Selecting the old text first makes the typed text replace it instead of being added to it.
    field.selectAll();
    QTest::keyClicks(&field, text);
  };
  // `fill` sets the criterion in the dialog, while `meets` states independently, on the stored
  // record, which files should remain.
  struct Case {
    const char* name;
    std::function<void(FilterDialog&)> fill;
    std::function<bool(const FoundFile&)> meets;
  };
  // The size limits are inclusive, 1024 to 8192 bytes. Clicking the box for deleted files leaves
  // the active ones, and the other way round. "Excellent only" also keeps files whose condition is
  // unknown.
  const std::vector<Case> cases = {
      {"size 1 to 8 KB",
       [&](FilterDialog& d) {
         d.SizeBox().click();
         type(d.MinSizeField(), QStringLiteral("1"));
         type(d.MaxSizeField(), QStringLiteral("8"));
       },
       [](const FoundFile& r) { return std::int64_t{r.size} >= 1024 && std::int64_t{r.size} <= 8 * 1024; }},
      {"active files only", [](FilterDialog& d) { d.DeletedBox().click(); },
       [](const FoundFile& r) { return r.active != 0; }},
      {"deleted files only", [](FilterDialog& d) { d.ActiveBox().click(); },
       [](const FoundFile& r) { return r.active == 0; }},
      {"excellent only", [](FilterDialog& d) { d.ConditionBox(0).click(); },
       [](const FoundFile& r) { return r.condition == kConditionExcellent || r.condition == kConditionUnknown; }},
      {"documents", [](FilterDialog& d) { d.GroupButton(kFilterDocs).click(); },
       [&store](const FoundFile& r) {
         const auto docs = FilterGroupExtensions(kFilterDocs);
         // The extension is folded before it is looked up, so a file stored as "DOC" can match a
         // list entry in folded form.
         return std::find(docs.begin(), docs.end(), FoldText(store.Text(r.extension))) != docs.end();
       }},
  };
  // Each time field on the day of the first file's time of that field: the
  // files of that day only.
  const auto time_of = [](const FoundFile& r, int field) {
    // Field 1 is created, 2 is modified and anything else accessed. The value is made signed so it
    // can be compared with the -1 that marks a day not found.
    return static_cast<std::int64_t>(field == 1 ? FileTime{r.created} : field == 2 ? FileTime{r.modified}
                                                                                  : FileTime{r.accessed});
  };
  std::vector<Case> dated;
  for (const auto& [field, label] : {std::pair{1, "created"}, std::pair{2, "modified"}, std::pair{3, "accessed"}}) {
    std::int64_t day = -1;
    // Stops at the first file with a time above zero in this field; a zero time is passed over.
    // Dividing by kDay drops the time of day.
    for (std::uint32_t i = 0; i < store.Count() && day < 0; ++i)
      if (time_of(store.Record(i), field) > 0) day = time_of(store.Record(i), field) / kDay;
    // If no file has a time in this field, there is no day to test and the field gets no case.
    if (day < 0) continue;
    // The times count from 1 January 1601, so a time of 1,728,000,000,000 is day 2, which is 3
    // January 1601.
    const QDate date = QDate(1601, 1, 1).addDays(day);
    // The functions run after this loop has ended, so field, date and day are captured by value.
    // What they capture by reference, such as set_date and time_of, lives until the end of the
    // test.
    dated.push_back({label,
                     [&, field = field, date](FilterDialog& d) {
                       d.DateRangeBox().click();
                       d.DateFieldBox().setCurrentIndex(field - 1);
                       // Both ends are set to the same date, which makes the range exactly one day
                       // long.
                       set_date(d, 0, date);
                       set_date(d, 1, date);
                     },
                     [&, field = field, day](const FoundFile& r) { return time_of(r, field) / kDay == day; }});
  }
  std::vector<Case> all = cases;
  all.insert(all.end(), dated.begin(), dated.end());
  bool hid_some = false, kept_some = false;
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected;
    // Taken from the store, since the list is still filtered by the case before.
    for (std::uint32_t i = 0; i < store.Count(); ++i)
      if (c.meets(store.Record(i))) expected.emplace_back(store.Text(store.Record(i).name));
    std::sort(expected.begin(), expected.end());
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<FilterDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // The dialog is reset first so that the criteria of the case before do not add to this one.
      dialog->ResetButton().click();
      c.fill(*dialog);
      dialog->ApplyButton().click();
    });
    QTest::mouseClick(&Window().FilterButton(), Qt::LeftButton);
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(Window().Filters().enabled);
    // Gathered over all cases: at least one must hide a file and at least one must keep a file.
    hid_some |= expected.size() < store.Count();
    kept_some |= !expected.empty();
  }
  // The cases tell something apart on this image.
  EXPECT_TRUE(hid_some);
  EXPECT_TRUE(kept_some);
}

// A Complete scan files what it finds into folders only once it has linked
// the folders it met; the Folder List is built again from that.
TEST_F(CatalogueTreesTest, TheFolderListFollowsACompleteScansLinking) {
  image_ = files_.WriteFile("fat16.img", test::ReadGzFixture("fat16.img.gz"));
  test::PressButton(Window().OpenImageButton());
  // Must be set before the scan button is pressed, which is why the steps of ScanFat16 are
  // repeated here, with a longer time limit.
  choosers_.scan_type = ScanType::Complete;
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  test::PressButton(Window().ScanButton());
  ASSERT_TRUE(ended.wait(60000));
  QApplication::processEvents();
  ClickTab(MainWindow::kFolderTab);
  QTreeView& folders = Window().FolderTree();
  ClickNode(folders, QStringLiteral("DOCS2"));
  const std::vector<std::string> rows = Rows();
  // Looks for the one known file instead of comparing the whole list, so further files found in
  // the folder do not fail the test.
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Budget 2023.xls"), rows.end());
  for (const std::string& name : rows) {
    const int row = RowNamed(name);
    // Every row under the node must also name that folder in its own column, so the tree and the
    // records agree after the linking.
    EXPECT_EQ(Model().index(row, kFolderColumn).data().toString().toStdString(), "\\DOCS2\\") << name;
  }
}

TEST_F(CatalogueTreesTest, TakingTheFilterOffShowsEveryFileInTheScansOrderAgain) {
  ScanFat16();
  // Unlike Rows(), this keeps the order of the rows, which is what the test is about.
  const auto in_order = [this] {
    std::vector<std::string> names;
    for (int row = 0; row < Model().rowCount(); ++row)
      names.push_back(Model().index(row, kNameColumn).data().toString().toStdString());
    return names;
  };
  const std::vector<std::string> scanned = in_order();
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<FilterDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->GroupButton(kFilterDocs).click();
    dialog->ApplyButton().click();
  });
  QTest::mouseClick(&Window().FilterButton(), Qt::LeftButton);
  ASSERT_TRUE(Window().Filters().enabled);
  // Makes sure the filter really hid something, as otherwise finding the same order again would
  // show nothing.
  ASSERT_LT(Model().rowCount(), static_cast<int>(scanned.size()));
  // Restoring the defaults is the way the filter is turned off here, without opening the dialog
  // again.
  test::ChooseButtonMenuItem(Window().OptionsButton(), QStringLiteral("Restore Product Defaults"));
  EXPECT_FALSE(Window().Filters().enabled);
  EXPECT_EQ(in_order(), scanned);
  EXPECT_EQ(Window().FilterIndicator().toolTip().toStdString(), "File filter disabled");
}

TEST_F(CatalogueTreesTest, TheThumbTabShowsCellsWhoseMenuActsOnTheFocusedFile) {
  ScanFat16();
  ClickTab(MainWindow::kThumbTab);
  ThumbnailView& thumbnails = Window().Thumbnails();
  ASSERT_EQ(Window().Layouts().currentWidget(), &thumbnails);
  // The cell's menu opens on the right button's press.
  QTest::mousePress(thumbnails.viewport(), Qt::RightButton, {}, thumbnails.CellRect(0).center());
  QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  // A cell stands for one file, so the items for the highlighted file and the entire list are
  // enabled, while those for its type and folder are greyed even though nothing is ticked.
  const Enabled items = Items(*menu);
  EXPECT_TRUE(items.at("Select Highlighted"));
  EXPECT_FALSE(items.at("Deselect Highlighted"));
  EXPECT_FALSE(items.at("Select All of the File Type"));
  EXPECT_FALSE(items.at("Select Folder"));
  EXPECT_TRUE(items.at("Select Entire List"));
  // The view reports the file as an index into the store, negative if there is none, so it is
  // checked before the cast to an unsigned index.
  const qint64 focused = thumbnails.FocusedFile();
  ASSERT_GE(focused, 0);
  Choose(*menu, QStringLiteral("Select Highlighted"));
  EXPECT_EQ(CheckedNames(),
            std::string(session_.scan.store.Text(session_.scan.store.Record(static_cast<std::uint32_t>(focused)).name)) +
                ";");
  // The space after "File" matters: it keeps the plural "1 Files" from passing.
  EXPECT_TRUE(Window().StatusText().startsWith(QStringLiteral("1 File ")));
}

}  // namespace
}  // namespace qm
