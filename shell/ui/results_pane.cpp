/*
 * Joins the trees, the result list or thumbnails, and the preview in one splitter and keeps them
 * in step with the store while jobs run. A node picked in a tree goes through ShowNode, which
 * turns it into a scope for the list model; a focused file goes through FocusChanged to the
 * preview and the cluster map. Marks and filter are changed under the guard's lock, and the model
 * rebuilds its rows after that lock is released. Signals and two timers bring in what a scan adds.
 * The focused file is kept as a store index, so it is dropped when results are forgotten or the
 * filter changes.
 */
#include "shell/ui/results_pane.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "browser/list_texts.h"
#include "browser/ui/catalogue_tree_model.h"
#include "browser/ui/filter_dialog.h"
#include "browser/ui/result_list_model.h"
#include "browser/ui/result_list_view.h"
#include "browser/ui/thumbnail_view.h"
#include "common/ui/qt_text.h"
#include "preview/cluster_map.h"
#include "preview/ui/cluster_map_widget.h"
#include "preview/ui/preview_pane.h"
#include "session/tip_texts.h"
#include "shell/ui/flow_host.h"
#include "shell/ui/icons.h"
#include "shell/ui/status_window_widget.h"

namespace qm {

ResultsPane::ResultsPane(Session& session, CatalogueGuard& guard, const JobRunner& runner,
                         const OperationState& state, StatusWindowWidget& collating, FlowHost& host)
    : QSplitter(Qt::Horizontal),
      session_(session),
      scan_(session.scan),
      guard_(guard),
      runner_(runner),
      state_(state),
      collating_(collating),
      host_(host) {
  filter_button_ = new QPushButton(MakeIcon(IconName::Filter), tr("Filter"));
  filter_button_->setToolTip(tr("File filter settings"));
  connect(filter_button_, &QPushButton::clicked, this, &ResultsPane::Filter);
  preview_button_ = new QPushButton(MakeIcon(IconName::Preview), QString());
  filter_indicator_ = new QLabel;
  filter_indicator_->setObjectName(QStringLiteral("filterIndicator"));
  files_found_ = new QLabel(QString::fromStdString(FilesFoundText(0)));
  files_found_->setObjectName(QStringLiteral("filesFound"));
  // Has to come after the preview button is made, since SetPreviewOpen labels it, and before the
  // connections below, which use model_ as a sender.
  BuildLayouts();

  connect(&session_.front_end, &QtFrontEnd::filesFoundChanged, this,
          [this] { files_found_->setText(session_.front_end.TakeFilesFound()); });
  // New rows are shown ten times a second: drawing the list after every
  // turn of the event loop would keep the window busy while a scan adds files.
  auto* list_refresh = new QTimer(this);
  list_refresh->setSingleShot(true);
  list_refresh->setInterval(100);
  connect(list_refresh, &QTimer::timeout, this, [this] { model_->Refresh(); });
  connect(&session_.front_end, &QtFrontEnd::listCountChanged, this, [this, list_refresh] {
    session_.front_end.TakeListCount();
    // A running timer is left alone. Restarting it on each signal would push the refresh back for
    // as long as signals keep coming less than 100 ms apart; this way rows appear at most about
    // 100 ms after the first one.
    if (!list_refresh->isActive()) list_refresh->start();
  });
  connect(&session_.front_end, &QtFrontEnd::recordChanged, this,
          [this](quint32 index) { model_->RecordChanged(index); });
  connect(model_, &ResultListModel::checksChanged, this, &ResultsPane::SelectionChanged);
  // A deep scan files the records into new folders: the folder view starts again.
  guard_.folders_relinked = [this] {
    folder_model_->Sync();
    if (shown_tree_ == CatalogueKind::Folders) ShowNode(CatalogueKind::Folders, folder_model_->RootNode());
  };
  // The trees take in what a scan added a few times a second.
  auto* tree_watch = new QTimer(this);
  connect(tree_watch, &QTimer::timeout, this, &ResultsPane::SyncTrees);
  connect(tree_watch, &QTimer::timeout, this, &ResultsPane::SyncPreview);
  tree_watch->start(250);
  model_->Refresh();
  SyncTrees();
  ShowFilesFound();
  ShowFilterIndicator();
}

ResultsPane::~ResultsPane() = default;

void ResultsPane::BuildLayouts() {
  model_ = new ResultListModel(scan_.store, this);
  model_->SetTypeAssociations(&scan_.associations);
  auto* list = new ResultListView(*model_);
  connect(list, &ResultListView::recoverRequested, this, &ResultsPane::recoverRequested);
  connect(list, &ResultListView::focusedFileChanged, this, &ResultsPane::FocusChanged);
  list_ = list;
  setChildrenCollapsible(false);
  // The trees come first: BuildTrees also makes tabs_, which SetThumbnailWidget reads, and the two
  // tree models, whose boxes the selection commands need at the end.
  addWidget(BuildTrees());
  layouts_ = new QStackedWidget;
  layouts_->addWidget(list_);
  addWidget(layouts_);
  thumbnail_view_ = new ThumbnailView(*model_);
  // List and thumbnails share one selection model, so the selection and the current file carry
  // over when the tab changes.
  thumbnail_view_->SetSelectionModel(list_->selectionModel());
  // No pictures are read while a job runs: a scan may be replacing the source.
  thumbnail_view_->SetDataSource(
      [this]() -> std::optional<FileDataSource> { return runner_.Busy() ? std::nullopt : scan_.FileData(); });
  connect(thumbnail_view_, &ThumbnailView::focusedFileChanged, this, &ResultsPane::FocusChanged);
  connect(thumbnail_view_, &ThumbnailView::fileMenuRequested, this, &ResultsPane::ThumbnailMenu);
  SetThumbnailWidget(thumbnail_view_);
  preview_ = new PreviewPane;
  preview_->make_request = [this](qint64 index) { return PreviewRequestFor(index); };
  preview_->SetMediaFolder(session_.state_dir);
  addWidget(preview_);
  // Index 1 is the stack of list and thumbnails, between the trees and the preview; it takes the
  // extra width when the window grows.
  setStretchFactor(1, 1);
  setSizes({260, 640, 380});
  // The option bit means closed, so a set bit makes the click open the pane and a clear bit makes
  // it close. The call below uses the opposite test because it restores the stored state instead
  // of switching it.
  connect(preview_button_, &QPushButton::clicked, this,
          [this] { SetPreviewOpen((session_.options.word0 & kOptionPreviewClosed) != 0); });
  SetPreviewOpen((session_.options.word0 & kOptionPreviewClosed) == 0);
  commands_ = std::make_unique<SelectionCommands>(scan_.store, scan_.catalogues, type_model_->Boxes(),
                                                  folder_model_->Boxes());
  list->SetSelectionCommands(commands_.get(), &guard_.Lock());
}

// ForgetTrees clears focused_file_, so it has to run before ResetPreview, which hands that index
// back to the preview.
void ResultsPane::ForgetResults() {
  model_->Reset();
  ForgetTrees();
  ResetPreview();
}

void ResultsPane::ShowResults() {
  model_->Refresh();
  SyncTrees();
  SyncBoxes();
  ShowFilesFound();
}

// Writes a count of zero directly instead of asking the store, and leaves the trees and the
// preview alone.
void ResultsPane::ResultsCleared() {
  model_->Refresh();
  files_found_->setText(QString::fromStdString(FilesFoundText(0)));
}

void ResultsPane::TurnFilterOff() {
  if (!filters_.enabled || runner_.Busy()) return;
  {
    std::lock_guard hold(guard_.Lock());
    // The qm:: is needed: inside the class the plain name finds this member, which hides the free
    // function.
    qm::TurnFilterOff(filters_, scan_.store, scan_.catalogues);
  }
  FilterChanged();
}

void ResultsPane::WhileCollating(const std::function<void()>& work) {
  collating_.Open(StatusKind::Collating);
  work();
  collating_.Close();
}

void ResultsPane::ReplaceMarks(const SelectionCriteria& criteria) {
  {
    std::lock_guard hold(guard_.Lock());
    ApplySelectionCriteria(criteria, scan_.store);
  }
  model_->ForgetSortColumn();
  // Setting the scope the model already has is how its rows are built again here. ShowNode would
  // not do, as it returns early when the scope is unchanged.
  model_->SetScope(model_->Scope());
}

void ResultsPane::StopPreviews() { preview_->StopBuilding(); }

QTableView& ResultsPane::List() { return *list_; }

// The session's volume changes hands at the end of a scan job, so it is
// read only while no job runs.
std::int64_t ResultsPane::SectorsPerCluster() const {
  // 0 means that the cluster size is not known at the moment; PreviewRequestFor and SyncPreview
  // then do without the file's data. Finished results take precedence over the session's own
  // value.
  if (runner_.Busy()) return 0;
  if (scan_.Results()) return scan_.Results()->sectors_per_cluster;
  return scan_.SectorsPerCluster();
}

void ResultsPane::SyncListContext() {
  // Starts from the present context, so that fields not set here keep their values.
  ListContext context = model_->Context();
  context.sectors_per_cluster = SectorsPerCluster();
  context.scan_running = state_.busy && state_.scanning;
  // Copying a drive counts as an operation but not as a scan: while imaging, scan_running is false
  // and operation_running is true.
  context.operation_running = state_.busy && (state_.scanning || state_.imaging);
  model_->SetContext(context);
}

// Runs after marks change in the list and, with false, after a filter change. The tip is offered
// only when something was checked, not when it was unchecked.
void ResultsPane::SelectionChanged(bool checked) {
  host_.SetStatus(FromUtf8(SelectionStatusText(model_->CountShownSelection())));
  SyncBoxes();
  if (checked) host_.OfferTip(qm::OfferTip(session_.tips, FileRecoveryTip()));
}

void ResultsPane::SyncBoxes() {
  {
    std::lock_guard hold(guard_.Lock());
    // The commands work with the count given to them last, so every user of them in this class
    // passes the current one first, under the same lock.
    commands_->SetListed(model_->ExaminedCount());
    commands_->SyncTypeBoxes();
  }
  type_model_->BoxesChanged();
  folder_model_->BoxesChanged();
  selection_state_ = model_->ShownSelectionState();
}

QWidget* ResultsPane::BuildTrees() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  trees_ = new QStackedWidget;
  type_model_ = new CatalogueTreeModel(guard_, CatalogueKind::Types, this);
  folder_model_ = new CatalogueTreeModel(guard_, CatalogueKind::Folders, this);
  for (CatalogueTreeModel* model : {type_model_, folder_model_}) {
    const CatalogueKind kind = model->Kind();
    auto* tree = new QTreeView;
    tree->setModel(model);
    tree->setHeaderHidden(true);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this, kind](const QPoint& position) { TreeContextMenu(kind, position); });
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, kind](const QModelIndex& current) {
              // selecting_ is set while the code itself moves the current node, which must not
              // count as a pick by the user. The last test keeps the hidden tree from changing the
              // list.
              if (selecting_ || !current.isValid() || kind != shown_tree_) return;
              ShowNode(kind, CatalogueTreeModel::NodeOf(current));
            });
    connect(model, &CatalogueTreeModel::boxClicked, this,
            [this, kind](quint32 node, bool) { TreeBoxClicked(kind, node); });
    // A rebuilt model keeps the node on show current.
    connect(model, &QAbstractItemModel::modelReset, this, [this, kind, tree] {
      // Put off until control is back in the event loop, when the reset is over. The node is
      // looked up only then, so a choice made in between is the one restored.
      QTimer::singleShot(0, this, [this, kind, tree] {
        const std::uint32_t node = kind == CatalogueKind::Types ? type_node_ : folder_node_;
        const QModelIndex index = node == kNoNode ? QModelIndex() : (kind == CatalogueKind::Types ? type_model_ : folder_model_)->IndexOf(node);
        selecting_ = true;
        if (index.isValid()) tree->setCurrentIndex(index);
        selecting_ = false;
      });
    });
    trees_->addWidget(tree);
    (kind == CatalogueKind::Types ? type_tree_ : folder_tree_) = tree;
  }
  tabs_ = new QTabBar;
  tabs_->addTab(tr("List"));
  tabs_->addTab(tr("Folder"));
  tabs_->addTab(tr("Thumb"));
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->setExpanding(true);
  // Connected only after the tabs are in: adding the first tab makes it current and emits
  // currentChanged, and SwitchTab would then run before layouts_ has been made.
  connect(tabs_, &QTabBar::currentChanged, this, &ResultsPane::SwitchTab);
  column->addWidget(trees_, 1);
  column->addWidget(tabs_);
  return box;
}

