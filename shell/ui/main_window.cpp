/*
 * Builds the main window around one shared session and carries each long operation from command to
 * end. A command first passes Allowed, which lets it through, ignores it, refuses it with a
 * message or turns it into a cancel. StartJob then hands the work to the runner, and the job's end
 * is queued back to the window's thread, where the buttons are refreshed from the operation state.
 * Menu switches write to the session's options and tips, and SyncMenus copies these back to the
 * menus. Closing during an operation asks the worker to stop and closes again when the runner is
 * idle.
 */
#include "shell/ui/main_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "common/progress.h"
#include "common/ui/qt_text.h"
#include "common/ui/user_guide_window.h"
#include "session/exit_procedure.h"
#include "session/tip_texts.h"
#include "shell/ui/choosers.h"
#include "shell/ui/event_log_window.h"
#include "shell/ui/icons.h"
#include "shell/ui/progress_window.h"
#include "shell/ui/status_window_widget.h"

namespace qm {

// Members are initialised in the header's order, and several rely on it: choosers_ may refer to
// *own_choosers_, hooks_installed_ takes guard_, and runner_ takes state_. Destruction runs
// backwards, so the runner is gone before the store gets its earlier hooks back. Keep this order
// when adding members.
MainWindow::MainWindow(Session& session, Choosers* choosers)
    : session_(session),
      scan_(session.scan),
      own_choosers_(choosers ? nullptr : std::make_unique<DialogChoosers>()),
      choosers_(choosers ? *choosers : *own_choosers_),
      guard_(session.scan.catalogues),
      hooks_installed_(session.scan.store, guard_, session.scan.catalogues),
      runner_(session.scan.Context(), state_) {
  session_.front_end.SetWindow(this);
  // Results already in the session count as present from the start, so the RefreshButtons call
  // below sees them.
  if (scan_.Results()) state_.results_present = true;
  BuildWindow();
  connect(&session_.front_end, &QtFrontEnd::statusChanged, this, &MainWindow::SetStatus);
  connect(&session_.front_end, &QtFrontEnd::collatingStatus, this, [this](bool open) {
    if (open) {
      status_window_->Open(StatusKind::Collating);
    } else {
      status_window_->Close();
    }
  });
  // Comes after BuildWindow, which creates the flow, and after the connections, so status changes
  // sent through the front end from here on are shown.
  scan_flow_->RefreshDrives();
  // With reloaded results the status line names their drive, provided the selector has an entry
  // for it; otherwise the text set in BuildWindow stays.
  if (scan_.Reloaded() && scan_flow_->SelectedEntry()) SetStatus(scan_flow_->Selector().currentText());
  RefreshButtons();
  SyncMenus();
}

// The runner stops and waits for a job still running.
MainWindow::~MainWindow() = default;

// The order of construction matters. The flows take references to the results pane, and the
// recovery and imaging flows also take the scan flow. The rows then use widgets owned by these
// parts, and BuildStatusRow connects to the progress controller that BuildProgress makes.
void MainWindow::BuildWindow() {
  setWindowTitle(FromUtf8(kMainWindowTitle));
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  status_ = new QLabel(QString::fromUtf8(kSelectDriveStatus));
  status_->setObjectName(QStringLiteral("statusLine"));
  status_window_ = new StatusWindowWidget(collating_, this);
  // FlowHost is a private base, so the conversion has to happen inside the class; the parts then
  // see the window through this interface.
  FlowHost& host = *this;
  results_ = new ResultsPane(session_, guard_, runner_, state_, *status_window_, host);
  scan_flow_ = std::make_unique<ScanFlow>(session_, runner_, state_, host, choosers_, *results_);
  recovery_flow_ = std::make_unique<RecoveryFlow>(session_, host, choosers_, *results_, *scan_flow_);
  imaging_flow_ = std::make_unique<ImagingFlow>(session_, state_, host, choosers_, *scan_flow_);

  auto* source_row = new QHBoxLayout;
  source_row->addWidget(new QLabel(tr("Source:")));
  source_row->addWidget(&scan_flow_->Selector(), 1);
  source_row->addWidget(&scan_flow_->OpenImageButton());
  source_row->addWidget(&scan_flow_->RefreshButton());
  source_row->addWidget(&scan_flow_->ScanButton());
  layout->addLayout(source_row);
  layout->addLayout(BuildToolsRow());
  BuildProgress();
  layout->addWidget(results_, 1);
  progress_->SetPlacementArea(&results_->List());

  auto* recover_row = new QHBoxLayout;
  recover_row->addWidget(new QLabel(tr("Recover to:")));
  recover_row->addWidget(&recovery_flow_->RecoveryFolder(), 1);
  recover_row->addWidget(&recovery_flow_->BrowseButton());
  recover_row->addWidget(&recovery_flow_->RecoverButton());
  layout->addLayout(recover_row);
  layout->addLayout(BuildStatusRow());
  setCentralWidget(central);
  resize(1280, 720);
}

QLayout* MainWindow::BuildToolsRow() {
  auto* row = new QHBoxLayout;
  clear_button_ = new QPushButton(MakeIcon(IconName::ClearScan), tr("Clear Scan"));
  connect(clear_button_, &QPushButton::clicked, this, &MainWindow::ClearScan);
  properties_button_ = new QPushButton(MakeIcon(IconName::Properties), tr("Properties"));
  properties_button_->setToolTip(tr("View drive properties"));
  connect(properties_button_, &QPushButton::clicked, scan_flow_.get(), &ScanFlow::Properties);
  wizard_button_ = new QPushButton(MakeIcon(IconName::Wizard), tr("Wizard"));
  wizard_button_->setToolTip(tr("Start Wizard"));
  connect(wizard_button_, &QPushButton::clicked, this, &MainWindow::StartWizard);
  row->addWidget(clear_button_);
  row->addWidget(&results_->FilterButton());
  row->addWidget(&recovery_flow_->RecoverySettingsButton());
  row->addWidget(&imaging_flow_->ImagingButton());
  row->addWidget(properties_button_);
  row->addWidget(wizard_button_);
  row->addWidget(&results_->PreviewButton());
  row->addStretch();
  row->addWidget(&recovery_flow_->ExportButton());
  row->addWidget(&recovery_flow_->PrintButton());
  row->addWidget(BuildLogButton());
  row->addWidget(BuildMenus());
  return row;
}

QWidget* MainWindow::BuildLogButton() {
  auto* log_button = new QPushButton(MakeIcon(IconName::EventLog), tr("Event Log"));
  auto* log_menu = new QMenu(log_button);
  QAction* enable_logging =
      log_menu->addAction(tr("Enable Logging"), this, [this] { scan_.log.EnableLogging(session_.front_end); });
  log_menu->addAction(tr("View Log"), this, &MainWindow::ViewLog);
  log_menu->addAction(tr("Print Log"), this, [this] { PrintLogCommand(scan_.log, this); });
  // The log window exists just for this one Save call and is destroyed when the lambda returns.
  log_menu->addAction(tr("Save Log"), this, [this] {
    EventLogWindow window(scan_.log, session_.front_end, scan_.Scanned(), this);
    window.Save();
  });
  log_menu->addAction(tr("Clear Log"), this, [this] { scan_.log.ClearLog(session_.front_end); });
  log_menu->addAction(tr("Disable Logging"), this, [this] { scan_.log.DisableLogging(); });
  log_button->setMenu(log_menu);
  // Only what makes sense now: enabling while off, the rest while on.
  connect(log_menu, &QMenu::aboutToShow, this, [this, log_menu, enable_logging] {
    // The inner call is the free function, which decides whether the tip opens. It needs the qm::
    // prefix because the member of the same name hides it.
    OfferTip(qm::OfferTip(session_.tips, EventLogTip()));
    const bool on = scan_.log.IsOn();
    // With logging on, Enable Logging is greyed and the five other items are offered; with logging
    // off it is the reverse.
    for (QAction* action : log_menu->actions()) action->setEnabled(action == enable_logging ? !on : on);
  });
  return log_button;
}

// Runs before BuildStatusRow, so show_progress_button_ is still null here. The lambdas read the
// member when their signal arrives, by which time the button exists.
void MainWindow::BuildProgress() {
  progress_ = new ProgressController(session_.front_end.Progress(), scan_.flags, this);
  session_.front_end.SetProgressWindow(&progress_->Window());
  progress_->box_open = [this] { return session_.front_end.WorkerBoxOpen(); };
  connect(progress_, &ProgressController::statusLineChanged, this, &MainWindow::SetStatus);
  connect(progress_, &ProgressController::windowTitleChanged, this, &QWidget::setWindowTitle);
  connect(progress_, &ProgressController::hiddenChanged, this,
          [this](bool hidden) { show_progress_button_->setVisible(hidden); });
  connect(progress_, &ProgressController::closed, this, [this] { show_progress_button_->hide(); });
  // While the cancel question is open, Scan and Recover are held disabled. The outcome, whichever
  // it is, sets them again from the operation state.
  connect(progress_, &ProgressController::cancelQuestionOpened, this, [this] {
    scan_flow_->ScanButton().setEnabled(false);
    recovery_flow_->RecoverButton().setEnabled(false);
  });
  connect(progress_, &ProgressController::cancelOutcome, this, [this] { RefreshButtons(); });
  // Workers start their progress display when they get going (a recovery at
  // its first file); the window appears then.
  auto* progress_watch = new QTimer(this);
  // Starts the display when an operation is running, its progress is active and the controller is
  // not yet showing it. The last test keeps the 100 ms tick from starting it again, and the window
  // can appear up to about a tick late.
  connect(progress_watch, &QTimer::timeout, this, [this] {
    if (state_.busy && session_.front_end.Progress().active && !progress_->Running()) progress_->Start();
  });
  progress_watch->start(100);
}

QLayout* MainWindow::BuildStatusRow() {
  auto* row = new QHBoxLayout;
  show_progress_button_ = new QPushButton(MakeIcon(IconName::ShowProgress), tr("Show Progress Window"));
  show_progress_button_->hide();
  connect(show_progress_button_, &QPushButton::clicked, progress_, &ProgressController::ShowAgain);
  row->addWidget(status_, 1);
  row->addWidget(show_progress_button_);
  row->addWidget(&results_->FilterIndicator());
  row->addWidget(&recovery_flow_->FolderIndicator());
  row->addWidget(&results_->FilesFound());
  return row;
}

QString MainWindow::StatusText() const { return status_->text(); }

// The text is also kept in the progress state as its saved status, so code that sets the label
// directly would leave the two out of step.
void MainWindow::SetStatus(const QString& text) {
  status_->setText(text);
  session_.front_end.Progress().SetSavedStatus(text.toStdString());
}

// Derives the buttons afresh from the operation state and the number of records, so call it after
// changing either. The list context is brought up to date first.
void MainWindow::RefreshButtons() {
  results_->SyncListContext();
  const ButtonStates b = qm::RefreshButtons(state_, scan_.store.Count());
  scan_flow_->SyncButtons(b);
  recovery_flow_->SyncButtons(b, state_);
  clear_button_->setEnabled(b.clear_scan);
  imaging_flow_->ImagingButton().setEnabled(b.imaging);
  properties_button_->setEnabled(b.properties);
  wizard_button_->setEnabled(b.wizard);
  // Without an update server of ours, the distribution's packages bring updates.
  const bool update_server = !update_server_.host.empty();
  update_action_->setText(update_server ? tr("Check for Updates")
                                        : tr("Updates come from your distribution's packages"));
  // With no server host the item is greyed and its text gives the reason; with one, it is greyed
  // just while an operation runs.
  update_action_->setEnabled(update_server && !state_.busy);
}

// Returns true when the caller may go on. On false the matter is already dealt with here, so
// callers return without a message of their own.
bool MainWindow::Allowed(Command command) {
  // Any of these commands answers the waiting tip.
  if (command != Command::Properties) ClearPendingTip();
  const Gate gate = GateCommand(command, state_, scan_.store.Count());
  switch (gate.action) {
    case Gate::Action::Proceed: return true;
    case Gate::Action::Ignore: return false;
    // The command becomes a request to cancel the running operation. It still returns false, so
    // the command itself does not start.
    case Gate::Action::Cancel: CancelOperation(); return false;
    case Gate::Action::Refuse: session_.front_end.ShowMessage(gate.message); return false;
  }
  return false;
}

void MainWindow::CancelOperation() {
  ProgressState& progress = session_.front_end.Progress();
  const auto question = BeginCancel(progress, scan_.flags, false);
  // No question means there is nothing to ask about now, and the progress state is left alone.
  if (!question) return;
  if (question->status_line) SetStatus(QString::fromStdString(*question->status_line));
  const bool yes = session_.front_end.Ask(question->question).reply == Reply::Yes;
  // Called for No as well as Yes, since BeginCancel has to be matched by a finish that settles the
  // progress state either way.
  const CancelOutcome outcome = FinishCancel(progress, scan_.flags, yes, false);
  if (outcome.status_line) SetStatus(QString::fromStdString(*outcome.status_line));
}

void MainWindow::StartJob(Job job, std::function<void(JobEnd)> done, JobRunner::FinishingNotice finishing) {
  // Commands pass the operation state's gate first, so the runner is idle here.
  results_->StopPreviews();
  runner_.Start(
      std::move(job),
      [this, done = std::move(done)](JobKind, JobEnd end) {
        // The end callback only posts to the window's thread, where widgets may be touched. With
        // the window as context, Qt drops a call still queued when the window is destroyed.
        QMetaObject::invokeMethod(
            this,
            [this, done, end] {
              // The runner is finished before done is called, because done may itself call
              // StartJob for the next step. In that case Busy is true just below, and neither
              // operationEnded nor a pending close happens until the last step ends.
              runner_.Finish();
              done(end);
              // The end started the operation's next step (the scan once its
              // source has opened) before any command could come in: it goes on.
              if (runner_.Busy()) return;
              RefreshButtons();
              emit operationEnded();
              // Goes through closeEvent again, this time to run the exit procedure rather than ask
              // about the running operation.
              if (close_when_idle_) close();
            },
            Qt::QueuedConnection);
      },
      std::move(finishing));
  // The job has just been started, so the buttons change to their running state without waiting
  // for its end.
  RefreshButtons();
}

void MainWindow::ClearScan() {
  if (!Allowed(Command::ClearScan)) return;
  // An empty store is cleared without a question. With records, anything but Yes, including a
  // dismissed box, keeps them.
  if (scan_.store.Count() > 0 &&
      session_.front_end.Ask({"Are you sure you want to CLEAR the scan results?", "Warning", Icon::Warning,
                              Buttons::YesNo, {}})
              .reply != Reply::Yes) {
    return;
  }
  DiscardResults();
}

// Asks nothing, so callers confirm first where that is wanted. The pane lets go of the results
// before the store is emptied, the retained copy is deleted so it does not outlast them, and the
// pane is told afterwards. The buttons come last because they read both the flag and the record
// count.
void MainWindow::DiscardResults() {
  results_->ForgetResults();
  scan_.ClearResults();
  state_.results_present = false;
  DeleteRetainedResults(session_.state_dir);
  results_->ResultsCleared();
  SetStatus(QString::fromUtf8(kSelectDriveStatus));
  RefreshButtons();
}

void MainWindow::ViewLog() {
  qm::ViewLog(scan_.log, session_.front_end, scan_.Scanned(), this);
}

QWidget* MainWindow::BuildMenus() {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);

