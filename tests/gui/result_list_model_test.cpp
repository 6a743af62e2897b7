/*
 * Checks how the records of a ResultStore become rows that can be sorted, filtered and checked,
 * first through ResultListModel and then through a shown ResultListView that gets key and mouse
 * events. Records go into the store, and Refresh brings them into the list. After a sort, row
 * numbers and store indexes differ; RowOf and StoreIndex translate between them. Store, model and
 * view share one set of records, so a check made by a click in the view is read back through the
 * model. SetContext tells the model of running operations, which block sorting and the context
 * menu.
 */
#include "browser/ui/result_list_model.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

#include "browser/ui/result_list_view.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

// Shows only files whose names begin with "keep"; the store moves them to the front.
class KeepFilter : public RecordHooks {
 public:
  // Keeps a reference, so the store must outlive the filter.
  explicit KeepFilter(const ResultStore& store) : store_(store) {}
  void CreateRoots() override {}
  void Classify(FoundFile&) override {}
  // The filter's own answer is fixed; tests switch filtering on and off through the model's
  // SetFiltersEnabled.
  bool FiltersEnabled() const override { return true; }
  bool PassesFilter(const FoundFile& record) override {
    // The record's name is a handle that the store turns into text. The test is for a prefix and
    // minds the case: "keep1" passes, "drop1" does not.
    return std::string_view(store_.Text(record.name)).starts_with("keep");
  }
  void CatalogueAddFile(FoundFile&) override {}
  void CountsChanged(std::uint32_t, std::uint32_t) override {}

 private:
  const ResultStore& store_;
};

// Holds an empty list over a store with a scan begun. The members are declared in the order they
// need each other: the store takes front end and flags, the model takes the store.
class ResultListModelTest : public ::testing::Test {
 protected:
  ResultListModelTest() { store.BeginScan(ScanLimits{1'000'000, 512, false}); }

  // Starts run 100, 101, 102 and so on with the store's count, so no two records of a scan share
  // one. The model is not told: a test calls Refresh when it wants the rows.
  void Add(std::string_view name, std::int64_t size = 100, std::uint8_t active = 0) {
    FoundFileInput input;
    input.name = name;
    input.path = "\\Docs";
    input.size = size;
    input.start = 100 + store.Count();
    input.active = active;
    store.AddFoundFile(input);
  }
  std::string Text(int row, int column) {
    return model.index(row, column).data().toString().toStdString();
  }
  // Names in row order, which makes the result of a sort or filter visible in one comparison.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row) names.push_back(Text(row, kNameColumn));
    return names;
  }
  // Asks for the state the way a view does. A row that does not exist reads as unchecked, because
  // an empty QVariant converts to 0.
  bool Checked(int row) {
    return model.index(row, kCheckColumn).data(Qt::CheckStateRole).toInt() == Qt::Checked;
  }

  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
  ResultListModel model{store};
};

