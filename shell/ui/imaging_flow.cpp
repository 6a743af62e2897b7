/*
 * Runs the work with drive images: creating one from a drive, writing one to a drive, opening one
 * to scan and taking one off the drive list. Imaging shows the window and gives it a callback for
 * each of these. Creating and writing ask their questions one dialog after another, each of which
 * can end the attempt, and then pass an ImagingRequest to the host as a job. Opening and scanning
 * are left to the scan flow, and a scan is queued so that it starts only after the code asking for
 * it has returned.
 */
#include "shell/ui/imaging_flow.h"

#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "common/ui/qt_text.h"
#include "imaging/ui/drive_image_dialog.h"
#include "imaging/ui/image_range_dialog.h"
#include "session/drive_details.h"
#include "session/drive_imaging.h"
#include "session/drive_operations.h"
#include "session/tip_texts.h"
#include "shell/ui/choosers.h"
#include "shell/ui/drive_wizard_dialog.h"
#include "shell/ui/flow_host.h"
#include "shell/ui/icons.h"
#include "shell/ui/scan_flow.h"

namespace qm {
namespace {

// Logged when the file chooser in CreateImage is cancelled; backing out earlier, at the wizard or
// the range, logs nothing here.
constexpr const char* kImagingCancelledLog = "Disk imaging cancelled by user\r\n";

}  // namespace

ImagingFlow::ImagingFlow(Session& session, OperationState& state, FlowHost& host, Choosers& choosers,
                         ScanFlow& scan)
    : session_(session), scan_(session.scan), state_(state), host_(host), choosers_(choosers), scan_flow_(scan) {
  imaging_button_ = new QPushButton(MakeIcon(IconName::Imaging), tr("Imaging"));
  imaging_button_->setToolTip(tr("Create, open or write a drive image"));
  // The lambda drops the bool that clicked carries, which would not convert to a Preset, and lets
  // Imaging use its default.
  connect(imaging_button_, &QPushButton::clicked, this, [this] { Imaging(); });
}

// Blocks until the window closes. The callbacks hold references to locals of this call, so they
// must not be kept beyond it.
void ImagingFlow::Imaging(Preset preset) {
  if (!host_.Allowed(Command::Imaging)) return;
  DriveImageDialog dialog({MakeIcon(IconName::Imaging), MakeIcon(IconName::OpenImage), MakeIcon(IconName::Export),
                           MakeIcon(IconName::Help)},
                          host_.DialogParent());
  dialog.SetRemoveEnabled(scan_flow_.ImagePath().has_value());
  // The range chosen by an earlier attempt while the window is up.
  std::optional<ImageRangeChoice> earlier;
  // Holds the outcome of the last Open attempt; it is acted on only after the window has closed.
  bool scan_after = false;
  dialog.create = [this, &earlier] { return CreateImage(earlier); };
  dialog.open = [this, &scan_after] {
    scan_after = scan_flow_.OpenImageToScan();
    return scan_after;
  };
  dialog.write = [this] { return WriteImage(); };
  // The button is set again after each attempt because the user may have refused, in which case
  // the image is still there.
  dialog.remove = [this, &dialog] {
    RemoveImage();
    dialog.SetRemoveEnabled(scan_flow_.ImagePath().has_value());
    return false;
  };
  // The buttons follow this flag, so it is changed before each refresh, and an early return added
  // before the reset below would leave it set.
  state_.image_dialog_active = true;
  host_.RefreshButtons();
  // Queued before exec, so it runs inside the dialog's own event loop. Called directly, a preset's
  // click would open its dialogs before this window was up.
  QMetaObject::invokeMethod(
      &dialog,
      [this, &dialog, preset] {
        host_.OfferTip(qm::OfferTip(session_.tips, DriveImageTip()));
        // A preset presses the real button, so it takes the same path as a user's click.
        switch (preset) {
          case Preset::Create: dialog.CreateButton().click(); break;
          case Preset::Write: dialog.WriteButton().click(); break;
          case Preset::Open: dialog.OpenButton().click(); break;
          case Preset::None: break;
        }
      },
      Qt::QueuedConnection);
  dialog.exec();
  state_.image_dialog_active = false;
  host_.RefreshButtons();
  if (scan_after) QMetaObject::invokeMethod(this, [this] { scan_flow_.Scan(); }, Qt::QueuedConnection);
}

// Returns true once the job has been handed to the host, which says nothing about how the copy
// ends.
bool ImagingFlow::CreateImage(std::optional<ImageRangeChoice>& earlier) {
  const std::optional<DriveEntry> source = scan_flow_.RunDriveWizard(WizardMode::Image);
  if (!source) return false;
  // Manual scan settings describe the medium scanned, not the one imaged.
  scan_flow_.ForgetOverride();
  const std::optional<PartitionDiscovery> discovery = scan_flow_.DiscoverOffWindowThread(source->path);
  // Gives up without a message here when there is no discovery result, the drive was not opened or
  // it has no entries to offer.
  if (!discovery || !discovery->opened || discovery->entries.empty()) return false;
  ImageRangeDialog range(FromUtf8(source->text), discovery->bytes_per_sector, discovery->entries, earlier,
                         session_.front_end, host_.DialogParent());
  // Cancelling here or at the file chooser forgets the range, so the next attempt starts without
  // one; backing out at the wizard keeps it.
  if (range.exec() != QDialog::Accepted) {
    earlier.reset();
    return false;
  }
  earlier = range.Choice();
  // The proposed name depends on the compression choice, so the range window has to come first.
  const QString proposed = FromUtf8(ProposedImageName(*source, earlier->compress));
  const QString chosen = choosers_.NewImageFile(host_.DialogParent(), proposed);
  if (chosen.isEmpty()) {
    earlier.reset();
    scan_.log.AppendLogLine(kImagingCancelledLog);
    return false;
  }
  // Without a chosen range, request.range keeps its default. A choice of sectors 0 to 99 becomes
  // Make(0, 100).
  ImagingRequest request = RequestFor(ImagingMode::Create, *source, chosen);
  request.compress = earlier->compress;
  // The job copies up to its range's end; the window's last sector is part of the image.
  if (earlier->range) request.range = SectorRange::Make(earlier->range->start, earlier->range->last + 1);
  request.offer_to_open = true;
  // Shared because this function has returned by the time the job ends and the callback reads it.
  const auto summary = std::make_shared<ImagingSummary>();
  // Copied now, since the request is moved into the job below.
  const std::string image = request.image_path;
  host_.StartJob(ImagingJob(scan_, std::move(request), summary), [this, summary, image](JobEnd) {
    if (summary->open_image && scan_flow_.ChooseImageToScan(image))
      QMetaObject::invokeMethod(this, [this] { scan_flow_.Scan(); }, Qt::QueuedConnection);
  });
  return true;
}

// Fills what both modes need; compression, range and the offer to open stay at their defaults for
// the caller to set.
ImagingRequest ImagingFlow::RequestFor(ImagingMode mode, const DriveEntry& drive, const QString& image) const {
  ImagingRequest request;
  request.mode = mode;
  request.device_path = drive.path;
  request.device_text = drive.text;
  request.image_path = image.toStdString();
  request.progress_options = session_.options.word0;
  return request;
}

bool ImagingFlow::WriteImage() {
  const std::optional<DriveEntry> target = scan_flow_.RunDriveWizard(WizardMode::WriteImage);
  if (!target) return false;
  scan_flow_.ForgetOverride();
  // The drive is picked first because its text goes to this chooser.
  const QString path = choosers_.ImageToWrite(host_.DialogParent(), FromUtf8(target->text));
  if (path.isEmpty()) {
    scan_.log.AppendLogLine("Image write cancelled by user\r\n");
    return false;
  }
  // The drive written holds other volumes now.
  host_.StartJob(ImagingJob(scan_, RequestFor(ImagingMode::Write, *target, path), std::make_shared<ImagingSummary>()),
                 [this](JobEnd) { scan_flow_.RefreshDrives(); });
  return true;
}

void ImagingFlow::RemoveImage() {
  if (session_.front_end
          .Ask({"Are you sure you want to REMOVE the Drive Image file\r\nfrom the drive list? All scanned image "
                "results will be lost!",
                "Warning", Icon::Warning, Buttons::YesNo, {}})
          .reply != Reply::Yes)
    return;
  // Results scanned from another device are kept. The comparison has to come before ForgetImage,
  // while the path is still known.
  const std::optional<std::string>& image = scan_flow_.ImagePath();
  if (image && scan_.Results() && scan_.Scanned().device_path == *image) host_.DiscardResults();
  scan_flow_.ForgetImage();
  host_.SetStatus(QString::fromUtf8(kSelectDriveStatus));
  session_.front_end.ShowMessage({"Drive Image removed successfully.", "Drive Image removed", Icon::Information});
}

}  // namespace qm