void ResultsPane::Filter() {
  if (!host_.Allowed(Command::Filter)) return;
  FilterDialog dialog(filters_, session_.front_end, &scan_.associations, host_.DialogParent());
  if (dialog.exec() != QDialog::Accepted) return;
  // Set only when the dialog was accepted. It tells OfferFilterOff that the user chose this filter
  // on purpose, so no question is asked before the next scan.
  filter_meant_for_next_scan_ = true;
  collating_.Open(StatusKind::Collating);
  {
    std::lock_guard hold(guard_.Lock());
    ApplyFilter(filters_, scan_.store, scan_.catalogues);
  }
  FilterChanged();
  collating_.Close();
}

void ResultsPane::FilterChanged() {
  // The records moved: a store index kept from before names another file now.
  focused_file_ = -1;
  ResetPreview();
  // The model has to know whether the filter is on before RefreshListScope makes it build its rows
  // again.
  model_->SetFiltersEnabled(filters_.enabled);
  RefreshListScope();
  ShowFilesFound();
  ShowFilterIndicator();
  SelectionChanged(false);
}

void ResultsPane::ShowFilterIndicator() {
  const bool on = filters_.enabled;
  filter_indicator_->setPixmap(MakeIcon(IconName::Filter).pixmap(QSize(16, 16), on ? QIcon::Normal : QIcon::Disabled));
  filter_indicator_->setToolTip(on ? tr("File filter enabled") : tr("File filter disabled"));
  filter_indicator_->setAccessibleName(filter_indicator_->toolTip());
}

