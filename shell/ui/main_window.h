#pragma once
// The main window: it owns the results and is the only place where long
// operations start. One runs at a time, on a worker thread of its own; the
// buttons follow the operation state, and a command the state forbids says
// why.
#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "browser/catalogue_guard.h"
#include "browser/filter.h"
#include "browser/list_commands.h"
#include "browser/selection.h"
#include "disk/drive_catalogue.h"
#include "imaging/imaging_job.h"
#include "preview/preview_builder.h"
#include "session/drive_operations.h"
#include "session/job_runner.h"
#include "session/operation_state.h"
#include "session/scan_session.h"
#include "session/manual_override.h"
#include "session/settings.h"
#include "shell/ui/recovery_settings_dialog.h"
#include "shell/status_window.h"
#include "session/tips.h"
#include "shell/update_check.h"
#include "shell/web_addresses.h"
#include "shell/ui/qt_front_end.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableView;
class QTreeView;

namespace qm {

class CatalogueTreeModel;
struct ImageRangeChoice;
enum class WizardMode;
class ResultListModel;
class ThumbnailView;
class PreviewPane;
class ProgressController;
class StatusWindowWidget;

// Everything the window works on; made by the start-up, which may have
// reloaded retained results into it.
struct Session {
  // Sources are opened for scanning through `opener`.
  Session(std::filesystem::path state, std::filesystem::path config, MediumOpener opener = OpenFileMedium);

  std::filesystem::path state_dir;
  std::filesystem::path config_dir;
  QtFrontEnd front_end;
  // The source, its volume and the results on show (scanned or reloaded).
  ScanSession scan;
  OptionBits options;
  TipTable tips;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(Session& session);
  ~MainWindow() override;

  // The commands, as the buttons run them.
  void OpenImage();
  void Scan();
  void Recover();
  void ClearScan();
  void RefreshDrives();
  void ExportList();
  void PrintList();
  void ViewLog();
  // The Tool Tip button: the last tip offered, whatever was shown before.
  void ToolTipButton();
  // The tip the window opens with: reloaded results, or the general one
  // when the start wizard is off.
  void ShowStartTip();
  // The start tip and, unless it is off or results were reloaded, the wizard.
  void OpenAtStart();
  // The Help and Options menus' switches.
  void SetTipsShown(bool on);
  void SetAlwaysHideProgress(bool on);
  void RestoreProductDefaults();
  // The Filter button: the filter dialog, and the filter applied on Apply.
  void Filter();
  // The Recovery Settings button: the recovery settings, and the check
  // marks replaced by their criteria on Apply.
  void RunRecoverySettings();
  // The Imaging button: the Drive Image window and the flow of the button
  // pressed there.
  // `preset` presses that button of the window as it opens.
  enum class ImagingPreset { None, Create, Write, Open };
  void Imaging(ImagingPreset preset = ImagingPreset::None);
  // The Wizard button: file recovery (drive, how the data was lost, then the
  // scan that suits it) or a drive image task.
  void StartWizard();
  // The Properties button: the Drive Properties of the selected drive, or of
  // one chosen in the Drive Wizard when none is.
  void Properties();
  // Options > Check for Updates: asks the update server on the worker and
  // tells what it said.
  void CheckForUpdates();
  // Where Check for Updates asks, and for how long (the build's server by
  // default); an empty host leaves the item to say that the distribution's
  // packages bring updates.
  void SetUpdateServer(UpdateServer server, std::chrono::milliseconds timeout = kUpdateTimeout);

  const OperationState& State() const { return state_; }
  ResultListModel& Model() { return *model_; }
  QTableView& List();

