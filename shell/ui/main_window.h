#pragma once
// The main window: it owns the results and is the only place where long
// operations start. One runs at a time, on a worker thread of its own; the
// buttons follow the operation state, and a command the state forbids says
// why. The window builds its rows, menus, tips and status line and wires
// its parts together: the results pane, and the scan, recovery and imaging
// flows (shell/ui/*_flow.h), which reach it through FlowHost.
#include <QMainWindow>
#include <chrono>
#include <memory>

#include "browser/catalogue_guard.h"
#include "session/job_runner.h"
#include "session/operation_state.h"
#include "shell/status_window.h"
#include "shell/ui/desktop_session.h"
#include "shell/ui/flow_host.h"
#include "shell/ui/imaging_flow.h"
#include "shell/ui/recovery_flow.h"
#include "shell/ui/results_pane.h"
#include "shell/ui/scan_flow.h"
#include "shell/update_check.h"
#include "shell/web_addresses.h"

class QAction;
class QLabel;
class QPushButton;

namespace qm {

class Choosers;
class ProgressController;
class StatusWindowWidget;

class MainWindow : public QMainWindow, private FlowHost {
  Q_OBJECT

 public:
  // The file and folder dialogs, tips and web pages go through `choosers`,
  // which outlives the window; null: the Qt dialogs.
  explicit MainWindow(Session& session, Choosers* choosers = nullptr);
  ~MainWindow() override;

  // The tip the window opens with: reloaded results, or the general one
  // when the start wizard is off.
  void ShowStartTip();
  // The start tip and, unless it is off or results were reloaded, the wizard.
  void OpenAtStart();
  // Where Check for Updates asks, and for how long (the build's server by
  // default); an empty host leaves the item to say that the distribution's
  // packages bring updates.
  void SetUpdateServer(UpdateServer server, std::chrono::milliseconds timeout = kUpdateTimeout);

  const OperationState& State() const { return state_; }
  QString StatusText() const;
  ProgressController& Progress() { return *progress_; }
  StatusWindowWidget& CollatingWindow() { return *status_window_; }

  // The window's parts.
  ResultsPane& Results() { return *results_; }
  ScanFlow& Scanning() { return *scan_flow_; }
  RecoveryFlow& Recovery() { return *recovery_flow_; }

  // The controls as a user finds them.
  using enum ResultsPane::Tab;
  ResultListModel& Model() { return results_->Model(); }
  QTableView& List() { return results_->List(); }
  QTabBar& ViewTabs() { return results_->ViewTabs(); }
  QTreeView& TypeTree() { return results_->TypeTree(); }
  QTreeView& FolderTree() { return results_->FolderTree(); }
  CatalogueTreeModel& FolderTreeModel() { return results_->FolderTreeModel(); }
  CatalogueKind ShownTree() const { return results_->ShownTree(); }
  QStackedWidget& Layouts() { return results_->Layouts(); }
  void ShowNode(CatalogueKind tree, std::uint32_t node) { results_->ShowNode(tree, node); }
  SelectionState Selection() const { return results_->Selection(); }
  const FilterSettings& Filters() const { return results_->Filters(); }
  ThumbnailView& Thumbnails() { return results_->Thumbnails(); }
  PreviewPane& Preview() { return results_->Preview(); }
  QPushButton& PreviewButton() { return results_->PreviewButton(); }
  qint64 FocusedFile() const { return results_->FocusedFile(); }
  QPushButton& FilterButton() { return results_->FilterButton(); }
  // The picture beside the list that tells whether a filter is on.
  QLabel& FilterIndicator() { return results_->FilterIndicator(); }
  QComboBox& Selector() { return scan_flow_->Selector(); }
  QPushButton& OpenImageButton() { return scan_flow_->OpenImageButton(); }
  QPushButton& RefreshButton() { return scan_flow_->RefreshButton(); }
  QPushButton& ScanButton() { return scan_flow_->ScanButton(); }
  QLineEdit& RecoveryFolder() { return recovery_flow_->RecoveryFolder(); }
  QPushButton& RecoverButton() { return recovery_flow_->RecoverButton(); }
  QPushButton& ExportButton() { return recovery_flow_->ExportButton(); }
  QPushButton& PrintButton() { return recovery_flow_->PrintButton(); }
  QPushButton& RecoverySettingsButton() { return recovery_flow_->RecoverySettingsButton(); }
  // The picture beside the list that tells whether folders are recreated.
  QLabel& FolderIndicator() { return recovery_flow_->FolderIndicator(); }
  QPushButton& ImagingButton() { return imaging_flow_->ImagingButton(); }
  QPushButton& ClearScanButton() { return *clear_button_; }
  QPushButton& PropertiesButton() { return *properties_button_; }
  QPushButton& WizardButton() { return *wizard_button_; }
  QPushButton& ShowProgressButton() { return *show_progress_button_; }
  QPushButton& TipButton() { return *tip_button_; }
  // The Help and Options buttons, whose menus hold the window's switches.
  QPushButton& HelpButton() { return *help_button_; }
  QPushButton& OptionsButton() { return *options_button_; }

