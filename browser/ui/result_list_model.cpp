/*
 * Presents the store's found files as a flat table. rows_ holds store indexes in display order,
 * positions_ is its inverse, and examined_ tells how many records from the store's start have been
 * looked at, in scope or not. Refresh appends rows for records beyond examined_, SetScope collects
 * them anew, and the sort methods only permute rows_. Each of these must keep the three in step
 * and wrap its change in the matching Qt model signals, or views and selections would point at
 * wrong rows.
 */
#include "browser/ui/result_list_model.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

#include "browser/result_sort.h"
#include "browser/type_associations.h"
#include "common/ui/qt_text.h"

namespace qm {
namespace {

// The drawing coordinates below are written for this size and do not scale with it.
constexpr int kPictureSize = 16;

// The five check-box pictures: a box, ticked in green, or marked with what
// the last recovery did with the file.
QPixmap DrawCheckPicture(CheckPicture picture) {
  QPixmap pixmap(kPictureSize, kPictureSize);
  // A new pixmap's contents are undefined; the transparent fill also lets the row colour show
  // around the rounded corners.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(90, 90, 110), 1));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
  // Only the Ticked and Saved cases leave the switch by break and reach the tick drawn with this
  // pen; the others return their finished picture.
  QPen mark(QColor(30, 140, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (picture) {
    case CheckPicture::Unticked:
      return pixmap;
    case CheckPicture::Ticked:
      break;
    case CheckPicture::Saved:
      // A tick on a green ground: saved by the last recovery.
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(170, 225, 170));
      painter.drawRoundedRect(QRectF(2, 2, 12, 12), 2, 2);
      mark.setColor(QColor(0, 100, 0));
      break;
    case CheckPicture::SaveFailed:
      painter.setPen(QPen(QColor(200, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
      painter.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
      return pixmap;
    case CheckPicture::Skip:
      // An arrow passing by: left out of the recovery.
      painter.setPen(QPen(QColor(200, 130, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawLine(QPointF(4, 8), QPointF(12, 8));
      painter.drawLine(QPointF(9, 5), QPointF(12, 8));
      painter.drawLine(QPointF(9, 11), QPointF(12, 8));
      return pixmap;
  }
  painter.setPen(mark);
  QPainterPath tick;
  tick.moveTo(4, 8.5);
  tick.lineTo(7, 11.5);
  tick.lineTo(12, 4.5);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tick);
  return pixmap;
}

// A sheet with a folded corner, for files whose type has no icon of its own.
QIcon DrawGenericFileIcon() {
  QIcon themed = QIcon::fromTheme(QStringLiteral("text-x-generic"));
  if (!themed.isNull()) return themed;
  QPixmap pixmap(kPictureSize, kPictureSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(110, 110, 120));
  painter.setBrush(Qt::white);
  const QPointF sheet[] = {{3.5, 1.5}, {9.5, 1.5}, {12.5, 4.5}, {12.5, 14.5}, {3.5, 14.5}};
  painter.drawPolygon(sheet, 5);
  const QPointF fold[] = {{9.5, 1.5}, {9.5, 4.5}, {12.5, 4.5}};
  painter.drawPolyline(fold, 3);
  return QIcon(pixmap);
}

}  // namespace

ResultListModel::ResultListModel(ResultStore& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {
  // The store keeps this model as a viewer until the destructor removes it, so the store must
  // outlive the model.
  store_.AddViewer(*this);
}

ResultListModel::~ResultListModel() { store_.RemoveViewer(*this); }

void ResultListModel::RecordsRewriting() {
  // While this flag is set, Refresh adds nothing and SetScope collects no rows, so the list stays
  // empty until the rewriting ends.
  rewriting_ = true;
  Reset();
}

void ResultListModel::RecordsRewritten() {
  // The flag must be cleared first, because Refresh returns at once while it is set.
  rewriting_ = false;
  Refresh();
}

void ResultListModel::SetFiltersEnabled(bool enabled) {
  if (enabled == filters_enabled_) return;
  // The two settings count different stretches of the store, so the rows are collected again from
  // record 0 rather than appended to.
  Reset();
  filters_enabled_ = enabled;
  Refresh();
}

std::uint32_t ResultListModel::ListedCount() const {
  const std::uint32_t count = store_.Count();
  // The filter's files are taken as the first records of the store: with 1000 records and 200
  // shown, records 0 to 199 are listed.
  return filters_enabled_ ? std::min(store_.FilesShown(), count) : count;
}

void ResultListModel::Refresh() {
  if (rewriting_) return;
  const std::uint32_t listed = ListedCount();
  if (listed < examined_) {
    // The store was emptied behind the list's back: start again.
    Reset();
    // Reset has set examined_ to 0, so the repeated call cannot come back to this branch.
    Refresh();
    return;
  }
  if (listed == examined_) return;
  pending_.clear();
  // With examined_ at 100 and 150 records listed, only 100 to 149 are looked at. They are gathered
  // aside first because beginInsertRows needs the number of new rows before rows_ changes.
  CollectScopeRows(store_, examined_, listed, scope_, pending_);
  examined_ = listed;
  // This happens even when nothing new is in scope, so that positions_ covers each examined
  // record; those outside the scope keep kNoRow.
  positions_.resize(listed, kNoRow);
  if (pending_.empty()) return;
  const std::size_t shown = rows_.size();
  // The last row is inclusive: 20 new rows after 40 shown are announced as 40 to 59. They go at
  // the end, whatever the current sort.
  beginInsertRows(QModelIndex(), static_cast<int>(shown), static_cast<int>(shown + pending_.size() - 1));
  for (const std::uint32_t index : pending_) {
    positions_[index] = static_cast<std::uint32_t>(rows_.size());
    rows_.push_back(index);
  }
  endInsertRows();
}

void ResultListModel::Reset() {
  beginResetModel();
  rows_.clear();
  positions_.clear();
  examined_ = 0;
  endResetModel();
  // The collected order follows no column, so a sort mark must not survive the reset. The test
  // spares listeners a signal when there was none.
  if (sort_column_ != -1) ForgetSortColumn();
}

void ResultListModel::SetScope(const ListScope& scope) {
  beginResetModel();
  scope_ = scope;
  rows_.clear();
  examined_ = rewriting_ ? 0 : ListedCount();
  CollectScopeRows(store_, 0, examined_, scope_, rows_);
  RebuildPositions();
  endResetModel();
  // The rows were just collected in store order, so the column is sorted again. It comes back
  // ascending even if it was reversed before.
  if (sort_column_ >= 0) ResortAfterNodeChange(sort_column_);
}

void ResultListModel::RecordChanged(std::uint32_t store_index) {
  const int row = RowOf(store_index);
  // The whole row is repainted, since a record's state shows in its colour and pictures as well as
  // its text.
  if (row >= 0) emit dataChanged(index(row, 0), index(row, kListColumnCount - 1));
}

void ResultListModel::RepaintAll() {
  // Without rows the last index would be row -1, which is no valid range to announce.
  if (!rows_.empty())
    emit dataChanged(index(0, 0), index(rowCount() - 1, kListColumnCount - 1));
}

void ResultListModel::SetContext(const ListContext& context) {
  if (context == context_) return;
  context_ = context;
  // The new context changes cell texts only on repaint; the row order is left as it is.
  RepaintAll();
}

int ResultListModel::RowOf(std::uint32_t store_index) const {
  // A record has no row either because it has not been examined yet or because it lies outside the
  // scope.
  if (store_index >= positions_.size() || positions_[store_index] == kNoRow) return -1;
  return static_cast<int>(positions_[store_index]);
}

void ResultListModel::RebuildPositions() {
  // Each entry of rows_ must be below examined_. With examined_ at 5 and rows_ holding 3 and 1,
  // record 3 gets row 0, record 1 gets row 1 and the rest kNoRow.
  positions_.assign(examined_, kNoRow);
  for (std::size_t row = 0; row < rows_.size(); ++row)
    positions_[rows_[row]] = static_cast<std::uint32_t>(row);
}

// Reorders the rows while selections and the current item stay on their files. Each persistent
// index is remembered by its store index, then looked up in the rebuilt positions: a file in row 0
// of three is found in row 2 after a reversal. The reorder function may only permute, since a
// dropped record would have no row to return to.
template <typename Reorder>
void ResultListModel::ApplyOrder(Reorder reorder) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The list is read after the signal because views may create persistent indexes in answer to it.
  const QModelIndexList before = persistentIndexList();
  std::vector<std::uint32_t> records(static_cast<std::size_t>(before.size()));
  for (qsizetype i = 0; i < before.size(); ++i)
    records[static_cast<std::size_t>(i)] = rows_[static_cast<std::size_t>(before[i].row())];
  reorder(rows_);
  RebuildPositions();
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i)
    after.append(index(static_cast<int>(positions_[records[static_cast<std::size_t>(i)]]),
                       before[i].column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool ResultListModel::ClickSortColumn(int column) {
  if (Busy() || column < 0 || column >= kListColumnCount) return false;
  if (column == sort_column_) {
    // A second click flips the present order instead of sorting again, so files with equal values
    // change places too.
    ApplyOrder([](std::vector<std::uint32_t>& rows) { std::reverse(rows.begin(), rows.end()); });
    sort_reversed_ = !sort_reversed_;
  } else {
    ApplyOrder([&](std::vector<std::uint32_t>& rows) {
      SortRows(store_, rows, column, SortDirection::Ascending, context_);
    });
    sort_column_ = column;
    sort_reversed_ = false;
  }
  emit sortColumnChanged(sort_column_, sort_reversed_);
  return true;
}

void ResultListModel::ResortAfterNodeChange(int column) { sort(column, Qt::AscendingOrder); }

void ResultListModel::sort(int column, Qt::SortOrder order) {
  // Qt uses column -1 for no sorting; here it leaves the order and the sort mark untouched.
  if (column < 0 || column >= kListColumnCount) return;
  const bool reversed = order == Qt::DescendingOrder;
  ApplyOrder([&](std::vector<std::uint32_t>& rows) {
    SortRows(store_, rows, column,
             reversed ? SortDirection::Reversed : SortDirection::Ascending, context_);
  });
  sort_column_ = column;
  sort_reversed_ = reversed;
  emit sortColumnChanged(sort_column_, sort_reversed_);
}

void ResultListModel::ForgetSortColumn() {
  // Only the mark goes; the rows stay where they are, and the next click on any column sorts
  // ascending.
  sort_column_ = -1;
  sort_reversed_ = false;
  emit sortColumnChanged(-1, false);
}

bool ResultListModel::RowChecked(int row) const {
  return row >= 0 && row < rowCount() && LoadMark(RecordAt(row).checked) != 0;
}

bool ResultListModel::SetChecks(std::span<const int> rows, bool checked) {
  // The range starts out empty and grows over the valid rows: with 10 rows, the input 7, 2, 50
  // skips 50 and announces 2 to 7 in one signal. Rows between them are repainted without being
  // changed.
  int first = rowCount(), last = -1;
  for (const int row : rows) {
    if (row < 0 || row >= rowCount()) continue;
    SetChecked(store_.MutableRecord(StoreIndex(row)), checked);
    first = std::min(first, row);
    last = std::max(last, row);
  }
  if (last < 0) return false;
  ChecksChanged(first, last, checked);
  return true;
}

bool ResultListModel::ToggleChecks(std::span<const int> rows) {
  // A mixed selection becomes fully checked; only a fully checked one is cleared. An empty list
  // counts as fully checked, so nothing changes and false is returned.
  const bool all_checked =
      std::all_of(rows.begin(), rows.end(), [&](int row) { return RowChecked(row); });
  SetChecks(rows, !all_checked);
  return !all_checked;
}

void ResultListModel::SetAllChecks(bool checked) {
  // This walks the examined records, not rows_, so files outside the current scope are changed as
  // well.
  for (std::uint32_t i = 0; i < examined_; ++i) SetChecked(store_.MutableRecord(i), checked);
  if (examined_ > 0) ChecksChangedElsewhere(checked);
}

void ResultListModel::ChecksChangedElsewhere(bool checked) {
  // Callers that changed marks without going through SetChecks give no row range, so the whole
  // list is repainted.
  RepaintAll();
  if (sort_column_ == kCheckColumn) ForgetSortColumn();
  emit checksChanged(checked);
}

void ResultListModel::ChecksChanged(int first_row, int last_row, bool checked) {
  emit dataChanged(index(first_row, 0), index(last_row, kListColumnCount - 1));
  // A sort by the check marks no longer holds.
  if (sort_column_ == kCheckColumn) ForgetSortColumn();
  emit checksChanged(checked);
}

SelectionCount ResultListModel::CountShownSelection() const {
  // The count covers all examined records, including those the scope leaves out of the rows.
  return CountSelection(store_, examined_);
}

SelectionState ResultListModel::ShownSelectionState() const {
  // The qualifier is needed: the member of the same name would otherwise hide the free function.
  return qm::ShownSelectionState(store_, examined_);
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kListColumnCount;
}

// The pictures are drawn when first shown: a model may live where no
// window can (benchmarks), and none outlives the application.
const QPixmap& ResultListModel::CheckPixmap(CheckPicture picture) const {
  if (check_pictures_.empty()) {
    // The pictures are fetched by the enumerator's value, so this order must match the values of
    // CheckPicture, and a new one needs its entry here.
    for (const CheckPicture each : {CheckPicture::Unticked, CheckPicture::Ticked,
                                    CheckPicture::SaveFailed, CheckPicture::Skip, CheckPicture::Saved})
      check_pictures_.push_back(DrawCheckPicture(each));
  }
  return check_pictures_[static_cast<std::size_t>(picture)];
}

QIcon ResultListModel::GenericFileIcon() const {
  if (generic_icon_.isNull()) generic_icon_ = DrawGenericFileIcon();
  return generic_icon_;
}

QIcon ResultListModel::FileIcon(const FoundFile& record) const {
  const TextRef description = record.type_description;
  // Without a type description the associations are not asked at all, and the generic icon serves.
  if (associations_ == nullptr || description == kNoText || *store_.Text(description) == '\0')
    return GenericFileIcon();
  const std::optional<TypeAssociation> type = associations_->Lookup(store_.Text(record.extension));
  if (!type || type->icon_name.empty()) return GenericFileIcon();
  const QString name = QString::fromStdString(type->icon_name);
  auto found = icons_.constFind(name);
  if (found == icons_.constEnd()) {
    const QIcon icon = QIcon::fromTheme(name);
    // The fallback is stored under the name too, so an icon the theme lacks is searched for only
    // once.
    found = icons_.insert(name, icon.isNull() ? GenericFileIcon() : icon);
  }
  return *found;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  // This check must precede RecordAt, as an index kept from before a reset may point past the
  // rows.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= kListColumnCount)
    return {};
  const int column = index.column();
  const FoundFile& record = RecordAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
      if (column == kCheckColumn) return {};
      return FromUtf8(ListCellText(store_, record, column, context_));
    case Qt::BackgroundRole: {
      // The colour is asked for with the display row, not the store index, so it is worked out
      // anew when sorting moves a file.
      const Rgb rgb = RowColourRgb(RowBackground(record, static_cast<std::uint32_t>(index.row()), false));
      return QColor(rgb.red, rgb.green, rgb.blue);
    }
    case Qt::ForegroundRole:
      // The row colours are light whatever the desktop's theme.
      return QColor(Qt::black);
    case Qt::CheckStateRole:
      if (column != kCheckColumn) return {};
      return LoadMark(record.checked) != 0 ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
      if (column == kCheckColumn) return CheckPixmap(CheckPictureOf(record));
      if (column == kNameColumn) return FileIcon(record);
      return {};
    case kStoreIndexRole:
      return QVariant::fromValue<quint32>(StoreIndex(index.row()));
    default:
      return {};
  }
}

bool ResultListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid() || index.column() != kCheckColumn) return false;
  const int row = index.row();
  // Only Qt::Checked ticks the row; a partly checked value clears it. The single row takes the
  // same path as a group, including the signals.
  return SetChecks(std::span(&row, 1), value.toInt() == Qt::Checked);
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers get no text from the model.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kListColumnCount)
    return {};
  const std::string_view header = ListHeaders()[static_cast<std::size_t>(section)];
  return FromUtf8(header);
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  // Only the check column offers a box, matching the column that setData accepts.
  if (index.column() == kCheckColumn) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

}  // namespace qm
