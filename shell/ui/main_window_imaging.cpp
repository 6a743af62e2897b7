// The main window's Drive Image command: creating an image of a drive,
// opening an image to scan, writing an image onto a drive and taking the
// image off the drive list.
#include <QComboBox>
#include <QToolButton>

#include "common/ui/qt_text.h"
#include "common/ui/save_file_dialog.h"
#include "imaging/ui/drive_image_dialog.h"
#include "imaging/ui/image_file_dialog.h"
#include "imaging/ui/image_range_dialog.h"
#include "session/drive_details.h"
#include "session/drive_imaging.h"
#include "session/drive_operations.h"
#include "session/tip_texts.h"
#include "shell/ui/drive_wizard_dialog.h"
#include "shell/ui/icons.h"
#include "shell/ui/main_window.h"

namespace qm {
namespace {

// Logged when the save dialog of CreateImage is dismissed; leaving the drive wizard or the range
// dialog returns without this line.
constexpr const char* kImagingCancelledLog = "Disk imaging cancelled by user\r\n";

}  // namespace

// Each button of the dialog runs one of the callbacks set below, and a callback that returns true
// lets the window close. They run inside exec(), so the locals they capture by reference stay
// alive for them, and a create or write job is started before this method goes on.
void MainWindow::Imaging(ImagingPreset preset) {
  if (!Allowed(Command::Imaging)) return;
  DriveImageDialog dialog({MakeIcon(IconName::Imaging), MakeIcon(IconName::OpenImage), MakeIcon(IconName::Export),
                           MakeIcon(IconName::Help)},
                          this);
  dialog.SetRemoveEnabled(image_path_.has_value());
  // The range chosen by an earlier attempt while the window is up.
  std::optional<ImageRangeChoice> earlier;
  bool scan_after = false;
  dialog.create = [this, &earlier] { return CreateImage(earlier); };
  // An empty path or a No to the scan question keeps the window up. A Yes closes it and is only
  // noted in scan_after, because the scan has to wait until the window is gone.
  dialog.open = [this, &scan_after] {
    const QString path = choose_image ? choose_image() : ImageFileDialog::OpenImage(this);
    if (path.isEmpty()) return false;
    scan_after = ChooseImageToScan(path.toStdString());
    return scan_after;
  };
  dialog.write = [this] { return WriteImage(); };
  // The user may answer No to the removal, so the button's state is read again from image_path_
  // rather than simply switched off.
  dialog.remove = [this, &dialog] {
    RemoveImage();
    dialog.SetRemoveEnabled(image_path_.has_value());
    return false;
  };
  // StartWizard refuses to open while this is set. The flag changes before each RefreshButtons
  // call, so that the buttons are worked out from the new value.
  state_.image_dialog_active = true;
  RefreshButtons();
  // exec() blocks until the window closes, so the tip and the preset click are queued beforehand
  // and run from the dialog's own event loop, with the window already open. The tip comes first,
  // since the click may lead into further modal windows.
  QMetaObject::invokeMethod(
      &dialog,
      [this, &dialog, preset] {
        OfferTip(qm::OfferTip(session_.tips, DriveImageTip()));
        switch (preset) {
          case ImagingPreset::Create: dialog.CreateButton().click(); break;
          case ImagingPreset::Write: dialog.WriteButton().click(); break;
          case ImagingPreset::Open: dialog.OpenButton().click(); break;
          case ImagingPreset::None: break;
        }
      },
      Qt::QueuedConnection);
  dialog.exec();
  state_.image_dialog_active = false;
  RefreshButtons();
  // Queued so that Imaging has returned and its dialog is destroyed before the scan begins.
  if (scan_after) QMetaObject::invokeMethod(this, [this] { Scan(); }, Qt::QueuedConnection);
}

std::optional<DriveEntry> MainWindow::RunDriveWizard(WizardMode mode) {
  auto list_drives = [this, mode] {
    DriveCatalogueSettings settings;
    settings.opener = session_.scan.Opener();
    settings.image_path = image_path_;
    std::optional<DriveList> all = ListDrives(settings, std::nullopt, session_.front_end);
    if (!all) return DriveList{};
    // An image is neither copied into another image nor written over.
    if (mode == WizardMode::Image) return WriteTargetsOf(*all, [](const std::string&) { return std::nullopt; }).list;
    return *all;
  };
  DriveWizardDialog wizard(mode, list_drives, session_.front_end, this, session_.scan.Opener());
  wizard.SetPropertiesViewer([this, &wizard](const DriveEntry& entry) { ShowDriveProperties(entry, &wizard); });
  if (wizard.exec() != QDialog::Accepted || !wizard.Chosen()) return std::nullopt;
  if (mode != WizardMode::WriteImage) SelectSource(*wizard.Chosen());
  return wizard.Chosen();
}

// The refresh comes first because the loop uses an index into drives_.entries as the selector's
// index, and both must describe the same list. Pass an entry that does not live in drives_, as the
// refresh may replace those. When no line matches kind and path, the selection stays as the
// refresh left it, and the status line names whatever is selected.
void MainWindow::SelectSource(const DriveEntry& entry) {
  RefreshDrives();
  for (std::size_t i = 0; i < drives_.entries.size(); ++i)
    if (drives_.entries[i].kind == entry.kind && drives_.entries[i].path == entry.path)
      selector_->setCurrentIndex(static_cast<int>(i));
  SetStatus(selector_->currentText());
}

bool MainWindow::CreateImage(std::optional<ImageRangeChoice>& earlier) {
  const std::optional<DriveEntry> source = RunDriveWizard(WizardMode::Image);
  if (!source) return false;
  // Manual scan settings describe the medium scanned, not the one imaged.
  override_ = ManualOverride{};
  const std::optional<PartitionDiscovery> discovery = DiscoverOffWindowThread(source->path);
  if (!discovery || !discovery->opened || discovery->entries.empty()) return false;
  ImageRangeDialog range(FromUtf8(source->text), discovery->bytes_per_sector, discovery->entries, earlier,
                         session_.front_end, this);
  if (range.exec() != QDialog::Accepted) {
    earlier.reset();
    return false;
  }
  earlier = range.Choice();
  const QString proposed = FromUtf8(ProposedImageName(*source, earlier->compress));
  const QString chosen = choose_image_file ? choose_image_file(proposed)
                                            : AskSaveFileName(this, tr("Select the path to save the image file to"),
                                                              tr(kImageFileTypes), QStringLiteral("bin"), proposed);
  if (chosen.isEmpty()) {
    earlier.reset();
    scan_.log.AppendLogLine(kImagingCancelledLog);
    return false;
  }
  ImagingRequest request = RequestFor(ImagingMode::Create, *source, chosen);
  request.compress = earlier->compress;
  // The job copies up to its range's end; the window's last sector is part of the image.
  if (earlier->range) request.range = SectorRange::Make(earlier->range->start, earlier->range->last + 1);
  request.offer_to_open = true;
  const auto summary = std::make_shared<ImagingSummary>();
  const std::string image = request.image_path;
  StartJob(ImagingJob(scan_, std::move(request), summary), [this, summary, image](JobEnd) {
    if (summary->open_image && ChooseImageToScan(image))
      QMetaObject::invokeMethod(this, [this] { Scan(); }, Qt::QueuedConnection);
  });
  return true;
}

// Fills in what both modes share. Range, compression and the offer to open keep their defaults
// here, and CreateImage sets them afterwards. The option bits are copied, so a later change in the
// menus does not reach this request.
ImagingRequest MainWindow::RequestFor(ImagingMode mode, const DriveEntry& drive, const QString& image) const {
  ImagingRequest request;
  request.mode = mode;
  request.device_path = drive.path;
  request.device_text = drive.text;
  request.image_path = image.toStdString();
  request.progress_options = session_.options.word0;
  return request;
}

bool MainWindow::WriteImage() {
  const std::optional<DriveEntry> target = RunDriveWizard(WizardMode::WriteImage);
  if (!target) return false;
  override_ = ManualOverride{};
  const QString path = ImageFileDialog::ImageToWrite(this, FromUtf8(target->text));
  if (path.isEmpty()) {
    scan_.log.AppendLogLine("Image write cancelled by user\r\n");
    return false;
  }
  // The drive written holds other volumes now.
  StartJob(ImagingJob(scan_, RequestFor(ImagingMode::Write, *target, path), std::make_shared<ImagingSummary>()),
           [this](JobEnd) { RefreshDrives(); });
  return true;
}

void MainWindow::RemoveImage() {
  if (session_.front_end
          .Ask({"Are you sure you want to REMOVE the Drive Image file\r\nfrom the drive list? All scanned image "
                "results will be lost!",
                "Warning", Icon::Warning, Buttons::YesNo, {}})
          .reply != Reply::Yes)
    return;
  // Results go only when they came from this image; those of another source stay. The test needs
  // image_path_, so it must run before the reset, and the refresh after the reset so that the list
  // is rebuilt without the image.
  if (image_path_ && scan_.Results() && scan_.Scanned().device_path == *image_path_) DiscardResults();
  image_path_.reset();
  RefreshDrives();
  SetStatus(QString::fromUtf8(kSelectDriveStatus));
  session_.front_end.ShowMessage({"Drive Image removed successfully.", "Drive Image removed", Icon::Information});
  SyncPreview();
}

}  // namespace qm
