#include "shell/ui/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QHeaderView>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "browser/selection.h"
#include "browser/selection_criteria.h"
#include "browser/ui/catalogue_tree_model.h"
#include "browser/ui/list_printer.h"
#include "browser/ui/result_list_model.h"
#include "browser/ui/filter_dialog.h"
#include "browser/ui/result_list_view.h"
#include "browser/ui/thumbnail_view.h"
#include "common/progress.h"
#include "common/ui/qt_text.h"
#include "common/ui/save_file_dialog.h"
#include "common/ui/user_guide_window.h"
#include "imaging/ui/image_file_dialog.h"
#include "preview/cluster_map.h"
#include "preview/ui/cluster_map_widget.h"
#include "preview/ui/preview_pane.h"
#include "recovery/recovery_job.h"
#include "disk/device_identity.h"
#include "session/exit_procedure.h"
#include "session/folder_restriction.h"
#include "session/image_expanding.h"
#include "session/list_export.h"
#include "session/recovery_start.h"
#include "session/tip_texts.h"
#include "shell/ui/background_reads.h"
#include "shell/ui/event_log_window.h"
#include "shell/ui/icons.h"
#include "shell/ui/progress_window.h"
#include "shell/ui/file_scan_options_dialog.h"
#include "shell/ui/manual_override_dialog.h"
#include "shell/ui/drive_wizard_dialog.h"
#include "shell/ui/scan_prompts.h"
#include "shell/ui/status_window_widget.h"
#include "shell/ui/tip_window.h"

namespace qm {

Session::Session(std::filesystem::path state, std::filesystem::path config, MediumOpener opener)
    : state_dir(std::move(state)), config_dir(std::move(config)), scan(front_end, state_dir, std::move(opener)) {}

MainWindow::MainWindow(Session& session)
    : session_(session),
      scan_(session.scan),
      guard_(session.scan.catalogues),
      hooks_installed_(session.scan.store, guard_, session.scan.catalogues),
      runner_(session.scan.Context(), state_) {
  session_.front_end.SetWindow(this);
  if (scan_.Results()) state_.results_present = true;
  // Reloaded results name their image among the sources, selected.
  if (scan_.Reloaded() && scan_.Scanned().is_image) image_path_ = scan_.Scanned().device_path;
  BuildWindow();
  connect(&session_.front_end, &QtFrontEnd::statusChanged, this, &MainWindow::SetStatus);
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
    if (!list_refresh->isActive()) list_refresh->start();
  });
  connect(&session_.front_end, &QtFrontEnd::recordChanged, this,
          [this](quint32 index) { model_->RecordChanged(index); });
  connect(&session_.front_end, &QtFrontEnd::collatingStatus, this, [this](bool open) {
    if (open) {
      status_window_->Open(StatusKind::Collating);
    } else {
      status_window_->Close();
    }
  });
  connect(model_, &ResultListModel::checksChanged, this, &MainWindow::SelectionChanged);
  // A deep scan files the records into new folders: the folder view starts again.
  guard_.folders_relinked = [this] {
    folder_model_->Sync();
    if (shown_tree_ == CatalogueKind::Folders) ShowNode(CatalogueKind::Folders, folder_model_->RootNode());
  };
  // The trees take in what a scan added a few times a second.
  auto* tree_watch = new QTimer(this);
  connect(tree_watch, &QTimer::timeout, this, &MainWindow::SyncTrees);
  connect(tree_watch, &QTimer::timeout, this, &MainWindow::SyncPreview);
  tree_watch->start(250);
  RefreshDrives();
  if (scan_.Reloaded() && SelectedEntry()) SetStatus(selector_->currentText());
  model_->Refresh();
  SyncTrees();
  ShowFilesFound();
  ShowFilterIndicator();
  ShowFolderIndicator();
  RefreshButtons();
  SyncMenus();
}

// The runner stops and waits for a job still running.
MainWindow::~MainWindow() = default;

