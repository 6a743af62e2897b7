#pragma once
// The results beside and under the main window's buttons: the File Types
// and Folder List trees with their tabs, the list and the thumbnails, the
// preview pane, the filter and the counts of the status line. It knows
// which files are shown, checked and focused.
#include <QSplitter>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "browser/catalogue_guard.h"
#include "browser/filter.h"
#include "browser/list_commands.h"
#include "browser/selection.h"
#include "browser/selection_criteria.h"
#include "preview/preview_builder.h"
#include "session/job_runner.h"
#include "session/operation_state.h"
#include "shell/ui/desktop_session.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableView;
class QTreeView;

namespace qm {

class CatalogueTreeModel;
class FlowHost;
class PreviewPane;
class ResultListModel;
class StatusWindowWidget;
class ThumbnailView;

class ResultsPane : public QSplitter {
  Q_OBJECT

 public:
  ResultsPane(Session& session, CatalogueGuard& guard, const JobRunner& runner, const OperationState& state,
              StatusWindowWidget& collating, FlowHost& host);
  ~ResultsPane() override;

  ResultListModel& Model() { return *model_; }
  QTableView& List();
  // The tabs under the trees.
  enum Tab { kListTab = 0, kFolderTab = 1, kThumbTab = 2 };
  QTabBar& ViewTabs() { return *tabs_; }
  QTreeView& TypeTree() { return *type_tree_; }
  QTreeView& FolderTree() { return *folder_tree_; }
  CatalogueTreeModel& TypeTreeModel() { return *type_model_; }
  CatalogueTreeModel& FolderTreeModel() { return *folder_model_; }
  // The tree beside the list (the Thumb tab keeps the one that was shown).
  CatalogueKind ShownTree() const { return shown_tree_; }
  // Where the result layouts live: page 0 is the report layout (the list).
  // The thumbnail layout is added with SetThumbnailWidget and shown by the
  // Thumb tab; until then the Thumb tab shows the list.
  QStackedWidget& Layouts() { return *layouts_; }
  void SetThumbnailWidget(QWidget* widget);
  ThumbnailView& Thumbnails() { return *thumbnail_view_; }
  // Shows the files of a File Types node or Folder List node in the list.
  void ShowNode(CatalogueKind tree, std::uint32_t node);
  // Chooses the list's rows again from the current node (after a filter
  // changed which files are shown), and the trees' labels and type boxes.
  void RefreshListScope();
  // Held by whoever changes or reads the catalogues on this thread while a
  // scan may add to them (the store's hooks are the window's while it lives).
  std::recursive_mutex& CataloguesLock() { return guard_.Lock(); }
  // All, none or some of the shown files are checked (after each change).
  SelectionState Selection() const { return selection_state_; }
  // The store index of the file focused in the list or the thumbnails; -1 for none.
  qint64 FocusedFile() const { return focused_file_; }
  PreviewPane& Preview() { return *preview_; }

  // Placed by the window: the Filter and Preview buttons, and the status
  // line's filter picture and count of files found.
  QPushButton& FilterButton() { return *filter_button_; }
  QPushButton& PreviewButton() { return *preview_button_; }
  QLabel& FilterIndicator() { return *filter_indicator_; }
  QLabel& FilesFound() { return *files_found_; }

  const FilterSettings& Filters() const { return filters_; }
  // The Filter button: the filter dialog, and the filter applied on Apply.
  void Filter();
  // A source was chosen: a filter applied before is not meant for its scan.
  void SourceChosen() { filter_meant_for_next_scan_ = false; }
  // Before a scan of another source than the last one: a filter still on
  // is offered to be turned off.
  void OfferFilterOff(const std::string& source);
  // Restore Product Defaults: the filter goes off while no job runs.
  void TurnFilterOff();

  // Runs `work` with the Collating window up.
  void WhileCollating(const std::function<void()>& work);
  // The check marks replaced by what `criteria` selects; the view on show
  // lists its files again with their new marks.
  void ReplaceMarks(const SelectionCriteria& criteria);

  // The results are about to go: nothing is shown or built from them.
  void ForgetResults();
  // The results went: the list and the count of files found are empty.
  void ResultsCleared();
  // A scan ended: what it found is shown.
  void ShowResults();
  // The check marks changed; `checked` when the user checked a file.
  void SelectionChanged(bool checked);
  // The list's view of the operation state and the cluster size.
  void SyncListContext();
  // A job is starting: a preview being built reads the source it may replace.
  void StopPreviews();
  void SyncPreview();
  // Of the results on show (scanned or reloaded); 0 when unknown.
  std::int64_t SectorsPerCluster() const;

 signals:
  // The list's or a tree's menu asked for Recover.
  void recoverRequested();

 private:
  QWidget* BuildTrees();
  void BuildLayouts();
  void SwitchTab(int tab);
  void SyncTrees();
  // Detaches the trees and shows every file: the results are about to go.
  void ForgetTrees();
  // The File Types boxes follow the files; both trees' boxes are drawn again.
  void SyncBoxes();
  void TreeBoxClicked(CatalogueKind tree, std::uint32_t node);
  void TreeContextMenu(CatalogueKind tree, const QPoint& position);
  // Whether the right-click menus are offered now.
  bool MenusAllowed() const;
  void ThumbnailMenu(const QPoint& global_position, qint64 store_index);
  // The views after a filter was applied or taken off.
  void FilterChanged();
  void ShowFilesFound();
  void ShowFilterIndicator();
  // The focused file changed in the list or the thumbnails.
  void FocusChanged(qint64 store_index);
  void SetPreviewOpen(bool open);
  // The preview's request for a file; nothing while previews are suspended.
  std::optional<PreviewRequest> PreviewRequestFor(qint64 store_index) const;
  // Nothing is built from the results any more: they are about to change.
  void ResetPreview();

  Session& session_;
  ScanSession& scan_;
  CatalogueGuard& guard_;
  const JobRunner& runner_;
  const OperationState& state_;
  StatusWindowWidget& collating_;
  FlowHost& host_;

  FilterSettings filters_;
  // Apply was pressed in the filter dialog since a source was last chosen:
  // the filter is meant for the next scan, which does not ask about it.
  bool filter_meant_for_next_scan_ = false;
  QPushButton* filter_button_ = nullptr;
  QLabel* filter_indicator_ = nullptr;
  QLabel* files_found_ = nullptr;
  QTableView* list_ = nullptr;
  ResultListModel* model_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* trees_ = nullptr;
  QStackedWidget* layouts_ = nullptr;
  QWidget* thumbnails_ = nullptr;
  ThumbnailView* thumbnail_view_ = nullptr;
  PreviewPane* preview_ = nullptr;
  QPushButton* preview_button_ = nullptr;
  QTreeView* type_tree_ = nullptr;
  QTreeView* folder_tree_ = nullptr;
  CatalogueTreeModel* type_model_ = nullptr;
  CatalogueTreeModel* folder_model_ = nullptr;
  std::unique_ptr<SelectionCommands> commands_;
  CatalogueKind shown_tree_ = CatalogueKind::Types;
  std::uint32_t type_node_ = kNoNode;    // the File Types node on show
  std::uint32_t folder_node_ = kNoNode;  // the Folder List node on show
  qint64 focused_file_ = -1;
  bool selecting_ = false;  // the pane moves a tree's current node itself
  SelectionState selection_state_ = SelectionState::Partial;
};

}  // namespace qm
