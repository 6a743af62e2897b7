#pragma once
// The main window's way to a scan: the source selector and its drives, Open
// Image, the Drive Wizard, the prompts before a scan (the results to lose,
// manual settings, a filter still on, the kind of scan, the partition and
// the folder), starting and ending the scan, and the expansion of a
// compressed image the user asks for instead.
#include <QObject>
#include <optional>
#include <string>

#include "session/drive_operations.h"
#include "session/job_runner.h"
#include "session/manual_override.h"
#include "session/operation_state.h"
#include "shell/ui/desktop_session.h"

class QComboBox;
class QPushButton;
class QWidget;

namespace qm {

class Choosers;
class FlowHost;
class ResultsPane;
enum class WizardMode;

class ScanFlow : public QObject {
  Q_OBJECT

 public:
  ScanFlow(Session& session, const JobRunner& runner, OperationState& state, FlowHost& host, Choosers& choosers,
           ResultsPane& results);

  // Placed by the window: the source row's parts.
  QComboBox& Selector() { return *selector_; }
  QPushButton& OpenImageButton() { return *open_image_button_; }
  QPushButton& RefreshButton() { return *refresh_button_; }
  // The kind of scan the Scan button runs; Cancel while a scan or an image runs.
  QPushButton& ScanButton() { return *scan_button_; }
  void SyncButtons(const ButtonStates& enabled);
  // The selector's line of the chosen source.
  QString SourceText() const;

  void RefreshDrives();
  // The source line chosen in the selector; null for a header line.
  const DriveEntry* SelectedEntry() const;
  // The drive image on the drive list, if any.
  const std::optional<std::string>& ImagePath() const { return image_path_; }
  // The image leaves the drive list.
  void ForgetImage();
  // The image dialog, then whether to scan the image chosen; true for Yes.
  bool OpenImageToScan();
  // Makes `path` the drive list's image and asks whether to scan it now; true for Yes.
  bool ChooseImageToScan(const std::string& path);
  // The Open Image button: the image dialog, then the scan if the user wants it.
  void OpenImage();
  void Scan();
  // The Properties button: the Drive Properties of the selected drive, or of
  // one chosen in the Drive Wizard when none is.
  void Properties();
  // The wizard's file-recovery path: drive, how the data was lost, then the
  // scan that suits it.
  void RecoveryWizard();
  // The Drive Wizard; the drive chosen, which the selector then shows
  // (unless it is a drive to write an image onto).
  std::optional<DriveEntry> RunDriveWizard(WizardMode mode);
  // Drive Properties of `entry`, over `parent`.
  void ShowDriveProperties(const DriveEntry& entry, QWidget* parent);
  // The partitions of the medium at `path`, read off the window thread while
  // it waits (see WaitForRead); nothing when the wait ended without them.
  std::optional<PartitionDiscovery> DiscoverOffWindowThread(const std::string& path);
  // Manual scan settings describe the medium scanned, not one imaged.
  void ForgetOverride() { override_ = ManualOverride{}; }

 private:
  // Makes `path` the drive list's image, selected and named in the status line.
  void ChooseImage(const std::string& path);
  // Selects the line of `entry`'s device in the selector (after a refresh).
  void SelectSource(const DriveEntry& entry);
  std::optional<ScanType> RunFileScanOptions(const DriveEntry& entry);
  // True when the settings were stored with OK.
  bool RunManualOverride(const DriveEntry& entry, QWidget* parent);
  // The partition and folder prompts before a scan; false ends the command.
  bool AskScanPrompts(const DriveEntry& entry, ScanSettings& settings, bool partition_prompt);
  // The scan of `entry`, whose source the session has just taken.
  void ScanOpened(const DriveEntry& entry);
  void ScanEnded();
  // Expands the compressed image `path` (shown as `display_name`) into a
  // plain one, which becomes the drive list's image.
  void StartDecompression(const std::string& path, const std::string& display_name);

  Session& session_;
  ScanSession& scan_;
  const JobRunner& runner_;
  OperationState& state_;
  FlowHost& host_;
  Choosers& choosers_;
  ResultsPane& results_;

  DriveList drives_;
  std::optional<std::string> image_path_;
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

  QComboBox* selector_ = nullptr;
  QPushButton* open_image_button_ = nullptr;
  QPushButton* refresh_button_ = nullptr;
  QPushButton* scan_button_ = nullptr;
};

}  // namespace qm