void MainWindow::BuildWindow() {
  setWindowTitle(FromUtf8(kMainWindowTitle));
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);

  auto* source_row = new QHBoxLayout;
  selector_ = new QComboBox;
  selector_->setMinimumContentsLength(40);
  open_image_button_ = new QPushButton(MakeIcon(IconName::OpenImage), tr("Open Image..."));
  refresh_button_ = new QPushButton(MakeIcon(IconName::Refresh), tr("Refresh"));
  refresh_button_->setToolTip(tr("Refresh the drive list"));
  scan_button_ = new QPushButton(MakeIcon(IconName::Scan), tr("Scan"));
  scan_button_->setObjectName(QStringLiteral("primary"));
  scan_button_->setToolTip(tr("File scan options"));
  source_row->addWidget(new QLabel(tr("Source:")));
  source_row->addWidget(selector_, 1);
  source_row->addWidget(open_image_button_);
  source_row->addWidget(refresh_button_);
  source_row->addWidget(scan_button_);
  layout->addLayout(source_row);

  auto* tools_row = new QHBoxLayout;
  clear_button_ = new QPushButton(MakeIcon(IconName::ClearScan), tr("Clear Scan"));
  export_button_ = new QPushButton(MakeIcon(IconName::Export), tr("Export"));
  export_button_->setToolTip(tr("Export list to CSV"));
  print_button_ = new QPushButton(MakeIcon(IconName::Print), tr("Print"));
  print_button_->setToolTip(tr("Print file list"));
  auto* log_button = new QPushButton(MakeIcon(IconName::EventLog), tr("Event Log"));
  auto* log_menu = new QMenu(log_button);
  QAction* enable_logging =
      log_menu->addAction(tr("Enable Logging"), this, [this] { scan_.log.EnableLogging(session_.front_end); });
  log_menu->addAction(tr("View Log"), this, &MainWindow::ViewLog);
  log_menu->addAction(tr("Print Log"), this, [this] { PrintLogCommand(scan_.log, this); });
  log_menu->addAction(tr("Save Log"), this, [this] {
    EventLogWindow window(scan_.log, session_.front_end, scan_.Scanned(), this);
    window.Save();
  });
  log_menu->addAction(tr("Clear Log"), this, [this] { scan_.log.ClearLog(session_.front_end); });
  log_menu->addAction(tr("Disable Logging"), this, [this] { scan_.log.DisableLogging(); });
  log_button->setMenu(log_menu);
  // Only what makes sense now: enabling while off, the rest while on.
  connect(log_menu, &QMenu::aboutToShow, this, [this, log_menu, enable_logging] {
    OfferTip(qm::OfferTip(session_.tips, EventLogTip()));
    const bool on = scan_.log.IsOn();
    for (QAction* action : log_menu->actions()) action->setEnabled(action == enable_logging ? !on : on);
  });
  tools_row->addWidget(clear_button_);
  filter_button_ = new QPushButton(MakeIcon(IconName::Filter), tr("Filter"));
  filter_button_->setToolTip(tr("File filter settings"));
  tools_row->addWidget(filter_button_);
  recovery_settings_button_ = new QPushButton(MakeIcon(IconName::RecoverySettings), tr("Recovery Settings"));
  recovery_settings_button_->setToolTip(tr("Choose the files to recover by date, size, condition and status, and "
                                           "how they are saved"));
  connect(recovery_settings_button_, &QPushButton::clicked, this, &MainWindow::RunRecoverySettings);
  tools_row->addWidget(recovery_settings_button_);
  imaging_button_ = new QPushButton(MakeIcon(IconName::Imaging), tr("Imaging"));
  imaging_button_->setToolTip(tr("Create, open or write a drive image"));
  connect(imaging_button_, &QPushButton::clicked, this, [this] { Imaging(); });
  tools_row->addWidget(imaging_button_);
  properties_button_ = new QPushButton(MakeIcon(IconName::Properties), tr("Properties"));
  properties_button_->setToolTip(tr("View drive properties"));
  connect(properties_button_, &QPushButton::clicked, this, &MainWindow::Properties);
  tools_row->addWidget(properties_button_);
  wizard_button_ = new QPushButton(MakeIcon(IconName::Wizard), tr("Wizard"));
  wizard_button_->setToolTip(tr("Start Wizard"));
  connect(wizard_button_, &QPushButton::clicked, this, &MainWindow::StartWizard);
  tools_row->addWidget(wizard_button_);
  preview_button_ = new QPushButton(MakeIcon(IconName::Preview), QString());
  tools_row->addWidget(preview_button_);
  tools_row->addStretch();
  tools_row->addWidget(export_button_);
  tools_row->addWidget(print_button_);
  tools_row->addWidget(log_button);
  tools_row->addWidget(BuildMenus());
  layout->addLayout(tools_row);

  progress_ = new ProgressController(session_.front_end.Progress(), scan_.flags, this);
  session_.front_end.SetProgressWindow(&progress_->Window());
  progress_->box_open = [this] { return session_.front_end.WorkerBoxOpen(); };
  connect(progress_, &ProgressController::statusLineChanged, this, &MainWindow::SetStatus);
  connect(progress_, &ProgressController::windowTitleChanged, this, &QWidget::setWindowTitle);
  connect(progress_, &ProgressController::hiddenChanged, this,
          [this](bool hidden) { show_progress_button_->setVisible(hidden); });
  connect(progress_, &ProgressController::closed, this, [this] { show_progress_button_->hide(); });
  connect(progress_, &ProgressController::cancelQuestionOpened, this, [this] {
    scan_button_->setEnabled(false);
    recover_button_->setEnabled(false);
  });
  connect(progress_, &ProgressController::cancelOutcome, this, [this] { RefreshButtons(); });
  status_window_ = new StatusWindowWidget(collating_, this);
  // Workers start their progress display when they get going (a recovery at
  // its first file); the window appears then.
  auto* progress_watch = new QTimer(this);
  connect(progress_watch, &QTimer::timeout, this, [this] {
    if (state_.busy && session_.front_end.Progress().active && !progress_->Running()) progress_->Start();
  });
  progress_watch->start(100);

  model_ = new ResultListModel(scan_.store, this);
  model_->SetTypeAssociations(&scan_.associations);
  auto* list = new ResultListView(*model_);
  connect(list, &ResultListView::recoverRequested, this, &MainWindow::Recover);
  connect(list, &ResultListView::focusedFileChanged, this, &MainWindow::FocusChanged);
  list_ = list;
  auto* split = new QSplitter(Qt::Horizontal);
  split->setChildrenCollapsible(false);
  split->addWidget(BuildTrees());
  layouts_ = new QStackedWidget;
  layouts_->addWidget(list_);
  split->addWidget(layouts_);
  thumbnail_view_ = new ThumbnailView(*model_);
  thumbnail_view_->SetSelectionModel(list_->selectionModel());
  // No pictures are read while a job runs: a scan may be replacing the source.
  thumbnail_view_->SetDataSource(
      [this]() -> std::optional<FileDataSource> { return runner_.Busy() ? std::nullopt : scan_.FileData(); });
  connect(thumbnail_view_, &ThumbnailView::focusedFileChanged, this, &MainWindow::FocusChanged);
  connect(thumbnail_view_, &ThumbnailView::fileMenuRequested, this, &MainWindow::ThumbnailMenu);
  SetThumbnailWidget(thumbnail_view_);
  preview_ = new PreviewPane;
  preview_->make_request = [this](qint64 index) { return PreviewRequestFor(index); };
  preview_->SetMediaFolder(session_.state_dir);
  split->addWidget(preview_);
  split->setStretchFactor(1, 1);
  split->setSizes({260, 640, 380});
  connect(preview_button_, &QPushButton::clicked, this,
          [this] { SetPreviewOpen((session_.options.word0 & kOptionPreviewClosed) != 0); });
  SetPreviewOpen((session_.options.word0 & kOptionPreviewClosed) == 0);
  layout->addWidget(split, 1);
  progress_->SetPlacementArea(list_);
  commands_ = std::make_unique<SelectionCommands>(scan_.store, scan_.catalogues, type_model_->Boxes(),
                                                  folder_model_->Boxes());
  list->SetSelectionCommands(commands_.get(), &guard_.Lock());

  auto* recover_row = new QHBoxLayout;
  folder_ = new QLineEdit;
  folder_->setPlaceholderText(tr("Folder to save recovered files to"));
  browse_button_ = new QPushButton(MakeIcon(IconName::Browse), tr("Browse..."));
  recover_button_ = new QPushButton(MakeIcon(IconName::Recover), tr("Recover"));
  recover_button_->setObjectName(QStringLiteral("primary"));
  recover_button_->setToolTip(tr("Save recovered files and folders"));
  recover_row->addWidget(new QLabel(tr("Recover to:")));
  recover_row->addWidget(folder_, 1);
  recover_row->addWidget(browse_button_);
  recover_row->addWidget(recover_button_);
  layout->addLayout(recover_row);

  auto* status_row = new QHBoxLayout;
  status_ = new QLabel(QString::fromUtf8(kSelectDriveStatus));
  status_->setObjectName(QStringLiteral("statusLine"));
  files_found_ = new QLabel(QString::fromStdString(FilesFoundText(0)));
  files_found_->setObjectName(QStringLiteral("filesFound"));
  show_progress_button_ = new QPushButton(MakeIcon(IconName::ShowProgress), tr("Show Progress Window"));
  show_progress_button_->hide();
  status_row->addWidget(status_, 1);
  status_row->addWidget(show_progress_button_);
  filter_indicator_ = new QLabel;
  filter_indicator_->setObjectName(QStringLiteral("filterIndicator"));
  status_row->addWidget(filter_indicator_);
  folder_indicator_ = new QLabel;
  folder_indicator_->setObjectName(QStringLiteral("folderIndicator"));
  status_row->addWidget(folder_indicator_);
  status_row->addWidget(files_found_);
  layout->addLayout(status_row);
  setCentralWidget(central);
  resize(1280, 720);

  connect(open_image_button_, &QPushButton::clicked, this, &MainWindow::OpenImage);
  connect(refresh_button_, &QPushButton::clicked, this, &MainWindow::RefreshDrives);
  connect(scan_button_, &QPushButton::clicked, this, &MainWindow::Scan);
  connect(recover_button_, &QPushButton::clicked, this, &MainWindow::Recover);
  connect(clear_button_, &QPushButton::clicked, this, &MainWindow::ClearScan);
  connect(filter_button_, &QPushButton::clicked, this, &MainWindow::Filter);
  connect(export_button_, &QPushButton::clicked, this, &MainWindow::ExportList);
  connect(print_button_, &QPushButton::clicked, this, &MainWindow::PrintList);
  connect(show_progress_button_, &QPushButton::clicked, progress_, &ProgressController::ShowAgain);
  connect(browse_button_, &QPushButton::clicked, this, [this] {
    if (!Allowed(Command::Browse)) return;
    const QString folder = ChooseRecoveryFolder();
    if (!folder.isEmpty()) folder_->setText(folder);
  });
  // A source the user picks is a new choice: a filter applied before it is not meant for it.
  connect(selector_, &QComboBox::activated, this, [this] { filter_meant_for_next_scan_ = false; });
  connect(selector_, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (scan_.store.Count() > 0 || row < 0) return;
    // A header line is no source: the status asks for one.
    SetStatus(SelectedEntry() ? selector_->itemText(row) : QString::fromUtf8(kSelectDriveStatus));
  });
}