void ResultsPane::OfferFilterOff(const std::string& source) {
  // The question is left out in three cases: no filter is on, the user has set one through the
  // dialog, or the source is the drive already scanned, where the filter still fits the results.
  if (!filters_.enabled || filter_meant_for_next_scan_ || source == scan_.Scanned().device_path) return;
  if (session_.front_end.Ask({"Filter settings are enabled. Do you wish to turn them off?", "Filter on",
                              Icon::Question, Buttons::YesNo, {}})
          .reply != Reply::Yes) {
    return;
  }
  {
    std::lock_guard hold(guard_.Lock());
    qm::TurnFilterOff(filters_, scan_.store, scan_.catalogues);
  }
  FilterChanged();
}

void ResultsPane::ShowFilesFound() {
  // With the filter off, every record in the store counts. With it on, 500 records of which 120
  // are shown give the text for 120.
  const std::uint32_t shown = filters_.enabled ? scan_.store.FilesShown() : scan_.store.Count();
  files_found_->setText(QString::fromStdString(FilesFoundText(shown)));
}

void ResultsPane::ThumbnailMenu(const QPoint& global_position, qint64 store_index) {
  if (!MenusAllowed()) return;
  // The cast holds because BuildLayouts stores a ResultListView in list_, whose declared type is
  // the plain table view.
  QMenu* menu = static_cast<ResultListView*>(list_)->CreateThumbnailMenu(store_index);
  if (menu == nullptr) return;
  // popup returns at once while the menu stays open, so the menu has to delete itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(global_position);
}

