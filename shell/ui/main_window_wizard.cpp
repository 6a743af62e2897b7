// The main window's guided start (the wizard) and its Drive Properties
// command.
#include <QComboBox>
#include <utility>

#include "session/drive_properties.h"
#include "session/tip_texts.h"
#include "shell/ui/background_reads.h"
#include "shell/ui/drive_properties_dialog.h"
#include "shell/ui/drive_wizard_dialog.h"
#include "shell/ui/main_window.h"
#include "shell/ui/scenario_dialog.h"
#include "shell/ui/start_wizard_dialog.h"

namespace qm {

void MainWindow::OpenAtStart() {
  ShowStartTip();
  if ((session_.options.word0 & kOptionNoStartWizard) == 0 && !scan_.Reloaded()) StartWizard();
}

void MainWindow::SetStartWizardShown(bool on) {
  session_.options.word0 = on ? session_.options.word0 & ~kOptionNoStartWizard
                              : session_.options.word0 | kOptionNoStartWizard;
  SyncMenus();
}

void MainWindow::StartWizard() {
  if (state_.busy || state_.image_dialog_active) return;
  StartWizardDialog start((session_.options.word0 & kOptionNoStartWizard) == 0, this);
  start.exec();
  // The box counts however the window was closed.
  SetStartWizardShown(start.ShowAtStartup());
  switch (start.Task()) {
    case WizardTask::FileRecovery:
      OfferTip(qm::OfferTip(session_.tips, SelectingDriveTip()));
      RunRecoveryWizard();
      return;
    case WizardTask::DriveImage: {
      ScenarioDialog scenario(ScenarioKind::DriveImage, false, this);
      scenario.exec();
      switch (scenario.Result()) {
        case kCreateImage: Imaging(ImagingPreset::Create); return;
        case kWriteImage: Imaging(ImagingPreset::Write); return;
        case kScanImage: Imaging(ImagingPreset::Open); return;
        default: return;
      }
    }
    case WizardTask::Cancelled: return;
  }
}

void MainWindow::RunRecoveryWizard() {
  for (;;) {
    const std::optional<DriveEntry> drive = RunDriveWizard(WizardMode::Scan);
    if (!drive) return;
    // Lost partitions are looked for on a whole disk, not inside a volume.
    ScenarioDialog scenario(ScenarioKind::DataLoss, drive->kind == DriveKind::Logical, this);
    scenario.exec();
    WizardScan scan;
    switch (scenario.Result()) {
      case kScenarioBack: continue;
      case kScenarioCancelled: return;
      case kDeletedFiles:
        scan.type = ScanType::Fast;
        if (session_.front_end
                .Ask({"Would you like to select specific file types to scan for?", "Confirm", Icon::Question,
                      Buttons::YesNo, {}})
                .reply == Reply::Yes) {
          Filter();
        }
        break;
      case kFormattedDrive:
        // A volume formatted again with its own file system keeps enough of
        // its old directories for the Advanced scan; otherwise only the
        // signatures in its sectors are left.
        scan.type = session_.front_end
                                .Ask({"Formatted drive recovery has been selected.\r\nClick YES if the drive has been "
                                      "formatted with the original file system.\r\nClick NO if the drive has NOT been "
                                      "formatted with the original file system or this is unknown.",
                                      "Formatted Drive Recovery", Icon::Question, Buttons::YesNo, {}})
                                .reply == Reply::Yes
                        ? ScanType::Advanced
                        : ScanType::Complete;
        break;
      case kDeletedPartition:
        OfferTip(qm::OfferTip(session_.tips, DeletedPartitionTip()));
        RunManualOverride(*drive, this);
        scan.type = ScanType::Advanced;
        scan.partition_chosen = true;
        if (override_.active) {
          scan.override_set = true;
          override_source_ = drive->text;
        }
        break;
      default: scan.type = ScanType::Advanced; break;
    }
    wizard_scan_ = scan;
    Scan();
    return;
  }
}

void MainWindow::Properties() {
  if (!Allowed(Command::Properties)) return;
  const DriveEntry* selected = SelectedEntry();
  const std::optional<DriveEntry> drive = selected ? std::optional<DriveEntry>(*selected)
                                                   : RunDriveWizard(WizardMode::Properties);
  if (drive) ShowDriveProperties(*drive, this);
}

void MainWindow::ShowDriveProperties(const DriveEntry& entry, QWidget* parent) {
  const std::optional<std::optional<DriveProperties>> properties = WaitForRead<std::optional<DriveProperties>>(
      session_.front_end,
      [entry, opener = session_.scan.Opener()](FrontEnd& front_end) { return ReadDriveProperties(entry, front_end, opener); });
  if (!properties || !*properties) return;
  DrivePropertiesDialog dialog(**properties, session_.front_end, scan_.Scanned(), parent);
  connect(&dialog, &DrivePropertiesDialog::saveStarting, this,
          [this] { OfferTip(qm::OfferTip(session_.tips, DrivePropertiesTip())); });
  dialog.exec();
}

}  // namespace qm