 signals:
  // A scan or a recovery has ended and the window is idle again.
  void operationEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // FlowHost
  QWidget* DialogParent() override { return this; }
  bool Allowed(Command command) override;
  void StartJob(Job job, std::function<void(JobEnd)> done, JobRunner::FinishingNotice finishing = {}) override;
  void SetStatus(const QString& text) override;
  void OfferTip(const TipOffer& offer) override;
  void RefreshButtons() override;
  void SyncMenus() override;
  void DiscardResults() override;

  void BuildWindow();
  QLayout* BuildToolsRow();
  QWidget* BuildLogButton();
  QWidget* BuildMenus();
  void BuildProgress();
  QLayout* BuildStatusRow();
  // A command answered the waiting tip: the Tool Tip button goes quiet.
  void ClearPendingTip();
  void CancelOperation();
  void ClearScan();
  void ViewLog();
  // The Tool Tip button: the last tip offered, whatever was shown before.
  void ToolTipButton();
  // The Help and Options menus' switches.
  void SetTipsShown(bool on);
  void SetAlwaysHideProgress(bool on);
  void SetStartWizardShown(bool on);
  void RestoreProductDefaults();
  // The Wizard button: file recovery (drive, how the data was lost, then the
  // scan that suits it) or a drive image task.
  void StartWizard();
  // Options > Check for Updates: asks the update server on the worker and
  // tells what it said.
  void CheckForUpdates();
  // Hands `address` to the choosers' web page opener when it is an http or
  // https address; false (nothing opened) for anything else.
  bool OpenWebPage(const std::string& address);

  Session& session_;
  ScanSession& scan_;
  std::unique_ptr<Choosers> own_choosers_;
  Choosers& choosers_;
  // Stands between the store and the catalogues while this window reads them.
  CatalogueGuard guard_;
  // Puts the catalogues back as the store's hooks once the worker has stopped.
  struct HooksInstalled {
    ResultStore& store;
    RecordHooks& own;
    RecordHooks& previous;
    HooksInstalled(ResultStore& s, RecordHooks& mine, RecordHooks& before) : store(s), own(mine), previous(before) {
      store.SetHooks(&own);
    }
    ~HooksInstalled() { store.SetHooks(&previous); }
  } hooks_installed_;
  OperationState state_;
  JobRunner runner_;
  // Close was confirmed while an operation ran: close once it has stopped.
  bool close_when_idle_ = false;

  StatusWindow collating_;
  StatusWindowWidget* status_window_ = nullptr;
  ProgressController* progress_ = nullptr;
  ResultsPane* results_ = nullptr;
  std::unique_ptr<ScanFlow> scan_flow_;
  std::unique_ptr<RecoveryFlow> recovery_flow_;
  std::unique_ptr<ImagingFlow> imaging_flow_;

  QLabel* status_ = nullptr;
  QPushButton* clear_button_ = nullptr;
  QPushButton* show_progress_button_ = nullptr;
  QPushButton* tip_button_ = nullptr;
  QPushButton* properties_button_ = nullptr;
  QPushButton* wizard_button_ = nullptr;
  QPushButton* help_button_ = nullptr;
  QPushButton* options_button_ = nullptr;
  QAction* help_tips_action_ = nullptr;
  QAction* options_tips_action_ = nullptr;
  QAction* hide_progress_action_ = nullptr;
  QAction* always_wizard_action_ = nullptr;
  QAction* folder_prompt_action_ = nullptr;
  QAction* help_wizard_action_ = nullptr;
  QAction* options_wizard_action_ = nullptr;
  QAction* update_action_ = nullptr;
  UpdateServer update_server_ = BuiltInUpdateServer();
  std::chrono::milliseconds update_timeout_ = kUpdateTimeout;
};

}  // namespace qm
