#pragma once
// The main window: it owns the results and is the only place where long
// operations start. One runs at a time, on a worker thread of its own; the
// buttons follow the operation state, and a command the state forbids says
// why.
#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "disk/drive_catalogue.h"
#include "shell/job_runner.h"
#include "shell/operation_state.h"
#include "shell/scan_session.h"
#include "shell/settings.h"
#include "shell/status_window.h"
#include "shell/tips.h"
#include "shell/ui/qt_front_end.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qm {

class ResultListModel;
class ProgressController;
class ScanTypeBox;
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
  // The Help and Options menus' switches.
  void SetTipsShown(bool on);
  void SetAlwaysHideProgress(bool on);
  void RestoreProductDefaults();

  const OperationState& State() const { return state_; }
  ResultListModel& Model() { return *model_; }
  QTableView& List();
  QString StatusText() const;
  QLineEdit& RecoveryFolder() { return *folder_; }
  ProgressController& Progress() { return *progress_; }
  QPushButton& ScanButton() { return *scan_button_; }
  // The kind of scan the Scan button runs.
  QComboBox& ScanTypeChoice();
  QPushButton& RecoverButton() { return *recover_button_; }
  QPushButton& ExportButton() { return *export_button_; }
  QComboBox& Selector() { return *selector_; }
  QPushButton& ShowProgressButton() { return *show_progress_button_; }
  QPushButton& TipButton() { return *tip_button_; }
  StatusWindowWidget& CollatingWindow() { return *status_window_; }
  // Stand-ins for the file dialogs, for tests.
  std::function<QString()> choose_image;
  std::function<QString()> choose_folder;
  std::function<QString()> choose_export_file;
  // Where a compressed image is expanded to, given the proposed file name.
  std::function<QString(const QString& proposed)> choose_expansion_file;
  // Opens the Tool Tip window for an offer; true when the user switched
  // tips off there. The modal window by default.
  std::function<bool(const TipOffer&)> open_tip;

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
  void RefreshButtons();
  // The source line chosen in the selector; null for a header line.
  const DriveEntry* SelectedEntry() const;
  bool Allowed(Command command);
  void SetStatus(const QString& text);
  // Starts a job on the runner's worker; `done` runs here once it has ended.
  void StartJob(Job job, std::function<void(JobEnd)> done);
  void ScanEnded();
  void CancelOperation();
  // Expands the compressed image `path` (shown as `display_name`) into a
  // plain one, which becomes the drive list's image.
  void StartDecompression(const std::string& path, const std::string& display_name);
  // Makes `path` the drive list's image, selected and named in the status line.
  void ChooseImage(const std::string& path);

  Session& session_;
  ScanSession& scan_;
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
  ScanTypeBox* scan_type_ = nullptr;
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
  QAction* help_tips_action_ = nullptr;
  QAction* options_tips_action_ = nullptr;
  QAction* hide_progress_action_ = nullptr;
  std::vector<QPushButton*> later_buttons_;  // commands still to come: disabled, with a tooltip
  QTableView* list_ = nullptr;
  ResultListModel* model_ = nullptr;
  ProgressController* progress_ = nullptr;
  StatusWindow collating_;
  StatusWindowWidget* status_window_ = nullptr;
};

}  // namespace qm