QTableView& MainWindow::List() { return *list_; }

QString MainWindow::StatusText() const { return status_->text(); }

void MainWindow::SetStatus(const QString& text) {
  status_->setText(text);
  session_.front_end.Progress().SetSavedStatus(text.toStdString());
}

// The session's volume changes hands at the end of a scan job, so it is
// read only while no job runs.
std::int64_t MainWindow::SectorsPerCluster() const {
  if (runner_.Busy()) return 0;
  if (scan_.Results()) return scan_.Results()->sectors_per_cluster;
  return scan_.SectorsPerCluster();
}

void MainWindow::SyncListContext() {
  ListContext context = model_->Context();
  context.sectors_per_cluster = SectorsPerCluster();
  context.scan_running = state_.busy && state_.scanning;
  context.operation_running = state_.busy && (state_.scanning || state_.imaging);
  model_->SetContext(context);
}

void MainWindow::RefreshButtons() {
  SyncListContext();
  const ButtonStates b = qm::RefreshButtons(state_, scan_.store.Count());
  scan_button_->setEnabled(b.scan);
  // While a scan or an image operation runs, Scan is its Cancel button.
  const bool cancels = state_.busy && (state_.scanning || state_.imaging);
  scan_button_->setText(cancels ? tr("Cancel") : tr("Scan"));
  scan_button_->setToolTip(cancels ? tr("Cancel") : tr("File scan options"));
  recover_button_->setEnabled(b.recover);
  recover_button_->setText(state_.busy && state_.recovering ? tr("Cancel") : tr("Recover"));
  recover_button_->setToolTip(state_.busy && state_.recovering ? tr("Cancel")
                                                               : tr("Save recovered files and folders"));
  clear_button_->setEnabled(b.clear_scan);
  refresh_button_->setEnabled(b.refresh);
  open_image_button_->setEnabled(b.refresh);
  selector_->setEnabled(!state_.busy);
  browse_button_->setEnabled(b.browse);
  folder_->setEnabled(b.browse);
  imaging_button_->setEnabled(b.imaging);
  properties_button_->setEnabled(b.properties);
  wizard_button_->setEnabled(b.wizard);
  export_button_->setEnabled(b.export_list);
  print_button_->setEnabled(b.print_list);
  // Without an update server of ours, the distribution's packages bring updates.
  const bool update_server = !update_server_.host.empty();
  update_action_->setText(update_server ? tr("Check for Updates")
                                        : tr("Updates come from your distribution's packages"));
  update_action_->setEnabled(update_server && !state_.busy);
}

bool MainWindow::Allowed(Command command) {
  // Any of these commands answers the waiting tip.
  if (command != Command::Properties) ClearPendingTip();
  const Gate gate = GateCommand(command, state_, scan_.store.Count());
  switch (gate.action) {
    case Gate::Action::Proceed: return true;
    case Gate::Action::Ignore: return false;
    case Gate::Action::Cancel: CancelOperation(); return false;
    case Gate::Action::Refuse: session_.front_end.ShowMessage(gate.message); return false;
  }
  return false;
}

void MainWindow::CancelOperation() {
  ProgressState& progress = session_.front_end.Progress();
  const auto question = BeginCancel(progress, scan_.flags, false);
  if (!question) return;
  if (question->status_line) SetStatus(QString::fromStdString(*question->status_line));
  const bool yes = session_.front_end.Ask(question->question).reply == Reply::Yes;
  const CancelOutcome outcome = FinishCancel(progress, scan_.flags, yes, false);
  if (outcome.status_line) SetStatus(QString::fromStdString(*outcome.status_line));
}

std::optional<PartitionDiscovery> MainWindow::DiscoverOffWindowThread(const std::string& path) {
  return WaitForRead<PartitionDiscovery>(session_.front_end, [path, opener = session_.scan.Opener()](FrontEnd& front_end) {
    return FindPartitions(path, front_end, opener);
  });
}