  // --- Catalogue trees and layouts ------------------------------------------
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
  // Shows the files of a File Types node or Folder List node in the list.
  void ShowNode(CatalogueKind tree, std::uint32_t node);
  // Chooses the list's rows again from the current node (after a filter
  // changed which files are shown), and the trees' labels and type boxes.
  void RefreshListScope();
  // Held by whoever changes or reads the catalogues on this thread while a
  // scan may add to them (the store's hooks are this window's while it lives).
  std::recursive_mutex& CataloguesLock() { return guard_.Lock(); }
  // All, none or some of the shown files are checked (after each change).
  SelectionState Selection() const { return selection_state_; }
  QString StatusText() const;
  QLineEdit& RecoveryFolder() { return *folder_; }
  ProgressController& Progress() { return *progress_; }
  QPushButton& ScanButton() { return *scan_button_; }
  // The kind of scan the Scan button runs.
  QPushButton& RecoverButton() { return *recover_button_; }
  QPushButton& ExportButton() { return *export_button_; }
  QPushButton& FilterButton() { return *filter_button_; }
  // The picture beside the list that tells whether a filter is on.
  QLabel& FilterIndicator() { return *filter_indicator_; }
  QPushButton& RecoverySettingsButton() { return *recovery_settings_button_; }
  QPushButton& ImagingButton() { return *imaging_button_; }
  QPushButton& PropertiesButton() { return *properties_button_; }
  QPushButton& WizardButton() { return *wizard_button_; }
  // The picture beside the list that tells whether folders are recreated.
  QLabel& FolderIndicator() { return *folder_indicator_; }
  const FilterSettings& Filters() const { return filters_; }
  ThumbnailView& Thumbnails() { return *thumbnail_view_; }
  // The preview pane beside the list, and the button that opens and closes it.
  PreviewPane& Preview() { return *preview_; }
  QPushButton& PreviewButton() { return *preview_button_; }
  // The store index of the file focused in the list or the thumbnails; -1 for none.
  qint64 FocusedFile() const { return focused_file_; }
  QComboBox& Selector() { return *selector_; }
  QPushButton& ShowProgressButton() { return *show_progress_button_; }
  QPushButton& TipButton() { return *tip_button_; }
  StatusWindowWidget& CollatingWindow() { return *status_window_; }
  // Stand-ins for the file dialogs, for tests.
  std::function<QString()> choose_image;
  // The kind of scan for `source`; unset: File Scan Options asks. Nothing
  // cancels the scan.
  std::function<std::optional<ScanType>(const DriveEntry& source)> choose_scan_type;
  std::function<QString()> choose_folder;
  // The folder a Fast scan is limited to, browsed from the volume's mount point.
  std::function<QString(const QString& mount_point)> choose_scan_folder;
  std::function<QString()> choose_export_file;
  // Where a compressed image is expanded to, given the proposed file name.
  std::function<QString(const QString& proposed)> choose_expansion_file;
  // Where a new drive image is saved, given the proposed file name.
  std::function<QString(const QString& proposed)> choose_image_file;
  // Opens the Tool Tip window for an offer; true when the user switched
  // tips off there. The modal window by default.
  std::function<bool(const TipOffer&)> open_tip;
  // Opens a web page that passed the check for an http or https address;
  // the desktop's browser by default.
  std::function<void(const QUrl&)> open_web_page;

 signals:
  // A scan or a recovery has ended and the window is idle again.
  void operationEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWindow();
  QWidget* BuildMenus();
  void SyncMenus();
  void OfferTip(const TipOffer& offer);
  // A command answered the waiting tip: the Tool Tip button goes quiet.
  void ClearPendingTip();
  QString ChooseRecoveryFolder();
  // The save dialog of Export; empty when cancelled.
  QString ChooseExportFile();
  void SyncListContext();
  // Of the results on show (scanned or reloaded); 0 when unknown.
  std::int64_t SectorsPerCluster() const;
  void SelectionChanged(bool checked);
  // The File Types boxes follow the files; both trees' boxes are drawn again.
  void SyncBoxes();
  QWidget* BuildTrees();
  void SwitchTab(int tab);
  void SyncTrees();
  // Detaches the trees and shows every file: the results are about to go.
  void ForgetTrees();
  void TreeBoxClicked(CatalogueKind tree, std::uint32_t node);
  void TreeContextMenu(CatalogueKind tree, const QPoint& position);
  // Whether the right-click menus are offered now.
  bool MenusAllowed() const;
  void RefreshButtons();
  // The source line chosen in the selector; null for a header line.
  const DriveEntry* SelectedEntry() const;
  bool Allowed(Command command);
  void SetStatus(const QString& text);
  // Starts a job on the runner's worker; `done` runs here once it has ended.
  // `finishing` runs on the worker when the job reaches its closing words.
  void StartJob(Job job, std::function<void(JobEnd)> done, JobRunner::FinishingNotice finishing = {});
  // The scan of `entry`, whose source the session has just taken.
  void ScanOpened(const DriveEntry& entry);
  void ScanEnded();
  void CancelOperation();
  // Expands the compressed image `path` (shown as `display_name`) into a
  // plain one, which becomes the drive list's image.
  void StartDecompression(const std::string& path, const std::string& display_name);
  // Makes `path` the drive list's image, selected and named in the status line.
  void ChooseImage(const std::string& path);
  // Chooses the image and asks whether to scan it now; true for Yes.
  bool ChooseImageToScan(const std::string& path);
  // The results and everything shown from them go (Clear Scan without its question).
  void DiscardResults();
  // The Drive Wizard; the drive chosen, which the selector then shows.
  std::optional<DriveEntry> RunDriveWizard(WizardMode mode);
  // Selects the line of `entry`'s device in the selector (after a refresh).
  void SelectSource(const DriveEntry& entry);
  // The Drive Image window's flows; true when the window is to close.
  bool CreateImage(std::optional<ImageRangeChoice>& earlier);
  bool WriteImage();
  ImagingRequest RequestFor(ImagingMode mode, const DriveEntry& drive, const QString& image) const;
  void RemoveImage();
  // The views after a filter was applied or taken off.
  void FilterChanged();
  // Before a scan of another source than the last one: a filter still on
  // is offered to be turned off.
  void OfferFilterOff(const std::string& source);
  void ThumbnailMenu(const QPoint& global_position, qint64 store_index);
  void ShowFilesFound();
  // The focused file changed in the list or the thumbnails.
  void FocusChanged(qint64 store_index);
  void SetPreviewOpen(bool open);
  // The preview's request for a file; nothing while previews are suspended.
  std::optional<PreviewRequest> PreviewRequestFor(qint64 store_index) const;
  // The cluster map's scan position and focused file; the preview catches up
  // with the focus (the 250-ms housekeeping).
  void SyncPreview();
  // Nothing is built from the results any more: they are about to change.
  void ResetPreview();
  void ShowFilterIndicator();
  std::optional<ScanType> RunFileScanOptions(const DriveEntry& entry);
  // The partitions of the medium at `path`, read off the window thread while
  // it waits (see WaitForRead); nothing when the wait ended without them.
  std::optional<PartitionDiscovery> DiscoverOffWindowThread(const std::string& path);
  // True when the settings were stored with OK.
  bool RunManualOverride(const DriveEntry& entry, QWidget* parent);
  // The partition and folder prompts before a scan; false ends the command.
  bool AskScanPrompts(const DriveEntry& entry, ScanSettings& settings, bool partition_prompt);
  // The wizard's file-recovery path; true when it started a scan.
  void RunRecoveryWizard();
  // Drive Properties of `entry`, over `parent`.
  void ShowDriveProperties(const DriveEntry& entry, QWidget* parent);
  void SetStartWizardShown(bool on);
  void ShowFolderIndicator();
  // Hands `address` to open_web_page when it is an http or https address;
  // false (nothing opened) for anything else.
  bool OpenWebPage(const std::string& address);