  help_button_ = new QPushButton(MakeIcon(IconName::Help), tr("Help"));
  auto* help = new QMenu(help_button_);
  help->setToolTipsVisible(true);
  connect(help, &QMenu::aboutToShow, this, &MainWindow::ClearPendingTip);
  help->addAction(tr("User Guide"), this, [this] { OpenUserGuide(this); });
  // A build without the maker's support page offers none.
  if (const std::string support = SupportPage(); !support.empty())
    help->addAction(tr("Online Support"), this, [this, support] { OpenWebPage(support); });
  help->addSeparator();
  // For a checkable item, addAction passes the new checked state to the slot. The tips and wizard
  // switches appear in both the Help and Options menus, so their slots must update both copies.
  help_tips_action_ = help->addAction(tr("Show Tool Tips"), this, &MainWindow::SetTipsShown);
  help_tips_action_->setCheckable(true);
  help_wizard_action_ = help->addAction(tr("Show Wizard at Startup"), this, &MainWindow::SetStartWizardShown);
  help_wizard_action_->setCheckable(true);
  help_button_->setMenu(help);

  options_button_ = new QPushButton(MakeIcon(IconName::Options), tr("Options"));
  auto* options = new QMenu(options_button_);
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
  // The stored bit has the opposite sense to the item: ticking it clears kOptionNoFolderPrompt,
  // unticking sets it. SyncMenus reads it back with the same inversion.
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
  options_button_->setMenu(options);