void MainWindow::RefreshDrives() {
  DriveCatalogueSettings settings;
  settings.image_path = image_path_;
  // The results' source stays selected; without results, the chosen image.
  // (A running scan's results are its worker's until it ends.)
  const bool results = !runner_.Busy() && scan_.Results();
  settings.current_source = results ? scan_.Scanned().device_path : image_path_.value_or(std::string());
  const std::optional<Operation> running =
      state_.busy ? std::optional(state_.recovering ? Operation::Recovery
                                  : state_.imaging  ? Operation::Imaging
                                                    : Operation::Scan)
                  : std::nullopt;
  std::optional<DriveList> listed = ListDrives(settings, running, session_.front_end);
  if (!listed) return;
  drives_ = std::move(*listed);
  selector_->clear();
  for (const DriveEntry& entry : drives_.entries) {
    selector_->addItem(QString::fromStdString(entry.text));
    if (entry.kind == DriveKind::Header) {
      auto* model = qobject_cast<QStandardItemModel*>(selector_->model());
      if (model) model->item(selector_->count() - 1)->setEnabled(false);
    }
  }
  selector_->setCurrentIndex(static_cast<int>(drives_.selected));
}

const DriveEntry* MainWindow::SelectedEntry() const {
  const int row = selector_->currentIndex();
  if (row < 0 || static_cast<std::size_t>(row) >= drives_.entries.size()) return nullptr;
  const DriveEntry& entry = drives_.entries[static_cast<std::size_t>(row)];
  return entry.kind == DriveKind::Header ? nullptr : &entry;
}

void MainWindow::OpenImage() {
  if (state_.busy) {
    session_.front_end.ShowMessage(
        {"Image cannot be loaded while another operation is in progress.", "Please Wait", Icon::Warning});
    return;
  }
  const QString path = choose_image ? choose_image() : ImageFileDialog::OpenImage(this);
  if (!path.isEmpty() && ChooseImageToScan(path.toStdString())) Scan();
}

bool MainWindow::ChooseImageToScan(const std::string& path) {
  ChooseImage(path);
  return session_.front_end
             .Ask({"Drive image has opened successfully.\r\nWould you like to scan the drive image now?",
                   "Drive image opened", Icon::Question, Buttons::YesNo, {}})
             .reply == Reply::Yes;
}

void MainWindow::ChooseImage(const std::string& path) {
  filter_meant_for_next_scan_ = false;
  image_path_ = path;
  RefreshDrives();
  for (std::size_t i = 0; i < drives_.entries.size(); ++i) {
    if (drives_.entries[i].kind == DriveKind::Image && drives_.entries[i].path == *image_path_)
      selector_->setCurrentIndex(static_cast<int>(i));
  }
  SetStatus(selector_->currentText());
}

void MainWindow::StartDecompression(const std::string& path, const std::string& display_name) {
  ExpansionRequest request;
  request.image_path = path;
  request.display_name = display_name;
  request.offer_to_scan = true;
  request.progress_options = session_.options.word0;
  const auto choose = [this](const std::string& proposed) -> std::optional<std::string> {
    const QString name = QString::fromStdString(proposed);
    const QString chosen = choose_expansion_file
                               ? choose_expansion_file(name)
                               : AskSaveFileName(this, tr("Please choose location to extract this image to."),
                                                 tr(kImageFileTypes), QStringLiteral("bin"), name);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
  };
  const auto summary = std::make_shared<ExpansionSummary>();
  ExpansionStart start = StartExpansion(scan_, request, choose, summary);
  if (!start.job) return;
  StartJob(std::move(*start.job), [this, summary](JobEnd) {
    if (!summary->register_output) return;
    ChooseImage(summary->output_path);
    if (summary->scan_now) QMetaObject::invokeMethod(this, [this] { Scan(); }, Qt::QueuedConnection);
  });
}

void MainWindow::StartJob(Job job, std::function<void(JobEnd)> done, JobRunner::FinishingNotice finishing) {
  // Commands pass the operation state's gate first, so the runner is idle here.
  // A preview being built reads the source the job may replace.
  preview_->StopBuilding();
  runner_.Start(
      std::move(job),
      [this, done = std::move(done)](JobKind, JobEnd end) {
    QMetaObject::invokeMethod(this, [this, done, end] {
      runner_.Finish();
      done(end);
      // The end started the operation's next step (the scan once its source
      // has opened) before any command could come in: it goes on.
      if (runner_.Busy()) return;
      RefreshButtons();
      emit operationEnded();
      if (close_when_idle_) close();
    }, Qt::QueuedConnection);
      },
      std::move(finishing));
  RefreshButtons();
}

void MainWindow::Scan() {
  if (!Allowed(Command::Scan)) return;
  // The wizard's choices are for this scan only.
  const std::optional<WizardScan> wizard = std::exchange(wizard_scan_, std::nullopt);
  const DriveEntry* selected = SelectedEntry();
  std::optional<DriveEntry> source;
  if (selected && (wizard || (session_.options.word0 & kOptionAlwaysDriveWizard) == 0))
    source = *selected;
  else
    source = RunDriveWizard(WizardMode::Scan);
  if (!source) return;
  const DriveEntry entry = *source;
  // Manual settings belong to the source they were made for.
  if (entry.text != override_source_) override_ = ManualOverride{};
  override_source_ = entry.text;
  OfferFilterOff(entry.path);
  if (scan_.store.Count() > 0 &&
      session_.front_end.Ask({"The current scan results will be lost.\r\nWould you like to scan now?", "Confirm",
                              Icon::Question, Buttons::YesNo, {}})
              .reply != Reply::Yes) {
    return;
  }
  if (override_.active && !(wizard && wizard->override_set) && session_.front_end
                                  .Ask({"Manual Settings are enabled. Do you wish to turn them off?",
                                        "Manual Settings Override", Icon::Question, Buttons::YesNo, {}})
                                  .reply == Reply::Yes) {
    override_ = ManualOverride{};
  }
  const std::optional<ScanType> type = wizard             ? wizard->type
                                       : choose_scan_type ? choose_scan_type(entry)
                                                          : RunFileScanOptions(entry);
  if (!type) return;
  ScanSettings settings;
  settings.type = *type;
  if (!AskScanPrompts(entry, settings, !(wizard && wizard->partition_chosen))) return;
  override_.ApplyTo(settings);
  settings.progress_options = session_.options.word0;
  // The source opens on the worker; a source that does not open leaves the
  // results on show with theirs.
  auto opened = std::make_shared<OpenedSource>();
  StartJob(scan_.OpenJob(entry.path, settings, opened), [this, opened, entry](JobEnd end) {
    if (end == JobEnd::Completed && scan_.AdoptOpened(*opened)) return ScanOpened(entry);
    ScanEnded();
    // The user may ask, instead of this scan, to expand a compressed image.
    if (opened->outcome == OpenOutcome::StartDecompression) {
      // The scan's end refreshes the buttons first; the expansion starts after.
      QMetaObject::invokeMethod(this, [this, entry] { StartDecompression(entry.path, entry.text); },
                                Qt::QueuedConnection);
    }
  });
}

