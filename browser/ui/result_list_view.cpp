/*
 * Turns clicks, keys and menu choices on the report layout into calls on the model, which holds
 * the row order and reaches the checks. The highlighted rows come from Qt's selection model at the
 * moment of use; the catalogue commands instead take store indexes fixed when the menu is built. A
 * press on a check box is kept from QTableView together with its release, so the highlight it acts
 * on stays as it was. The header arrow follows the model through SyncSortIndicator().
 */
#include "browser/ui/result_list_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>

#include "browser/list_commands.h"
#include "browser/ui/result_list_model.h"

namespace qm {
namespace {

// Widths of the columns on the first run; later runs restore the user's.
constexpr int kFirstRunWidths[kListColumnCount] = {26, 220, 150, 90, 220, 90,
                                                   90, 130, 90, 90, 90, 200};

QColor ToColor(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// Draws the check column's picture without Qt's own check box, and lets a
// renamed or failed file keep its colour while highlighted.
class RowDelegate : public QStyledItemDelegate {
 public:
  RowDelegate(ResultListModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base call comes first: it sets the check indicator flag from the model's data, so
    // clearing the flag earlier would be undone.
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() == kCheckColumn) {
      option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
      option->decorationAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
    // RecordAt() indexes the row vector without a range check, so a row past the end must be
    // turned away before the record is read.
    if ((option->state & QStyle::State_Selected) && index.row() < model_.rowCount()) {
      const RowColour colour =
          RowBackground(model_.RecordAt(index.row()), static_cast<std::uint32_t>(index.row()), true);
      if (colour != RowColour::Highlighted) {
        option->state &= ~QStyle::State_Selected;
        option->backgroundBrush = ToColor(RowColourRgb(colour));
      }
    }
  }

  // Checks change through the view's own click rules, never the delegate's.
  bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                   const QModelIndex&) override {
    return false;
  }

 private:
  ResultListModel& model_;
};

}  // namespace

ResultListView::ResultListView(ResultListModel& model, QWidget* parent)
    : QTableView(parent), model_(model) {
  // The model goes in first: it gives the header its sections, and the column widths and resize
  // mode set below need those to exist.
  setModel(&model_);
  setItemDelegate(new RowDelegate(model_, this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Qt's own sorting would call the model's sort() directly and so pass by ClickSortColumn(),
  // which refuses clicks while busy.
  setSortingEnabled(false);
  setShowGrid(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setIconSize(QSize(16, 16));
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

  // One height for every row: nothing is measured per row.
  QHeaderView* rows = verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  // A font 15 pixels high gives 19, raised to 20; one 20 pixels high gives 24. The minimum leaves
  // room for the 16-pixel icons.
  rows->setDefaultSectionSize(std::max(20, fontMetrics().height() + 4));

  QHeaderView* header = horizontalHeader();
  header->setSectionsClickable(true);
  header->setSectionsMovable(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSortIndicatorShown(false);
  for (int column = 0; column < kListColumnCount; ++column)
    setColumnWidth(column, kFirstRunWidths[column]);
  header->setSectionResizeMode(kCheckColumn, QHeaderView::Fixed);

  // The highlight colour of the rows, whatever the desktop's theme.
  QPalette colours = palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Highlight, ToColor(RowColourRgb(RowColour::Highlighted)));
    colours.setColor(group, QPalette::HighlightedText, Qt::black);
  }
  setPalette(colours);

  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    if (model_.ClickSortColumn(column) && currentIndex().isValid())
      scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    // Runs even for a refused click: the header has already moved its arrow by itself, and this
    // puts it back to the model's state.
    SyncSortIndicator();
  });
  connect(&model_, &ResultListModel::sortColumnChanged, this, &ResultListView::SyncSortIndicator);
}

void ResultListView::SyncSortIndicator() {
  QHeaderView* header = horizontalHeader();
  const int column = model_.SortColumn();
  header->setSortIndicatorShown(column >= 0);
  if (column >= 0)
    header->setSortIndicator(column, model_.SortReversed() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

std::vector<int> ResultListView::HighlightedRows() const {
  std::vector<int> rows;
  if (selectionModel() == nullptr) return rows;
  // Ranges rather than indexes: a million highlighted rows are a few ranges.
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  // Ranges come in no promised row order and may meet on a row: 7 and 3 to 5 give 7, 3, 4, 5,
  // sorted to 3, 4, 5, 7.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

std::vector<std::uint32_t> ResultListView::HighlightedRecords() const {
  std::vector<std::uint32_t> records;
  for (const int row : HighlightedRows()) records.push_back(model_.StoreIndex(row));
  return records;
}

void ResultListView::CheckHighlighted(bool checked) {
  const std::vector<int> rows = HighlightedRows();
  model_.SetChecks(rows, checked);
}

void ResultListView::CheckEntireList(bool checked) {
  clearSelection();
  model_.SetAllChecks(checked);
}

void ResultListView::ToggleHighlighted() {
  const std::vector<int> rows = HighlightedRows();
  if (!rows.empty()) model_.ToggleChecks(rows);
}

bool ResultListView::InCheckArea(const QPoint& position) const {
  // The column's viewport position takes horizontal scrolling into account: with the column at
  // -10, a click at x 13 gives 23 and hits, x 14 gives 24 and misses.
  const int x = position.x() - columnViewportPosition(kCheckColumn);
  return x >= 0 && x < kCheckAreaWidth;
}

// The new state is read once from the clicked row and then set on all, so a row listed twice is
// not inverted twice. With rows 3 and 4 highlighted and checked, a click on unchecked row 9 checks
// all three; a click on row 3 passes 3, 4, 3 and unchecks both.
void ResultListView::ClickCheckBox(int row) {
  std::vector<int> rows = HighlightedRows();
  rows.push_back(row);
  model_.SetChecks(rows, !model_.RowChecked(row));
}

void ResultListView::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Space still goes to Qt, which uses it to change the highlight of the current row.
  if (event->key() == Qt::Key_Space && !(event->modifiers() & Qt::ControlModifier)) {
    ToggleHighlighted();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void ResultListView::mousePressEvent(QMouseEvent* event) {
  const QPoint position = event->position().toPoint();
  const QModelIndex index = indexAt(position);
  if (event->button() == Qt::LeftButton && index.isValid() && InCheckArea(position)) {
    ClickCheckBox(index.row());
    // The base class never saw this press, so its release is held back as well.
    swallow_release_ = true;
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

void ResultListView::mouseReleaseEvent(QMouseEvent* event) {
  if (swallow_release_) {
    swallow_release_ = false;
    event->accept();
    return;
  }
  QTableView::mouseReleaseEvent(event);
}

// Qt delivers a press and a release before the double click. On the box both clicks count, so an
// unchecked file ends unchecked; elsewhere the first press just highlights and the file is
// inverted once, without the other highlighted rows.
void ResultListView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint position = event->position().toPoint();
  const QModelIndex index = indexAt(position);
  if (event->button() == Qt::LeftButton && index.isValid()) {
    if (InCheckArea(position)) {
      // The second click of a quick pair on the box counts as a click.
      ClickCheckBox(index.row());
      swallow_release_ = true;
      event->accept();
      return;
    }
    const int row = index.row();
    model_.SetChecks(std::span(&row, 1), !model_.RowChecked(row));
  }
  QTableView::mouseDoubleClickEvent(event);
}

QMenu* ResultListView::CreateContextMenu(const QPoint& position) {
  return CreateMenu(HighlightedRecords(), indexAt(position).isValid(), false);
}

QMenu* ResultListView::CreateThumbnailMenu(qint64 focused_record) {
  std::vector<std::uint32_t> records;
  if (focused_record >= 0) records.push_back(static_cast<std::uint32_t>(focused_record));
  return CreateMenu(records, !records.empty(), true);
}

QMenu* ResultListView::CreateMenu(const std::vector<std::uint32_t>& records, bool on_row, bool thumbnails) {
  if (model_.Busy() || model_.rowCount() == 0) return nullptr;
  auto* menu = new QMenu(this);
  if (commands_ != nullptr) {
    AddCommandItems(*menu, records, on_row, thumbnails);
  } else {
    const std::vector<int> highlighted = HighlightedRows();
    const bool any = std::any_of(highlighted.begin(), highlighted.end(),
                                 [&](int row) { return model_.RowChecked(row); });
    // all_of is true for an empty range, hence the separate test. With one of two highlighted rows
    // checked, `any` holds and `all` does not, so both items are enabled.
    const bool all = !highlighted.empty() &&
                     std::all_of(highlighted.begin(), highlighted.end(),
                                 [&](int row) { return model_.RowChecked(row); });
    menu->addAction(tr("Select Highlighted"), this, [this] { CheckHighlighted(true); })
        ->setEnabled(on_row && !highlighted.empty() && !all);
    menu->addAction(tr("Deselect Highlighted"), this, [this] { CheckHighlighted(false); })
        ->setEnabled(on_row && any);
    menu->addSeparator();
    const SelectionState state = model_.ShownSelectionState();
    menu->addAction(tr("Select Entire List"), this, [this] { CheckEntireList(true); })
        ->setEnabled(state != SelectionState::All);
    menu->addAction(tr("Deselect Entire List"), this, [this] { CheckEntireList(false); })
        ->setEnabled(state != SelectionState::None);
  }
  menu->addSeparator();
  menu->addAction(tr("Recover Files/Folders"), this, &ResultListView::recoverRequested);
  return menu;
}

void ResultListView::AddCommandItems(QMenu& menu, const std::vector<std::uint32_t>& records, bool on_row,
                                     bool thumbnails) {
  using Reach = SelectionCommands::ListReach;
  const ListScope scope = model_.Scope();
  const std::uint32_t folder = scope.tree == CatalogueKind::Folders ? scope.node : kNoNode;
  const struct {
    Reach reach;
    const char* select;
    const char* deselect;
  } items[] = {
      {Reach::Highlighted, "Select Highlighted", "Deselect Highlighted"},
      {Reach::FileType, "Select All of the File Type", "Deselect All of the File Type"},
      {Reach::Folder, "Select Folder", "Deselect Folder"},
      {Reach::FolderAndSubfolders, "Select Folder and Subfolders", "Deselect Folder and Subfolders"},
      {Reach::EntireList, "Select Entire List", "Deselect Entire List"},
  };
  // commands_lock_ must be set whenever commands_ is. This hold ends with the function, so an item
  // chosen later takes the lock anew.
  std::lock_guard hold(*commands_lock_);
  commands_->SetListed(model_.ExaminedCount());
  for (const auto& item : items) {
    const CommandEnabling enabling = commands_->ListEnabling(item.reach, records, folder, on_row);
    for (const bool check : {true, false}) {
      // The lambda copies the records and the folder because it runs after this function has
      // returned; it acts on the files the menu was built for.
      QAction* action = menu.addAction(tr(check ? item.select : item.deselect), this,
                                       [this, reach = item.reach, check, records, folder] {
                                         {
                                           std::lock_guard again(*commands_lock_);
                                           commands_->SetListed(model_.ExaminedCount());
                                           commands_->RunList(reach, check, records, folder);
                                         }
                                         if (reach == Reach::EntireList) clearSelection();
                                         // The command worked past the model, so the model is told
                                         // to redraw and to emit checksChanged, by now outside the
                                         // lock taken above.
                                         model_.ChecksChangedElsewhere(check);
                                       });
      // Type and folder items reach beyond one file: the thumbnail layout leaves them out.
      const bool offered = !thumbnails || item.reach == Reach::Highlighted || item.reach == Reach::EntireList;
      action->setEnabled(offered && (check ? enabling.select : enabling.deselect));
    }
    // The two folder pairs stay in one group. The separator after the last pair meets the one
    // CreateMenu() adds, and QMenu shows such neighbours as one.
    if (item.reach != Reach::Folder) menu.addSeparator();
  }
}

void ResultListView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CreateContextMenu(event->pos());
  if (menu == nullptr) return;
  // popup() returns at once, so the menu cannot be deleted here; the attribute frees it when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void ResultListView::keyboardSearch(const QString&) {}

// qint64 holds any 32-bit store index as well as -1, which is sent when no row is current.
void ResultListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  emit focusedFileChanged(current.isValid() ? static_cast<qint64>(model_.StoreIndex(current.row())) : -1);
}

}  // namespace qm