  Session& session_;
  ScanSession& scan_;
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
  DriveList drives_;
  std::optional<std::string> image_path_;
  // Close was confirmed while an operation ran: close once it has stopped.
  bool close_when_idle_ = false;

  QComboBox* selector_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* files_found_ = nullptr;
  QPushButton* scan_button_ = nullptr;
  QPushButton* recover_button_ = nullptr;
  QPushButton* clear_button_ = nullptr;
  QPushButton* refresh_button_ = nullptr;
  QPushButton* browse_button_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QPushButton* print_button_ = nullptr;
  QPushButton* open_image_button_ = nullptr;
  QPushButton* show_progress_button_ = nullptr;
  QPushButton* tip_button_ = nullptr;
  QPushButton* filter_button_ = nullptr;
  QLabel* filter_indicator_ = nullptr;
  QPushButton* recovery_settings_button_ = nullptr;
  QPushButton* imaging_button_ = nullptr;
  QLabel* folder_indicator_ = nullptr;
  ThumbnailView* thumbnail_view_ = nullptr;
  PreviewPane* preview_ = nullptr;
  QPushButton* preview_button_ = nullptr;
  FilterSettings filters_;
  // The manual settings and the source line they were made for.
  ManualOverride override_;
  std::string override_source_;
  // What the wizard chose for the next scan; the scan takes it when it starts.
  struct WizardScan {
    ScanType type = ScanType::Fast;
    // The manual settings were made in the wizard just now: not questioned.
    bool override_set = false;
    // The partition was chosen in the wizard: no partition prompt.
    bool partition_chosen = false;
  };
  std::optional<WizardScan> wizard_scan_;
  RememberedSelection remembered_selection_;
  // Apply was pressed in the filter dialog since a source was last chosen:
  // the filter is meant for the next scan, which does not ask about it.
  bool filter_meant_for_next_scan_ = false;
  QAction* help_tips_action_ = nullptr;
  QAction* options_tips_action_ = nullptr;
  QAction* hide_progress_action_ = nullptr;
  QAction* always_wizard_action_ = nullptr;
  QAction* folder_prompt_action_ = nullptr;
  QAction* help_wizard_action_ = nullptr;
  QAction* options_wizard_action_ = nullptr;
  QPushButton* properties_button_ = nullptr;
  QPushButton* wizard_button_ = nullptr;
  QAction* update_action_ = nullptr;
  UpdateServer update_server_ = BuiltInUpdateServer();
  std::chrono::milliseconds update_timeout_ = kUpdateTimeout;
  QTableView* list_ = nullptr;
  ResultListModel* model_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* trees_ = nullptr;
  QStackedWidget* layouts_ = nullptr;
  QWidget* thumbnails_ = nullptr;
  QTreeView* type_tree_ = nullptr;
  QTreeView* folder_tree_ = nullptr;
  CatalogueTreeModel* type_model_ = nullptr;
  CatalogueTreeModel* folder_model_ = nullptr;
  std::unique_ptr<SelectionCommands> commands_;
  CatalogueKind shown_tree_ = CatalogueKind::Types;
  std::uint32_t type_node_ = kNoNode;    // the File Types node on show
  std::uint32_t folder_node_ = kNoNode;  // the Folder List node on show
  qint64 focused_file_ = -1;
  bool selecting_ = false;  // the window moves a tree's current node itself
  SelectionState selection_state_ = SelectionState::Partial;
  ProgressController* progress_ = nullptr;
  StatusWindow collating_;
  StatusWindowWidget* status_window_ = nullptr;
};

}  // namespace qm