void MainWindow::ScanOpened(const DriveEntry& entry) {
  state_.results_present = false;
  model_->Reset();
  ForgetTrees();
  ResetPreview();
  scan_.log.AppendLogLine("\r\n");
  SetStatus(tr("Scanning ") + QString::fromStdString(entry.text).section(QLatin1Char('('), 0, 0).trimmed());
  session_.tips.AllowAgain(kFileRecoveryTipId | kRecoverySettingsTipId);
  StartJob(scan_.ScanJob(entry.path), [this](JobEnd) { ScanEnded(); });
}

std::optional<ScanType> MainWindow::RunFileScanOptions(const DriveEntry& entry) {
  FileScanOptionsDialog dialog(entry, this);
  connect(&dialog, &FileScanOptionsDialog::filterRequested, this, &MainWindow::Filter);
  connect(&dialog, &FileScanOptionsDialog::settingsRequested, this, [this, &dialog, entry] {
    RunManualOverride(entry, &dialog);
  });
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Chosen();
}

bool MainWindow::RunManualOverride(const DriveEntry& entry, QWidget* parent) {
  const std::optional<PartitionDiscovery> discovery = DiscoverOffWindowThread(entry.path);
  if (!discovery || !discovery->opened || discovery->entries.empty()) return false;
  OfferTip(qm::OfferTip(session_.tips, ManualSettingsTip()));
  ManualOverrideDialog dialog(FromUtf8(entry.text), discovery->entries, override_, session_.front_end, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool MainWindow::AskScanPrompts(const DriveEntry& entry, ScanSettings& settings, bool partition_prompt) {
  // A physical disk is scanned from its first partition unless the user
  // picks another in the manual settings.
  if (partition_prompt && entry.kind == DriveKind::Physical && !override_.active &&
      settings.type != ScanType::Complete &&
      (session_.options.word1 & kOptionNoPartitionPrompts) == 0) {
    const PromptAnswer answer = AskPartitionPrompt(this, settings.type);
    if (answer.never_again) session_.options.word1 |= kOptionNoPartitionPrompts;
    if (answer.yes && !RunManualOverride(entry, this)) return false;
  }
  if (settings.type != ScanType::Fast || (session_.options.word0 & kOptionNoFolderPrompt) != 0 ||
      (entry.kind != DriveKind::Logical && entry.kind != DriveKind::Removable))
    return true;
  // Only a mounted volume has folders to browse.
  const std::optional<std::string> mount_point = MountPointOf(entry.path);
  if (!mount_point) return true;
  const QString root = FromUtf8(*mount_point);
  const PromptAnswer answer = AskFolderPrompt(this, root);
  if (answer.never_again) {
    session_.options.word0 |= kOptionNoFolderPrompt;
    SyncMenus();
  }
  if (!answer.yes) return true;
  const QString chosen = choose_scan_folder ? choose_scan_folder(root)
                                            : QFileDialog::getExistingDirectory(this, tr("Please choose a folder"), root);
  if (chosen.isEmpty()) return false;
  const std::optional<std::string> folder = FolderRestrictionFor(*mount_point, chosen.toStdString());
  if (!folder) {
    session_.front_end.ShowMessage(
        {"The folder must be on the drive being scanned: " + *mount_point, "Invalid selection", Icon::Warning});
    return false;
  }
  settings.folder_restriction = *folder;
  return true;
}

void MainWindow::ScanEnded() {
  state_.results_present = scan_.Results().has_value();
  model_->Refresh();
  SyncTrees();
  SyncBoxes();
  ShowFilesFound();
}

QString MainWindow::ChooseRecoveryFolder() {
  if (choose_folder) return choose_folder();
  return QFileDialog::getExistingDirectory(this, tr("Select a folder to save the recovered data to. It is "
                                                    "important that recovered data should be saved to a "
                                                    "different drive."));
}

void MainWindow::Recover() {
  if (!Allowed(Command::Recover)) return;
  if (folder_->text().isEmpty()) {
    const QString folder = ChooseRecoveryFolder();
    if (folder.size() <= 2) return;
    folder_->setText(folder);
  }
  const std::string folder = folder_->text().toStdString();
  if (!scan_.SourceAvailable()) return;
  if (!MayRecoverInto(scan_, folder)) return;
  if (session_.front_end.Progress().active) return;
  RecoverySetup setup;
  setup.recovery_path = folder;
  setup.filters_enabled = filters_.enabled;
  auto options = std::make_shared<std::atomic<std::uint32_t>>(session_.options.word0);
  setup.options = options.get();
  auto summary = std::make_shared<RecoverySummary>();
  std::optional<Job> job = scan_.RecoveryJobFor(std::move(setup), summary);
  if (!job) return;
  StartJob(
      std::move(*job),
      [this, options, summary](JobEnd) {
        session_.options.word0 = options->load();
        model_->Refresh();
        // The saved files have moved in a sort by the check column's marks.
        if (summary->completed) model_->ForgetSortColumn();
      },
      // The closing message finds the window no longer recovering: the
      // Recover button is itself again.
      [this] { session_.front_end.CallOnMainThread([this] { RefreshButtons(); }); });
}

void MainWindow::ClearScan() {
  if (!Allowed(Command::ClearScan)) return;
  if (scan_.store.Count() > 0 &&
      session_.front_end.Ask({"Are you sure you want to CLEAR the scan results?", "Warning", Icon::Warning,
                              Buttons::YesNo, {}})
              .reply != Reply::Yes) {
    return;
  }
  DiscardResults();
}

void MainWindow::DiscardResults() {
  model_->Reset();
  ForgetTrees();
  ResetPreview();
  scan_.ClearResults();
  state_.results_present = false;
  DeleteRetainedResults(session_.state_dir);
  model_->Refresh();
  SetStatus(QString::fromUtf8(kSelectDriveStatus));
  files_found_->setText(QString::fromStdString(FilesFoundText(0)));
  RefreshButtons();
}

QString MainWindow::ChooseExportFile() {
  if (choose_export_file) return choose_export_file();
  return AskSaveFileName(this, tr("Please select name for exported list"), tr("CSV Files (*.csv);;All Files (*)"),
                         QStringLiteral("csv"));
}

void MainWindow::ExportList() {
  if (!Allowed(Command::Export)) return;
  OfferTip(qm::OfferTip(session_.tips, ExportTip()));
  const QString path = ChooseExportFile();
  if (path.isEmpty()) return;
  const std::filesystem::path file = QFile::encodeName(path).toStdString();
  if (!MayWriteList(scan_, file, "the exported list")) return;
  if (!WriteList(scan_, file, model_->RowOrder())) {
    session_.front_end.ShowMessage({"Unable to create output file.", "File Error", Icon::Warning});
    return;
  }
  session_.front_end.ShowMessage(
      {"Scan results have been exported successfully.", "Export file created", Icon::Information});
}

void MainWindow::PrintList() {
  if (!Allowed(Command::Print)) return;
  ListingOptions options;
  options.drive_text = selector_->currentText().toStdString();
  options.sectors_per_cluster = SectorsPerCluster();
  PrintListingCommand(this, session_.front_end, scan_.store, options, model_->RowOrder());
}

void MainWindow::ViewLog() {
  qm::ViewLog(scan_.log, session_.front_end, scan_.Scanned(), this);
}

QWidget* MainWindow::BuildMenus() {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);

  auto* help_button = new QPushButton(MakeIcon(IconName::Help), tr("Help"));
  auto* help = new QMenu(help_button);
  help->setToolTipsVisible(true);
  connect(help, &QMenu::aboutToShow, this, &MainWindow::ClearPendingTip);
  help->addAction(tr("User Guide"), this, [this] { OpenUserGuide(this); });
  // A build without the maker's support page offers none.
  if (const std::string support = SupportPage(); !support.empty())
    help->addAction(tr("Online Support"), this, [this, support] { OpenWebPage(support); });
  help->addSeparator();
  help_tips_action_ = help->addAction(tr("Show Tool Tips"), this, &MainWindow::SetTipsShown);
  help_tips_action_->setCheckable(true);
  help_wizard_action_ = help->addAction(tr("Show Wizard at Startup"), this, &MainWindow::SetStartWizardShown);
  help_wizard_action_->setCheckable(true);
  help_button->setMenu(help);

  auto* options_button = new QPushButton(MakeIcon(IconName::Options), tr("Options"));
  auto* options = new QMenu(options_button);
  options->setToolTipsVisible(true);
  options_tips_action_ = options->addAction(tr("Show Tool Tips"), this, &MainWindow::SetTipsShown);
  options_tips_action_->setCheckable(true);
  options_wizard_action_ = options->addAction(tr("Show Wizard at Startup"), this, &MainWindow::SetStartWizardShown);
  options_wizard_action_->setCheckable(true);
  options->addSeparator();
  always_wizard_action_ = options->addAction(tr("Always show Drive Wizard"), this, [this](bool on) {
    session_.options.word0 = on ? session_.options.word0 | kOptionAlwaysDriveWizard
                                : session_.options.word0 & ~kOptionAlwaysDriveWizard;
  });
  always_wizard_action_->setCheckable(true);
  folder_prompt_action_ = options->addAction(tr("Always show Folder Prompt"), this, [this](bool on) {
    session_.options.word0 = on ? session_.options.word0 & ~kOptionNoFolderPrompt
                                : session_.options.word0 | kOptionNoFolderPrompt;
  });
  folder_prompt_action_->setCheckable(true);
  hide_progress_action_ = options->addAction(tr("Always hide Progress Window"), this,
                                             &MainWindow::SetAlwaysHideProgress);
  hide_progress_action_->setCheckable(true);
  options->addSeparator();
  options->addAction(tr("Restore Product Defaults"), this, &MainWindow::RestoreProductDefaults);
  options->addSeparator();
  update_action_ = options->addAction(tr("Check for Updates"), this, &MainWindow::CheckForUpdates);
  options_button->setMenu(options);

  tip_button_ = new QPushButton(MakeIcon(IconName::ToolTip), tr("Tool Tip"));
  tip_button_->setObjectName(QStringLiteral("tipButton"));
  tip_button_->setToolTip(tr("Tool Tip"));
  connect(tip_button_, &QPushButton::clicked, this, &MainWindow::ToolTipButton);

  row->addWidget(help_button);
  row->addWidget(options_button);
  row->addWidget(tip_button_);
  return box;
}

void MainWindow::SyncMenus() {
  const bool tips_on = session_.tips.TipsOn();
  help_tips_action_->setChecked(tips_on);
  options_tips_action_->setChecked(tips_on);
  hide_progress_action_->setChecked((session_.options.word0 & kOptionAlwaysHideProgress) != 0);
  always_wizard_action_->setChecked((session_.options.word0 & kOptionAlwaysDriveWizard) != 0);
  const bool start_wizard = (session_.options.word0 & kOptionNoStartWizard) == 0;
  help_wizard_action_->setChecked(start_wizard);
  options_wizard_action_->setChecked(start_wizard);
  folder_prompt_action_->setChecked((session_.options.word0 & kOptionNoFolderPrompt) == 0);
  const bool pending = session_.tips.HasPendingTip();
  tip_button_->setEnabled(pending);
  tip_button_->setProperty("pending", pending);
  tip_button_->style()->unpolish(tip_button_);
  tip_button_->style()->polish(tip_button_);
}

void MainWindow::ClearPendingTip() {
  session_.tips.ClearPendingTip();
  SyncMenus();
}

void MainWindow::SetTipsShown(bool on) {
  session_.tips.SetTipsOn(on);
  if (on) {
    session_.options.word0 &= ~kOptionTipsOff;
  } else {
    session_.options.word0 |= kOptionTipsOff;
  }
  SyncMenus();
}

void MainWindow::SetAlwaysHideProgress(bool on) {
  if (on) {
    session_.options.word0 |= kOptionAlwaysHideProgress;
  } else {
    session_.options.word0 &= ~kOptionAlwaysHideProgress;
  }
  // An open progress window follows at once.
  if (progress_->Running()) {
    if (on && !session_.front_end.Progress().hidden) progress_->Hide();
    if (!on && session_.front_end.Progress().hidden) progress_->ShowAgain();
  }
  SyncMenus();
}

void MainWindow::RestoreProductDefaults() {
  if (filters_.enabled && !runner_.Busy()) {
    {
      std::lock_guard hold(guard_.Lock());
      TurnFilterOff(filters_, scan_.store, scan_.catalogues);
    }
    FilterChanged();
  }
  session_.options = OptionBits{kProductDefaultsWord0, 0};
  session_.tips.SetTipsOn(true);
  ShowFolderIndicator();
  SyncMenus();
}

void MainWindow::OfferTip(const TipOffer& offer) {
  SyncMenus();
  if (!offer.open) return;
  // Over the progress window while one is up, so it does not hide the tip.
  QWidget* owner = progress_->Window().isVisible() ? static_cast<QWidget*>(&progress_->Window()) : this;
  const bool disabled = open_tip ? open_tip(offer) : TipWindow::Offer(session_.tips, offer, owner);
  if (disabled) SetTipsShown(false);
}

void MainWindow::ToolTipButton() { OfferTip(session_.tips.ToolTipButton()); }

void MainWindow::ShowStartTip() {
  if (scan_.Reloaded()) {
    OfferTip(qm::OfferTip(session_.tips, FileRecoveryResumedTip()));
  } else if ((session_.options.word0 & kOptionNoStartWizard) != 0) {
    OfferTip(qm::OfferTip(session_.tips, FileAndFolderRecoveryTip()));
  }
}

void MainWindow::SelectionChanged(bool checked) {
  SetStatus(FromUtf8(SelectionStatusText(model_->CountShownSelection())));
  SyncBoxes();
  if (checked) OfferTip(qm::OfferTip(session_.tips, FileRecoveryTip()));
}

void MainWindow::SyncBoxes() {
  {
    std::lock_guard hold(guard_.Lock());
    commands_->SetListed(model_->ExaminedCount());
    commands_->SyncTypeBoxes();
  }
  type_model_->BoxesChanged();
  folder_model_->BoxesChanged();
  selection_state_ = model_->ShownSelectionState();
}

QWidget* MainWindow::BuildTrees() {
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
              if (selecting_ || !current.isValid() || kind != shown_tree_) return;
              ShowNode(kind, CatalogueTreeModel::NodeOf(current));
            });
    connect(model, &CatalogueTreeModel::boxClicked, this,
            [this, kind](quint32 node, bool) { TreeBoxClicked(kind, node); });
    // A rebuilt model keeps the node on show current.
    connect(model, &QAbstractItemModel::modelReset, this, [this, kind, tree] {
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
  connect(tabs_, &QTabBar::currentChanged, this, &MainWindow::SwitchTab);
  column->addWidget(trees_, 1);
  column->addWidget(tabs_);
  return box;
}

void MainWindow::Filter() {
  if (!Allowed(Command::Filter)) return;
  FilterDialog dialog(filters_, session_.front_end, &scan_.associations, this);
  if (dialog.exec() != QDialog::Accepted) return;
  filter_meant_for_next_scan_ = true;
  status_window_->Open(StatusKind::Collating);
  {
    std::lock_guard hold(guard_.Lock());
    ApplyFilter(filters_, scan_.store, scan_.catalogues);
  }
  FilterChanged();
  status_window_->Close();
}

void MainWindow::FilterChanged() {
  // The records moved: a store index kept from before names another file now.
  focused_file_ = -1;
  ResetPreview();
  model_->SetFiltersEnabled(filters_.enabled);
  RefreshListScope();
  ShowFilesFound();
  ShowFilterIndicator();
  SelectionChanged(false);
}

void MainWindow::RunRecoverySettings() {
  if (!Allowed(Command::RecoverySettings)) return;
  OfferTip(qm::OfferTip(session_.tips, RecoverySettingsTip()));
  RecoverySettingsDialog dialog(remembered_selection_, session_.options.word0, session_.options.word1,
                                session_.front_end, this);
  const bool replace_marks = dialog.exec() == QDialog::Accepted && dialog.SelectionWanted();
  if (dialog.result() == QDialog::Accepted) {
    status_window_->Open(StatusKind::Collating);
    if (replace_marks) {
      {
        std::lock_guard hold(guard_.Lock());
        ApplySelectionCriteria(dialog.Criteria(), scan_.store);
      }
      model_->ForgetSortColumn();
      // The folder view on show lists its files again with their new marks.
      model_->SetScope(model_->Scope());
    }
    ShowFolderIndicator();
    status_window_->Close();
  }
  // Either way the selection is counted again and the type boxes follow:
  // through the list when its marks changed, else directly.
  if (replace_marks)
    model_->ChecksChangedElsewhere(false);
  else
    SelectionChanged(false);
  OfferTip(qm::OfferTip(session_.tips, FileSelectionTip()));
}

void MainWindow::ShowFolderIndicator() {
  const bool on = (session_.options.word0 & kOptionFolderStructure) != 0;
  folder_indicator_->setPixmap(MakeIcon(IconName::Browse).pixmap(QSize(16, 16), on ? QIcon::Normal : QIcon::Disabled));
  folder_indicator_->setToolTip(on ? tr("File and folder recovery enabled") : tr("Folder recovery disabled"));
  folder_indicator_->setAccessibleName(folder_indicator_->toolTip());
}

void MainWindow::ShowFilterIndicator() {
  const bool on = filters_.enabled;
  filter_indicator_->setPixmap(MakeIcon(IconName::Filter).pixmap(QSize(16, 16), on ? QIcon::Normal : QIcon::Disabled));
  filter_indicator_->setToolTip(on ? tr("File filter enabled") : tr("File filter disabled"));
  filter_indicator_->setAccessibleName(filter_indicator_->toolTip());
}

void MainWindow::OfferFilterOff(const std::string& source) {
  if (!filters_.enabled || filter_meant_for_next_scan_ || source == scan_.Scanned().device_path) return;
  if (session_.front_end.Ask({"Filter settings are enabled. Do you wish to turn them off?", "Filter on",
                              Icon::Question, Buttons::YesNo, {}})
          .reply != Reply::Yes) {
    return;
  }
  {
    std::lock_guard hold(guard_.Lock());
    TurnFilterOff(filters_, scan_.store, scan_.catalogues);
  }
  FilterChanged();
}

void MainWindow::ShowFilesFound() {
  const std::uint32_t shown = filters_.enabled ? scan_.store.FilesShown() : scan_.store.Count();
  files_found_->setText(QString::fromStdString(FilesFoundText(shown)));
}

void MainWindow::ThumbnailMenu(const QPoint& global_position, qint64 store_index) {
  if (!MenusAllowed()) return;
  QMenu* menu = static_cast<ResultListView*>(list_)->CreateThumbnailMenu(store_index);
  if (menu == nullptr) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(global_position);
}

void MainWindow::SetThumbnailWidget(QWidget* widget) {
  if (thumbnails_ != nullptr) layouts_->removeWidget(thumbnails_);
  thumbnails_ = widget;
  layouts_->addWidget(widget);
  if (tabs_->currentIndex() == kThumbTab) layouts_->setCurrentWidget(widget);
}

void MainWindow::SyncTrees() {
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
    if (kind == shown_tree_ && kind == CatalogueKind::Folders) ShowNode(kind, node);
  }
}

