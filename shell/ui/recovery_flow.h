#pragma once
// The main window's way from results to saved files: the recovery folder
// and its Browse button, Recover, Recovery Settings (which files are
// checked and how they are saved, with the folder picture of the status
// line), and the list's Export and Print.
#include <QObject>

#include "shell/ui/recovery_settings_dialog.h"
#include "session/operation_state.h"
#include "shell/ui/desktop_session.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

class Choosers;
class FlowHost;
class ResultsPane;
class ScanFlow;

class RecoveryFlow : public QObject {
  Q_OBJECT

 public:
  // `source` names the drive on printed lists.
  RecoveryFlow(Session& session, FlowHost& host, Choosers& choosers, ResultsPane& results, const ScanFlow& source);

  // Placed by the window.
  QLineEdit& RecoveryFolder() { return *folder_; }
  QPushButton& BrowseButton() { return *browse_button_; }
  QPushButton& RecoverButton() { return *recover_button_; }
  QPushButton& RecoverySettingsButton() { return *recovery_settings_button_; }
  QPushButton& ExportButton() { return *export_button_; }
  QPushButton& PrintButton() { return *print_button_; }
  // The picture beside the list that tells whether folders are recreated.
  QLabel& FolderIndicator() { return *folder_indicator_; }
  void SyncButtons(const ButtonStates& enabled, const OperationState& state);
  void ShowFolderIndicator();

  void Recover();

 private:
  void Browse();
  // The recovery settings, and the check marks replaced by their criteria on Apply.
  void RunRecoverySettings();
  void ExportList();
  void PrintList();

  Session& session_;
  ScanSession& scan_;
  FlowHost& host_;
  Choosers& choosers_;
  ResultsPane& results_;
  const ScanFlow& source_;
  RememberedSelection remembered_selection_;

  QLineEdit* folder_ = nullptr;
  QPushButton* browse_button_ = nullptr;
  QPushButton* recover_button_ = nullptr;
  QPushButton* recovery_settings_button_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QPushButton* print_button_ = nullptr;
  QLabel* folder_indicator_ = nullptr;
};

}  // namespace qm