void ResultsPane::SetThumbnailWidget(QWidget* widget) {
  // Removing a page from the stack does not delete the widget; the old one still exists
  // afterwards.
  if (thumbnails_ != nullptr) layouts_->removeWidget(thumbnails_);
  thumbnails_ = widget;
  layouts_->addWidget(widget);
  if (tabs_->currentIndex() == kThumbTab) layouts_->setCurrentWidget(widget);
}

// Called four times a second, and also when results are shown. New nodes are taken in each time,
// but a root is selected only while a tree has no current node.
void ResultsPane::SyncTrees() {
  type_model_->Sync();
  folder_model_->Sync();
  // The root of the tree on show is current until the user picks a node.
  for (const CatalogueKind kind : {CatalogueKind::Types, CatalogueKind::Folders}) {
    QTreeView* tree = kind == CatalogueKind::Types ? type_tree_ : folder_tree_;
    CatalogueTreeModel* model = kind == CatalogueKind::Types ? type_model_ : folder_model_;
    if (tree->currentIndex().isValid()) continue;
    const std::uint32_t root = model->RootNode();
    if (root == kNoNode) continue;
    const QModelIndex index = model->IndexOf(root);
    selecting_ = true;
    tree->setCurrentIndex(index);
    tree->expand(index);
    selecting_ = false;
    std::uint32_t& node = kind == CatalogueKind::Types ? type_node_ : folder_node_;
    if (node == kNoNode) node = root;
    // Only the folder tree needs this. For the types, the scope left by ForgetTrees, with kNoNode,
    // already stands for the root, while the folder root is a scope of its own.
    if (kind == shown_tree_ && kind == CatalogueKind::Folders) ShowNode(kind, node);
  }
}