void MainWindow::ForgetTrees() {
  type_model_->Detach();
  folder_model_->Detach();
  type_node_ = folder_node_ = kNoNode;
  focused_file_ = -1;
  // Every file, once the new results come; none until then.
  model_->SetScope(ListScope{shown_tree_, kNoNode});
  model_->Reset();
}

void MainWindow::ShowNode(CatalogueKind tree, std::uint32_t node) {
  ListScope scope{tree, node};
  if (tree == CatalogueKind::Types) {
    type_node_ = node;
    std::lock_guard hold(guard_.Lock());
    if (node == scan_.catalogues.TypesRoot()) scope.node = kNoNode;
  } else {
    folder_node_ = node;
  }
  if (scope == model_->Scope()) return;
  status_window_->Open(StatusKind::Collating);
  model_->SetScope(scope);
  status_window_->Close();
}

void MainWindow::RefreshListScope() {
  type_model_->Relabel();
  folder_model_->Relabel();
  model_->SetScope(model_->Scope());
  SyncBoxes();
}

void MainWindow::SwitchTab(int tab) {
  model_->ForgetSortColumn();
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
  const int row = focused >= 0 ? model_->RowOf(static_cast<std::uint32_t>(focused)) : -1;
  if (row >= 0) {
    const QModelIndex cell = model_->index(row, kNameColumn);
    list_->setCurrentIndex(cell);
    list_->scrollTo(cell, QAbstractItemView::PositionAtCenter);
  }
}