  tip_button_ = new QPushButton(MakeIcon(IconName::ToolTip), tr("Tool Tip"));
  tip_button_->setObjectName(QStringLiteral("tipButton"));
  tip_button_->setToolTip(tr("Tool Tip"));
  connect(tip_button_, &QPushButton::clicked, this, &MainWindow::ToolTipButton);

  row->addWidget(help_button_);
  row->addWidget(options_button_);
  row->addWidget(tip_button_);
  return box;
}

// Copies the session's state to the menus and the tip button, never the other way. setChecked does
// not emit triggered, so the slots connected to these items are not called and there is no loop.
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
  // A style sheet rule that tests a dynamic property is not evaluated again when the property
  // changes. Unpolishing and polishing the button makes the style read "pending" anew.
  tip_button_->style()->unpolish(tip_button_);
  tip_button_->style()->polish(tip_button_);
}

void MainWindow::ClearPendingTip() {
  session_.tips.ClearPendingTip();
  SyncMenus();
}

// The switch is held twice, in the tips object and as an option bit of opposite sense, and both
// must change together. SyncMenus then ticks or unticks it in both menus.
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
    // Acts only when the window's present state differs from the choice, so a window already
    // hidden is not hidden again and a visible one is not shown again.
    if (on && !session_.front_end.Progress().hidden) progress_->Hide();
    if (!on && session_.front_end.Progress().hidden) progress_->ShowAgain();
  }
  SyncMenus();
}