// Node numbers belong to the old catalogues, so the remembered nodes go back to kNoNode together
// with the models. SyncTrees then picks the new roots as soon as they exist.
void ResultsPane::ForgetTrees() {
  type_model_->Detach();
  folder_model_->Detach();
  type_node_ = folder_node_ = kNoNode;
  focused_file_ = -1;
  // Every file, once the new results come; none until then.
  model_->SetScope(ListScope{shown_tree_, kNoNode});
  model_->Reset();
}

// Remembers the node for its own tree, so that each tab comes back to where it was, and then
// narrows the list to it.
void ResultsPane::ShowNode(CatalogueKind tree, std::uint32_t node) {
  ListScope scope{tree, node};
  if (tree == CatalogueKind::Types) {
    type_node_ = node;
    std::lock_guard hold(guard_.Lock());
    // The root of the types means every file, which the scope writes as kNoNode; type_node_ still
    // keeps the real node for the tree. The lock ends with this branch, before the model is given
    // the new scope.
    if (node == scan_.catalogues.TypesRoot()) scope.node = kNoNode;
  } else {
    folder_node_ = node;
  }
  // Picking the node already on show costs nothing: the list is not built again and the collating
  // window does not flash up.
  if (scope == model_->Scope()) return;
  collating_.Open(StatusKind::Collating);
  model_->SetScope(scope);
  collating_.Close();
}

void ResultsPane::RefreshListScope() {
  type_model_->Relabel();
  folder_model_->Relabel();
  model_->SetScope(model_->Scope());
  SyncBoxes();
}

void ResultsPane::SwitchTab(int tab) {
  model_->ForgetSortColumn();
  // The thumbnails have no tree of their own. shown_tree_ stays as it was, so they show the same
  // files as the tab before.
  if (tab == kThumbTab) {
    layouts_->setCurrentWidget(thumbnails_ != nullptr ? thumbnails_ : static_cast<QWidget*>(list_));
    return;
  }
  layouts_->setCurrentWidget(list_);
  if (tab == kListTab) {
    shown_tree_ = CatalogueKind::Types;
    trees_->setCurrentWidget(type_tree_);
    ShowNode(CatalogueKind::Types, type_node_ != kNoNode ? type_node_ : type_model_->RootNode());
    return;
  }
  shown_tree_ = CatalogueKind::Folders;
  trees_->setCurrentWidget(folder_tree_);
  // The folder of the file last focused, opened, with that file in the middle of the list.
  const qint64 focused = focused_file_;
  std::uint32_t node = folder_node_;
  // A record the list has not examined yet is not looked up. The folder shown last is used then,
  // and if there is none, the root.
  if (focused >= 0 && static_cast<std::uint32_t>(focused) < model_->ExaminedCount())
    node = scan_.store.Record(static_cast<std::uint32_t>(focused)).folder_node;
  if (node == kNoNode) node = folder_model_->RootNode();
  const QModelIndex index = folder_model_->IndexOf(node);
  selecting_ = true;
  if (index.isValid()) {
    folder_tree_->setCurrentIndex(index);
    folder_tree_->expand(index);
    folder_tree_->scrollTo(index);
  }
  selecting_ = false;
  ShowNode(CatalogueKind::Folders, node);
  // The row is asked for after ShowNode, because rows depend on the scope. A file without a row in
  // this folder leaves the list where it is.
  const int row = focused >= 0 ? model_->RowOf(static_cast<std::uint32_t>(focused)) : -1;
  if (row >= 0) {
    const QModelIndex cell = model_->index(row, kNameColumn);
    list_->setCurrentIndex(cell);
    list_->scrollTo(cell, QAbstractItemView::PositionAtCenter);
  }
}