TEST_F(ResultListModelTest, RowsShowTheStoresRecords) {
  Add("report.doc", 2048, 1);
  Add("photo.jpg", 10);
  EXPECT_EQ(model.rowCount(), 0);  // nothing until refreshed
  model.Refresh();
  ASSERT_EQ(model.rowCount(), 2);
  ASSERT_EQ(model.columnCount(), 12);
  EXPECT_EQ(model.headerData(kNameColumn, Qt::Horizontal).toString(), "File Name");
  EXPECT_EQ(model.headerData(kCheckColumn, Qt::Horizontal).toString(), "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"report.doc", "photo.jpg"}));
  // 2048 bytes divided by 1024.
  EXPECT_EQ(Text(0, kSizeColumn), "2.00 KB");
  EXPECT_EQ(Text(0, kStatusColumn), "Active");
  EXPECT_EQ(Text(1, kFolderColumn), "\\Docs");
  EXPECT_EQ(Text(0, kCheckColumn), "");
  EXPECT_FALSE(Checked(0));
  // The check column has no text, so its content is the picture delivered as decoration.
  EXPECT_FALSE(model.index(0, kCheckColumn).data(Qt::DecorationRole).isNull());
  // Row 0 is even, an active file; row 1 odd, a deleted one.
  EXPECT_EQ(model.index(0, kNameColumn).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 235));
  EXPECT_EQ(model.index(1, kSizeColumn).data(Qt::BackgroundRole).value<QColor>(), QColor(240, 240, 255));
  // Equal to the row number here because nothing has been sorted yet.
  EXPECT_EQ(model.index(1, 0).data(ResultListModel::kStoreIndexRole).toUInt(), 1u);

  ListContext context;
  context.scan_running = context.operation_running = true;
  // The new context changes the texts of rows already in the list, with no Refresh in between.
  model.SetContext(context);
  EXPECT_EQ(Text(0, kConditionColumn), "Checking");
  EXPECT_EQ(Text(0, kCommentColumn), "N/A");
}

TEST_F(ResultListModelTest, RefreshInsertsOnlyTheNewTail) {
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  Add("a");
  Add("b");
  model.Refresh();
  Add("c");
  model.Refresh();
  model.Refresh();  // nothing new
  ASSERT_EQ(inserted.count(), 2);
  // Arguments 1 and 2 of rowsInserted are the first and last new row, both included: a and b give
  // 0 to 1, c alone gives 2 to 2. The third Refresh sends no signal.
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 1);
  EXPECT_EQ(inserted[1][1].toInt(), 2);
  EXPECT_EQ(inserted[1][2].toInt(), 2);

  // New records join at the end of a sorted list until the next sort.
  ASSERT_TRUE(model.ClickSortColumn(kNameColumn));
  // The second click reverses the order to c, b, a. A sort would now put d first, so finding it
  // last shows that Refresh appends without sorting.
  ASSERT_TRUE(model.ClickSortColumn(kNameColumn));
  Add("d");
  model.Refresh();
  EXPECT_EQ(Names(), (std::vector<std::string>{"c", "b", "a", "d"}));

  // A new scan empties the list; the new records come in from the start.
  model.Reset();
  EXPECT_EQ(model.SortColumn(), -1);
  store.BeginScan(ScanLimits{1'000'000, 512, false});
  Add("fresh");
  model.Refresh();
  EXPECT_EQ(Names(), (std::vector<std::string>{"fresh"}));
}

TEST_F(ResultListModelTest, WithFiltersOnlyPassingFilesAreRows) {
  KeepFilter filter(store);
  // The hooks are in place before the first record is added, and the model's own switch is turned
  // on as well.
  store.SetHooks(&filter);
  model.SetFiltersEnabled(true);
  for (const char* name : {"drop1", "keep1", "drop2", "keep2"}) Add(name);
  model.Refresh();
  EXPECT_EQ(Names(), (std::vector<std::string>{"keep1", "keep2"}));
  model.SetFiltersEnabled(false);
  // Switching the filter off brings back all four rows without a Refresh.
  EXPECT_EQ(model.rowCount(), 4);
}

