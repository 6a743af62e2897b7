// The main window's guided start: the wizard, whose file-recovery path the
// scan flow runs and whose drive image tasks the imaging flow does.
#include <utility>

#include "session/tip_texts.h"
#include "shell/ui/drive_wizard_dialog.h"
#include "shell/ui/main_window.h"
#include "shell/ui/scenario_dialog.h"
#include "shell/ui/start_wizard_dialog.h"

namespace qm {

void MainWindow::OpenAtStart() {
  ShowStartTip();
  if ((session_.options.word0 & kOptionNoStartWizard) == 0 && !scan_.Reloaded()) StartWizard();
}

// The stored bit means "no wizard", so turning the wizard on clears it. The other bits of word0
// are left alone.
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
      scan_flow_->RecoveryWizard();
      return;
    case WizardTask::DriveImage: {
      ScenarioDialog scenario(ScenarioKind::DriveImage, false, this);
      scenario.exec();
      switch (scenario.Result()) {
        case kCreateImage: imaging_flow_->Imaging(ImagingFlow::Preset::Create); return;
        case kWriteImage: imaging_flow_->Imaging(ImagingFlow::Preset::Write); return;
        case kScanImage: imaging_flow_->Imaging(ImagingFlow::Preset::Open); return;
        default: return;
      }
    }
    case WizardTask::Cancelled: return;
  }
}

}  // namespace qm
