#pragma once
// The result list's report layout: a table over ResultListModel with rows of
// one fixed height, so a million rows cost nothing until they are drawn.
//
// Checking files: a click within the first 24 pixels of a row inverts that
// file's check and gives the same state to every highlighted row; a double
// click on a row inverts its check; Space unchecks the highlighted rows when
// all are checked and checks them otherwise. A click on a column header sorts
// by it, a second click reverses. Letters do not search the list.
#include <QPointer>
#include <QTableView>
#include <cstdint>
#include <mutex>
#include <vector>

class QMenu;

namespace qm {

class ResultListModel;
class SelectionCommands;

class ResultListView : public QTableView {
  Q_OBJECT

 public:
  // The width of the check-box area at the left of every row.
  static constexpr int kCheckAreaWidth = 24;

  explicit ResultListView(ResultListModel& model, QWidget* parent = nullptr);

  ResultListModel& Model() { return model_; }

  // The highlighted rows, in ascending order, and their store records.
  std::vector<int> HighlightedRows() const;
  std::vector<std::uint32_t> HighlightedRecords() const;

  // The selection commands the right-click menu offers beyond the list's
  // own (type, folder), run under the catalogues' lock. Without them the
  // menu offers the highlighted rows, the entire list and recovery.
  void SetSelectionCommands(SelectionCommands* commands, std::recursive_mutex* lock) {
    commands_ = commands;
    commands_lock_ = lock;
  }

  // The list's commands.
  void CheckHighlighted(bool checked);  // Select / Deselect Highlighted
  void CheckEntireList(bool checked);   // Select / Deselect Entire List
  void ToggleHighlighted();             // the Space key

  // The right-click menu for a click at `position` (viewport coordinates),
  // or null when none is offered: while the list is empty (nothing scanned
  // in this run and nothing reloaded) or a scan or disk operation runs. The
  // caller owns it.
  QMenu* CreateContextMenu(const QPoint& position);
  // The same menu for the thumbnail layout, which acts on the focused file
  // (-1: none): only its highlight pair and the entire-list pair are offered.
  QMenu* CreateThumbnailMenu(qint64 focused_record);

 signals:
  // The focused row changed: the store index of its file, or -1.
  void focusedFileChanged(qint64 store_index);
  // "Recover Files/Folders" was chosen.
  void recoverRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyboardSearch(const QString& search) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  bool InCheckArea(const QPoint& position) const;
  // A click on a row's box: inverts the row's check and applies it to the
  // highlighted rows as well.
  void ClickCheckBox(int row);
  void SyncSortIndicator();

  // The command items for `records` (the highlighted files, or the focused
  // one in the thumbnail layout, where only the highlight and entire-list
  // pairs apply).
  void AddCommandItems(QMenu& menu, const std::vector<std::uint32_t>& records, bool on_row, bool thumbnails);
  QMenu* CreateMenu(const std::vector<std::uint32_t>& records, bool on_row, bool thumbnails);

  ResultListModel& model_;
  SelectionCommands* commands_ = nullptr;
  std::recursive_mutex* commands_lock_ = nullptr;
  bool swallow_release_ = false;
};

}  // namespace qm