void MainWindow::FocusChanged(qint64 store_index) {
  focused_file_ = store_index;
  preview_->ShowPreview(store_index);
  SyncPreview();
}

void MainWindow::SetPreviewOpen(bool open) {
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

std::optional<PreviewRequest> MainWindow::PreviewRequestFor(qint64 store_index) const {
  // A job may be replacing the source or the volume's readers; a deep scan
  // learns the cluster size only as it goes.
  if (runner_.Busy() || SectorsPerCluster() <= 0) return std::nullopt;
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

void MainWindow::SyncPreview() {
  if (preview_->isHidden()) return;
  preview_->Refresh(focused_file_);
  ClusterMapWidget::Inputs inputs;
  const ProgressState& progress = session_.front_end.Progress();
  const bool imaging = state_.busy && state_.imaging;
  // While a drive is copied the map shows the copy's way across it.
  inputs.total_sectors = imaging ? progress.position_end.load() : scan_.VolumeSectors();
  const bool scanning = state_.busy && state_.scanning;
  inputs.scan_running = scanning || imaging;
  if (scanning || imaging) inputs.scan_position = std::min(progress.position_sector.load(), inputs.total_sectors);
  else if (scan_.Results())
    inputs.scan_position = inputs.total_sectors;
  const std::int64_t sectors_per_cluster = SectorsPerCluster();
  const std::optional<FileDataSource> from = runner_.Busy() ? std::nullopt : scan_.FileData();
  if (focused_file_ >= 0 && sectors_per_cluster > 0 && from &&
      static_cast<std::uint64_t>(focused_file_) < scan_.store.Count())
    inputs.file = FocusedFileOnMap(scan_.store.Record(static_cast<std::uint32_t>(focused_file_)), scan_.store.Extents(),
                                   static_cast<std::uint32_t>(sectors_per_cluster), from->bytes_per_sector,
                                   scan_.Results() ? scan_.Results()->fat_data_base : 0);
  preview_->Map().SetInputs(std::move(inputs));
}

void MainWindow::ResetPreview() {
  preview_->StopBuilding();
  preview_->Reset();
  SyncPreview();
}

bool MainWindow::MenusAllowed() const { return scan_.store.Count() > 0 && !state_.busy; }

void MainWindow::TreeBoxClicked(CatalogueKind tree, std::uint32_t node) {
  bool check = false;
  bool rebuild = false;
  {
    std::lock_guard hold(guard_.Lock());
    commands_->SetListed(model_->ExaminedCount());
    check = commands_->ClickBox(tree, node);
    // The folder on show is in the subtree: its view is built again.
    if (tree == CatalogueKind::Folders && shown_tree_ == CatalogueKind::Folders) {
      for (std::uint32_t each = folder_node_; each != kNoNode && !rebuild;
           each = scan_.catalogues.Folders().Node(each).parent)
        rebuild = each == node;
    }
  }
  if (rebuild) model_->SetScope(model_->Scope());
  model_->ChecksChangedElsewhere(check);
}

void MainWindow::TreeContextMenu(CatalogueKind tree, const QPoint& position) {
  if (!MenusAllowed()) return;
  QTreeView* view = tree == CatalogueKind::Types ? type_tree_ : folder_tree_;
  const QModelIndex index = view->indexAt(position);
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
    std::lock_guard hold(guard_.Lock());
    commands_->SetListed(model_->ExaminedCount());
    for (const Item& item : items) {
      const CommandEnabling enabling = commands_->NodeEnabling(tree, item.reach, node);
      for (const bool check : {true, false}) {
        QAction* action = menu->addAction(tr(check ? item.select : item.deselect), this,
                                          [this, tree, reach = item.reach, node, check] {
                                            {
                                              std::lock_guard again(guard_.Lock());
                                              commands_->SetListed(model_->ExaminedCount());
                                              commands_->RunNode(tree, reach, node, check);
                                            }
                                            if (tree == CatalogueKind::Folders && shown_tree_ == tree)
                                              model_->SetScope(model_->Scope());
                                            model_->ChecksChangedElsewhere(check);
                                          });
        action->setEnabled(check ? enabling.select : enabling.deselect);
      }
      menu->addSeparator();
    }
  }
  menu->addAction(tr("Recover Files/Folders"), this, &MainWindow::Recover);
  menu->popup(view->viewport()->mapToGlobal(position));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (state_.busy) {
    // The worker waits while the question is open. On Yes it is told to stop,
    // and the window closes once it has: its last messages still need this
    // thread, so it is not waited for here.
    event->ignore();
    if (close_when_idle_) return;
    // A look for updates is stopped without asking.
    if (runner_.Running() == JobKind::UpdateCheck) {
      close_when_idle_ = true;
      scan_.flags.cancel = true;
      return;
    }
    scan_.flags.hold = true;
    const bool yes = session_.front_end.Ask({"Are you sure you want to CLOSE?", "Warning", Icon::Warning,
                                             Buttons::YesNo, {}})
                         .reply == Reply::Yes;
    scan_.flags.hold = false;
    if (!yes) return;
    close_when_idle_ = true;
    RequestCancel(session_.front_end.Progress(), scan_.flags);
    return;
  }
  close_when_idle_ = false;
  ExitContext exit{session_.front_end, scan_.store, scan_.flags, scan_.log, session_.state_dir,
                   session_.config_dir, session_.options, scan_.Results(), false, std::chrono::milliseconds(500)};
  if (!CloseMainWindow(exit)) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace qm