void MainWindow::RestoreProductDefaults() {
  results_->TurnFilterOff();
  // Replaces both option words at once, so each switch kept there goes back to its default. The
  // tips object and the folder indicator hold state of their own and are brought into line below.
  session_.options = OptionBits{kProductDefaultsWord0, 0};
  session_.tips.SetTipsOn(true);
  recovery_flow_->ShowFolderIndicator();
  SyncMenus();
}

void MainWindow::OfferTip(const TipOffer& offer) {
  // Done before the early return, because a tip that does not open can still be waiting, and the
  // Tool Tip button has to show that.
  SyncMenus();
  if (!offer.open) return;
  // Over the progress window while one is up, so it does not hide the tip.
  QWidget* owner = progress_->Window().isVisible() ? static_cast<QWidget*>(&progress_->Window()) : this;
  // True from the tip dialog means that tips are to be turned off, so the menus and the option bit
  // follow.
  if (choosers_.OpenTip(session_.tips, offer, owner)) SetTipsShown(false);
}

void MainWindow::ToolTipButton() { OfferTip(session_.tips.ToolTipButton()); }

// Reloaded results take precedence. Otherwise the general tip is offered just when the start
// wizard is off; with the wizard on, no tip is offered here.
void MainWindow::ShowStartTip() {
  if (scan_.Reloaded()) {
    OfferTip(qm::OfferTip(session_.tips, FileRecoveryResumedTip()));
  } else if ((session_.options.word0 & kOptionNoStartWizard) != 0) {
    OfferTip(qm::OfferTip(session_.tips, FileAndFolderRecoveryTip()));
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (state_.busy) {
    // The worker waits while the question is open. On Yes it is told to stop,
    // and the window closes once it has: its last messages still need this
    // thread, so it is not waited for here.
    event->ignore();
    // A close is already pending, so pressing the close button again neither repeats the question
    // nor cancels again.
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
    // Lowered before the answer is looked at: on No the work resumes, and on Yes a held worker
    // must run again to notice the cancel request.
    scan_.flags.hold = false;
    if (!yes) return;
    close_when_idle_ = true;
    RequestCancel(session_.front_end.Progress(), scan_.flags);
    return;
  }
  // Cleared before the exit procedure, which may still keep the window open. Left set, it would
  // close the window at the end of the next operation.
  close_when_idle_ = false;
  ExitContext exit{session_.front_end, scan_.store, scan_.flags, scan_.log, session_.state_dir,
                   session_.config_dir, session_.options, scan_.Results(), false, std::chrono::milliseconds(500)};
  // False means the window stays open, so the event is ignored and the session carries on.
  if (!CloseMainWindow(exit)) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace qm