TEST_F(ResultListModelTest, ClickingAColumnSortsAndClickingAgainReverses) {
  for (const char* name : {"file10", "File2", "file9", "file1"}) Add(name);
  model.Refresh();
  QSignalSpy sort_changes(&model, &ResultListModel::sortColumnChanged);
  ASSERT_TRUE(model.ClickSortColumn(kNameColumn));
  // Numbers in names compare by value and case is ignored: plain text order would put "file10"
  // before "file9" and "File2" ahead of them all.
  EXPECT_EQ(Names(), (std::vector<std::string>{"file1", "File2", "file9", "file10"}));
  ASSERT_TRUE(model.ClickSortColumn(kNameColumn));
  EXPECT_EQ(Names(), (std::vector<std::string>{"file10", "file9", "File2", "file1"}));
  EXPECT_TRUE(model.SortReversed());
  ASSERT_TRUE(model.ClickSortColumn(kNameColumn));
  EXPECT_EQ(Names(), (std::vector<std::string>{"file1", "File2", "file9", "file10"}));
  // A click that only turns the direction counts as a change too.
  EXPECT_EQ(sort_changes.count(), 3);
  // Another column sorts ascending (all equal sizes keep their order).
  ASSERT_TRUE(model.ClickSortColumn(kSizeColumn));
  EXPECT_EQ(model.SortColumn(), kSizeColumn);
  EXPECT_FALSE(model.SortReversed());
  EXPECT_EQ(Names(), (std::vector<std::string>{"file1", "File2", "file9", "file10"}));
  // Row numbers follow the records.
  EXPECT_EQ(model.RowOf(3), 0);  // file1 was added fourth
  // The reverse of RowOf: row 0 leads back to store index 3.
  EXPECT_EQ(model.StoreIndex(0), 3u);

  // Not while a scan or another disk operation runs.
  ListContext busy;
  busy.operation_running = true;
  model.SetContext(busy);
  EXPECT_FALSE(model.ClickSortColumn(kNameColumn));
  // The refused click leaves the earlier sort column standing.
  EXPECT_EQ(model.SortColumn(), kSizeColumn);
}