void ResultsPane::FocusChanged(qint64 store_index) {
  focused_file_ = store_index;
  preview_->ShowPreview(store_index);
  SyncPreview();
}

// Stores the state in the option word as well as in the widget, which is how the constructor finds
// it at the next start. Opening ends with SyncPreview, because that method does nothing while the
// pane is hidden and the pane would otherwise wait for the next timer tick.
void ResultsPane::SetPreviewOpen(bool open) {
  if (open)
    session_.options.word0 &= ~kOptionPreviewClosed;
  else
    session_.options.word0 |= kOptionPreviewClosed;
  preview_->setVisible(open);
  if (!open) {
    // Stops what plays; the preview is built again when the pane opens.
    preview_->StopBuilding();
    preview_->Reset();
  }
  preview_button_->setText(open ? tr("Preview Off") : tr("Preview On"));
  preview_button_->setToolTip(open ? tr("Close the preview pane") : tr("Open the preview pane"));
  if (open) SyncPreview();
}

std::optional<PreviewRequest> ResultsPane::PreviewRequestFor(qint64 store_index) const {
  // A job may be replacing the source or the volume's readers; a deep scan
  // learns the cluster size only as it goes.
  if (runner_.Busy() || SectorsPerCluster() <= 0) return std::nullopt;
  // The index may be -1 for no file, or may no longer exist in the store; both give no request.
  if (store_index < 0 || static_cast<std::uint64_t>(store_index) >= scan_.store.Count()) return std::nullopt;
  std::optional<FileDataSource> from = scan_.FileData();
  if (!from) return std::nullopt;
  const FoundFile& record = scan_.store.Record(static_cast<std::uint32_t>(store_index));
  PreviewRequest request;
  request.record = ThumbnailLoader::CopyWithoutMarks(record);
  const char* name = scan_.store.Text(record.name);
  request.name = name != nullptr ? name : "";
  request.from = *from;
  return request;
}

void ResultsPane::SyncPreview() {
  // isHidden is true only when the pane itself was closed. isVisible would also be false before
  // the window is first shown.
  if (preview_->isHidden()) return;
  preview_->Refresh(focused_file_);
  ClusterMapWidget::Inputs inputs;
  const ProgressState& progress = session_.front_end.Progress();
  const bool imaging = state_.busy && state_.imaging;
  // While a drive is copied the map shows the copy's way across it.
  inputs.total_sectors = imaging ? progress.position_end.load() : scan_.VolumeSectors();
  const bool scanning = state_.busy && state_.scanning;
  inputs.scan_running = scanning || imaging;
  // The position is held to the end of the map: 1200 of 1000 sectors is passed on as 1000. Without
  // a running job, finished results put it at the end; with neither, it keeps its default.
  if (scanning || imaging) inputs.scan_position = std::min(progress.position_sector.load(), inputs.total_sectors);
  else if (scan_.Results())
    inputs.scan_position = inputs.total_sectors;
  const std::int64_t sectors_per_cluster = SectorsPerCluster();
  const std::optional<FileDataSource> from = runner_.Busy() ? std::nullopt : scan_.FileData();
  // The file is drawn on the map only when its record exists, the cluster size is known and no job
  // is using the source. Otherwise the map gets its totals and position without a file.
  if (focused_file_ >= 0 && sectors_per_cluster > 0 && from &&
      static_cast<std::uint64_t>(focused_file_) < scan_.store.Count())
    inputs.file = FocusedFileOnMap(scan_.store.Record(static_cast<std::uint32_t>(focused_file_)), scan_.store.Extents(),
                                   static_cast<std::uint32_t>(sectors_per_cluster), from->bytes_per_sector,
                                   scan_.Results() ? scan_.Results()->fat_data_base : 0);
  preview_->Map().SetInputs(std::move(inputs));
}

