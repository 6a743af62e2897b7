#pragma once
// The result list's table model, report layout. It reads the records where
// they lie in the store and copies none: all it keeps is the row order, a
// vector of store indexes, and the inverse map from store index to row.
//
// The shown files are the first records of the store: those that pass the
// filter while filters are enabled (the store keeps them at the front), else
// all of them. The rows are the shown files of the current scope: all of
// them, those of one type, or those directly in one folder (SetScope). While
// a scan adds records the store only grows at the end, so Refresh() appends
// the new indexes of the scope's files as rows; the records below the
// store's published count are complete and stay where they are.
//
// While a worker rewrites published records (the store's rewrite phase) the
// model holds no rows, so neither the view nor any caller can reach a record,
// and Refresh() adds none; the rows come back, in store order, when the phase
// ends.
#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <cstdint>
#include <span>
#include <vector>

#include "browser/list_commands.h"
#include "browser/list_texts.h"
#include "browser/selection.h"
#include "scan/result_store.h"

namespace qm {

class TypeAssociations;

class ResultListModel : public QAbstractTableModel, private RecordViewer {
  Q_OBJECT

 public:
  // Data roles beyond Qt's: the row's store index (quint32).
  static constexpr int kStoreIndexRole = Qt::UserRole;

  explicit ResultListModel(ResultStore& store, QObject* parent = nullptr);
  ~ResultListModel() override;

  // --- The shown set -------------------------------------------------------
  // With filters enabled only the files that pass the filter are shown.
  void SetFiltersEnabled(bool enabled);
  bool FiltersEnabled() const { return filters_enabled_; }
  // The number of shown files in the store now.
  std::uint32_t ListedCount() const;
  // The shown files the rows were chosen from (Refresh() takes in the rest).
  std::uint32_t ExaminedCount() const { return examined_; }
  // Shows the files of the scope, in store order, then sorted ascending by
  // the remembered sort column. One pass over the shown files. Also the way
  // to choose the rows again after the shown set changed (a filter applied).
  void SetScope(const ListScope& scope);
  const ListScope& Scope() const { return scope_; }
  // Shows the records the store has added since the last call. Never reads
  // past the store's published count; does nothing during a rewrite phase.
  void Refresh();
  // Forgets every row and the sort column: the store is about to be emptied
  // or refilled. Refresh() shows its records again.
  void Reset();
  // A worker changed the marks of this record: its row is drawn again.
  void RecordChanged(std::uint32_t store_index);
  // Every row is drawn again (many marks changed at once).
  void RepaintAll();

  // What the program is doing, which some columns show. While a scan or
  // another disk operation runs, column clicks do not sort.
  void SetContext(const ListContext& context);
  const ListContext& Context() const { return context_; }
  bool Busy() const { return context_.scan_running || context_.operation_running; }

  // File icons come from the type associations; without them every file
  // gets the generic picture.
  void SetTypeAssociations(TypeAssociations* associations) { associations_ = associations; }

  // --- Rows ------------------------------------------------------------------
  std::uint32_t StoreIndex(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  const FoundFile& RecordAt(int row) const { return store_.Record(StoreIndex(row)); }
  // The row that shows the record, or -1.
  int RowOf(std::uint32_t store_index) const;
  // Store indexes in the order the rows show them (for the export and the
  // printed listing, which follow the list's order).
  const std::vector<std::uint32_t>& RowOrder() const { return rows_; }

  // --- Sorting ---------------------------------------------------------------
  // A click on a column header: sorts by the column, or reverses the rows
  // when it is already the sort column. Ignored (false) while busy.
  bool ClickSortColumn(int column);
  // Sorts ascending by the column and makes it the sort column (after the
  // shown set changed).
  void ResortAfterNodeChange(int column);
  // The column the rows were last sorted by, -1 for none.
  int SortColumn() const { return sort_column_; }
  // The rows are the column's order turned around.
  bool SortReversed() const { return sort_reversed_; }
  void ForgetSortColumn();

  // --- Checks ----------------------------------------------------------------
  // Checks or unchecks the files of these rows. Rows outside the list are
  // ignored. Returns whether any row changed.
  bool SetChecks(std::span<const int> rows, bool checked);
  // The Space key: unchecks the rows when every one is checked, else checks
  // them all. Returns the state they were given.
  bool ToggleChecks(std::span<const int> rows);
  // Checks or unchecks every shown file.
  void SetAllChecks(bool checked);
  // Files were checked or unchecked by a command outside the list: every
  // row is drawn again, a sort by the check column is forgotten and
  // checksChanged is emitted.
  void ChecksChangedElsewhere(bool checked);
  bool RowChecked(int row) const;
  // What a recovery would save, for the status line, and the overall state
  // of the shown files (not only the rows of the scope).
  SelectionCount CountShownSelection() const;
  SelectionState ShownSelectionState() const;

  // --- QAbstractTableModel ---------------------------------------------------
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Sorts by the column in the given order and makes it the sort column.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 signals:
  // Files were checked or unchecked by the list. `checked`: the change
  // checked files (the recovery tip is offered then).
  void checksChanged(bool checked);
  // The sort column or its direction changed; column -1: none.
  void sortColumnChanged(int column, bool reversed);

 private:
  // RecordViewer: the store's rewrite phase starts and ends.
  void RecordsRewriting() override;
  void RecordsRewritten() override;
  // Reorders the rows, keeping the view's selection and current row on the
  // same records.
  template <typename Reorder>
  void ApplyOrder(Reorder reorder);
  void RebuildPositions();
  void ChecksChanged(int first_row, int last_row, bool checked);
  QIcon FileIcon(const FoundFile& record) const;
  QIcon GenericFileIcon() const;
  const QPixmap& CheckPixmap(CheckPicture picture) const;

  ResultStore& store_;
  ListContext context_;
  bool filters_enabled_ = false;
  bool rewriting_ = false;  // set and read on the GUI thread only
  TypeAssociations* associations_ = nullptr;
  std::vector<std::uint32_t> rows_;       // row -> store index
  std::vector<std::uint32_t> positions_;  // store index -> row, kNoRow when not a row
  static constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;
  std::vector<std::uint32_t> pending_;  // rows a refresh adds, memory reused
  std::uint32_t examined_ = 0;  // shown files looked at for the scope
  ListScope scope_;
  int sort_column_ = -1;
  bool sort_reversed_ = false;
  mutable QHash<QString, QIcon> icons_;  // by icon name
  mutable QIcon generic_icon_;
  mutable std::vector<QPixmap> check_pictures_;  // by CheckPicture
};

}  // namespace qm