TEST_F(ResultListModelTest, ChecksClearRecoveryMarksAndForgetACheckSort) {
  for (const char* name : {"a", "b", "c"}) Add(name);
  model.Refresh();
  // Sets the marks in the store directly, behind the model's back, so that the effect of a check
  // on them can be seen.
  store.MutableRecord(1).saved = 1;
  store.MutableRecord(1).skip = 1;
  QSignalSpy checks(&model, &ResultListModel::checksChanged);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

  ASSERT_TRUE(model.setData(model.index(1, kCheckColumn), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(Checked(1));
  // The plus sign makes the small field an int, so a failure prints a number and not a character.
  EXPECT_EQ(+store.Record(1).saved, 0);
  EXPECT_EQ(+store.Record(1).skip, 1);  // checking keeps skip
  ASSERT_EQ(checks.count(), 1);
  // The signal carries the new state: true for checking, false for the unchecking at the end.
  EXPECT_TRUE(checks[0][0].toBool());
  EXPECT_GE(changed.count(), 1);

  // Column 0 sorted; a change of the checks forgets it, so the next click
  // on column 0 sorts ascending again instead of reversing.
  ASSERT_TRUE(model.ClickSortColumn(kCheckColumn));
  // Ascending order in the check column puts checked files first, and the rest keep their order.
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "a", "c"}));
  // Row 2 is c in the order just checked.
  ASSERT_TRUE(model.setData(model.index(2, kCheckColumn), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(model.SortColumn(), -1);
  ASSERT_TRUE(model.ClickSortColumn(kCheckColumn));
  // Now b and c are checked and lead; a reversed sort would have begun with a.
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_FALSE(model.SortReversed());

  // Unchecking clears skip too.
  const int b_row = model.RowOf(1);
  ASSERT_TRUE(model.setData(model.index(b_row, kCheckColumn), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(+store.Record(1).skip, 0);
  EXPECT_FALSE(checks.back()[0].toBool());
  // The check state can be set in the check column alone; other columns refuse it.
  EXPECT_FALSE(model.setData(model.index(0, kNameColumn), Qt::Checked, Qt::CheckStateRole));
}

TEST_F(ResultListModelTest, ToggleChecksAndTheWholeList) {
  for (const char* name : {"a", "b", "c"}) Add(name, 1024);
  model.Refresh();
  const std::vector<int> first_two = {0, 1};
  // Checks one of the two rows, so that the toggle starts from a mixed state.
  model.SetChecks(std::vector<int>{0}, true);
  // The return value is the state the rows were given: true for checked, false for unchecked.
  EXPECT_TRUE(model.ToggleChecks(first_two));  // mixed: all checked
  EXPECT_TRUE(Checked(0) && Checked(1) && !Checked(2));
  EXPECT_FALSE(model.ToggleChecks(first_two));  // all checked: all unchecked
  EXPECT_FALSE(Checked(0) || Checked(1));
  EXPECT_EQ(model.ShownSelectionState(), SelectionState::None);

  model.SetAllChecks(true);
  EXPECT_EQ(model.ShownSelectionState(), SelectionState::All);
  // Three files of 1024 bytes each add up to 3.00 KB.
  EXPECT_EQ(SelectionStatusText(model.CountShownSelection()), "3 Files 3.00 KB Selected");
  // Rows outside the list are ignored.
  EXPECT_FALSE(model.SetChecks(std::vector<int>{-1, 3}, false));
}

TEST_F(ResultListModelTest, SortKeepsTheViewsSelectionOnTheSameFiles) {
  for (const char* name : {"c", "a", "b"}) Add(name);
  model.Refresh();
  ResultListView view(model);
  view.selectionModel()->setCurrentIndex(model.index(0, kNameColumn),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_TRUE(model.ClickSortColumn(kNameColumn));
  // c moves from row 0 to row 2. Selection and current index are persistent indexes in Qt, which
  // follow a file only if the model updates them while sorting.
  ASSERT_EQ(view.HighlightedRows(), std::vector<int>{2});
  EXPECT_EQ(Text(view.currentIndex().row(), kNameColumn), "c");
}

// Adds a visible view with four unchecked rows to the model fixture. It has to be shown at a fixed
// size, because the mouse tests need real row positions.
class ResultListViewTest : public ResultListModelTest {
 protected:
  ResultListViewTest() {
    for (const char* name : {"a", "b", "c", "d"}) Add(name);
    model.Refresh();
    view.resize(900, 300);
    view.show();
  }
  // A point in viewport coordinates at half the row's height; x decides whether a click lands on
  // the box or beside it.
  QPoint Cell(int row, int x) {
    return QPoint(x, view.rowViewportPosition(row) + view.rowHeight(row) / 2);
  }
  // Replaces the earlier highlight, then adds the rows one by one. The Rows flag widens each
  // selection from one cell to the whole row.
  void Highlight(std::initializer_list<int> rows) {
    view.clearSelection();
    for (const int row : rows)
      view.selectionModel()->select(model.index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // The text must match exactly, a shortcut's ampersand included. A missing entry is reported by
  // name and gives null.
  QAction* Action(QMenu& menu, const char* text) {
    for (QAction* action : menu.actions())
      if (action->text() == text) return action;
    ADD_FAILURE() << "no " << text;
    return nullptr;
  }

  ResultListView view{model};
};

TEST_F(ResultListViewTest, SpaceChecksTheHighlightedRowsOrUnchecksThemWhenAllAre) {
  Highlight({1, 3});
  QTest::keyClick(&view, Qt::Key_Space);
  EXPECT_TRUE(Checked(1) && Checked(3));
  EXPECT_FALSE(Checked(0) || Checked(2));
  // Both rows are checked by now, so the same key unchecks them.
  QTest::keyClick(&view, Qt::Key_Space);
  EXPECT_FALSE(Checked(1) || Checked(3));
  // Letters do not move the focus (no type-ahead search).
  view.setCurrentIndex(model.index(0, 1));
  // Qt's item views by default jump to an item that begins with the typed letter.
  QTest::keyClicks(&view, "c");
  EXPECT_EQ(view.currentIndex().row(), 0);
}

TEST_F(ResultListViewTest, AClickOnTheBoxInvertsItAndAppliesItToTheHighlightedRows) {
  Highlight({0, 2});
  // Row 3 is not highlighted. Its box goes from unchecked to checked, and rows 0 and 2 take over
  // that new state.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, Cell(3, 10));
  EXPECT_TRUE(Checked(3) && Checked(0) && Checked(2));
  EXPECT_FALSE(Checked(1));
  EXPECT_EQ(view.HighlightedRows(), (std::vector<int>{0, 2}));  // the highlight stays
  // Row 0 was checked, so it and the other highlighted row become unchecked.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, Cell(0, 10));
  EXPECT_FALSE(Checked(0) || Checked(2));
  EXPECT_TRUE(Checked(3));  // not highlighted
  // Past the first 24 pixels a click only highlights.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, Cell(1, 60));
  EXPECT_FALSE(Checked(1));
  EXPECT_EQ(view.HighlightedRows(), std::vector<int>{1});
  // At the same place a double click does change the check.
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, Cell(1, 60));
  EXPECT_TRUE(Checked(1));
}

TEST_F(ResultListViewTest, HeaderClicksSortAndShowTheDirection) {
  QHeaderView* header = view.horizontalHeader();
  const auto click = [&](int column) {
    // The middle of the section keeps the click away from its edges, where a header starts
    // resizing a column.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  };
  click(kNameColumn);
  EXPECT_EQ(model.SortColumn(), kNameColumn);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  click(kNameColumn);
  EXPECT_EQ(Names(), (std::vector<std::string>{"d", "c", "b", "a"}));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_TRUE(header->isSortIndicatorShown());
}

TEST_F(ResultListViewTest, ContextMenuCommands) {
  Highlight({0, 1});
  model.SetChecks(std::vector<int>{0}, true);
  QSignalSpy recover(&view, &ResultListView::recoverRequested);

  // The unique_ptr owns the menu and deletes the old one when reset brings the next.
  std::unique_ptr<QMenu> menu(view.CreateContextMenu(Cell(0, 60)));
  ASSERT_NE(menu, nullptr);
  // A mixed highlight enables both; some files are checked, some not.
  for (const char* item : {"Select Highlighted", "Deselect Highlighted", "Select Entire List",
                           "Deselect Entire List", "Recover Files/Folders"})
    EXPECT_TRUE(Action(*menu, item)->isEnabled()) << item;
  Action(*menu, "Select Highlighted")->trigger();
  EXPECT_TRUE(Checked(0) && Checked(1) && !Checked(2));
  Action(*menu, "Recover Files/Folders")->trigger();
  EXPECT_EQ(recover.count(), 1);

  // Enabled entries are settled when the menu is created, so it is built again after the checks
  // have changed. Both highlighted rows are checked now, which leaves nothing to select.
  menu.reset(view.CreateContextMenu(Cell(0, 60)));
  EXPECT_FALSE(Action(*menu, "Select Highlighted")->isEnabled());
  Action(*menu, "Select Entire List")->trigger();
  // The command for the whole list also clears the highlight.
  EXPECT_TRUE(view.HighlightedRows().empty());
  EXPECT_EQ(model.ShownSelectionState(), SelectionState::All);

  // Four rows do not fill the 300 pixels of the view, so a point 2 pixels above the bottom lies on
  // no row.
  menu.reset(view.CreateContextMenu(QPoint(60, view.viewport()->height() - 2)));  // below the rows
  EXPECT_FALSE(Action(*menu, "Deselect Highlighted")->isEnabled());
  // All files are checked already.
  EXPECT_FALSE(Action(*menu, "Select Entire List")->isEnabled());
  Action(*menu, "Deselect Entire List")->trigger();
  EXPECT_EQ(model.ShownSelectionState(), SelectionState::None);

  ListContext busy;
  busy.scan_running = true;
  model.SetContext(busy);
  // While a scan runs there is no menu at all, and callers must expect null.
  EXPECT_EQ(view.CreateContextMenu(Cell(0, 60)), nullptr);
}

}  // namespace
}  // namespace qm