// Building is stopped before the preview is emptied. The SyncPreview at the end passes
// focused_file_ on again, so callers that drop the file have to set it to -1 first.
void ResultsPane::ResetPreview() {
  preview_->StopBuilding();
  preview_->Reset();
  SyncPreview();
}

bool ResultsPane::MenusAllowed() const { return scan_.store.Count() > 0 && !state_.busy; }

void ResultsPane::TreeBoxClicked(CatalogueKind tree, std::uint32_t node) {
  bool check = false;
  bool rebuild = false;
  {
    std::lock_guard hold(guard_.Lock());
    commands_->SetListed(model_->ExaminedCount());
    check = commands_->ClickBox(tree, node);
    // The folder on show is in the subtree: its view is built again.
    if (tree == CatalogueKind::Folders && shown_tree_ == CatalogueKind::Folders) {
      // Climbs from the folder on show towards the root. With folder 7 on show, inside 3, a click
      // on 3 matches at the second step and one on 7 at the first; a click on an unrelated folder
      // runs out at kNoNode and rebuilds nothing.
      for (std::uint32_t each = folder_node_; each != kNoNode && !rebuild;
           each = scan_.catalogues.Folders().Node(each).parent)
        rebuild = each == node;
    }
  }
  // Done outside the lock, with the same scope, so the rows are built again from the new marks.
  if (rebuild) model_->SetScope(model_->Scope());
  model_->ChecksChangedElsewhere(check);
}

void ResultsPane::TreeContextMenu(CatalogueKind tree, const QPoint& position) {
  if (!MenusAllowed()) return;
  QTreeView* view = tree == CatalogueKind::Types ? type_tree_ : folder_tree_;
  const QModelIndex index = view->indexAt(position);
  // A click below the last node gives kNoNode; NodeEnabling then decides which entries can still
  // be used.
  const std::uint32_t node = index.isValid() ? CatalogueTreeModel::NodeOf(index) : kNoNode;
  using Reach = SelectionCommands::NodeReach;
  struct Item {
    Reach reach;
    const char* select;
    const char* deselect;
  };
  const std::vector<Item> items =
      tree == CatalogueKind::Types
          ? std::vector<Item>{{Reach::Node, "Select Type", "Deselect Type"},
                              {Reach::All, "Select All Types", "Deselect All Types"}}
          : std::vector<Item>{{Reach::Node, "Select Folder", "Deselect Folder"},
                              {Reach::NodeAndSubfolders, "Select Folder and Subfolders", "Deselect Folder and Subfolders"},
                              {Reach::All, "Select All Folders", "Deselect All Folders"}};
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  {
    // Held only while the entries are made and enabled. The actions run later, when the menu has
    // already returned to the event loop, so each takes the lock for itself.
    std::lock_guard hold(guard_.Lock());
    commands_->SetListed(model_->ExaminedCount());
    for (const Item& item : items) {
      const CommandEnabling enabling = commands_->NodeEnabling(tree, item.reach, node);
      for (const bool check : {true, false}) {
        // reach is captured by value because items is gone when this method returns, while the
        // menu is still open.
        QAction* action = menu->addAction(tr(check ? item.select : item.deselect), this,
                                          [this, tree, reach = item.reach, node, check] {
                                            {
                                              std::lock_guard again(guard_.Lock());
                                              commands_->SetListed(model_->ExaminedCount());
                                              commands_->RunNode(tree, reach, node, check);
                                            }
                                            // Unlike TreeBoxClicked, this rebuilds whenever the
                                            // folder tree is on show, without checking whether the
                                            // folder on show was reached.
                                            if (tree == CatalogueKind::Folders && shown_tree_ == tree)
                                              model_->SetScope(model_->Scope());
                                            model_->ChecksChangedElsewhere(check);
                                          });
        action->setEnabled(check ? enabling.select : enabling.deselect);
      }
      menu->addSeparator();
    }
  }
  menu->addAction(tr("Recover Files/Folders"), this, [this] { emit recoverRequested(); });
  menu->popup(view->viewport()->mapToGlobal(position));
}

}  // namespace qm
