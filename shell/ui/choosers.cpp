/*
 * Each method answers one question of the interface with a Qt dialog or passes the request on to
 * the tip window or the desktop. The class keeps no state, so every answer depends only on the
 * arguments and on what the user picks.
 */
#include "shell/ui/choosers.h"

#include <QDesktopServices>
#include <QFileDialog>

#include "common/ui/save_file_dialog.h"
#include "imaging/ui/image_file_dialog.h"
#include "shell/ui/file_scan_options_dialog.h"
#include "shell/ui/tip_window.h"

namespace qm {

QString DialogChoosers::ImageToOpen(QWidget* parent) { return ImageFileDialog::OpenImage(parent); }

QString DialogChoosers::ImageToWrite(QWidget* parent, const QString& target) {
  return ImageFileDialog::ImageToWrite(parent, target);
}

// Uses the same type list and suffix as ExpansionFile, so a new image and an expanded one are
// offered under the same kinds of file.
QString DialogChoosers::NewImageFile(QWidget* parent, const QString& proposed) {
  return AskSaveFileName(parent, tr("Select the path to save the image file to"),
                         tr(kImageFileTypes), QStringLiteral("bin"), proposed);
}

QString DialogChoosers::ExpansionFile(QWidget* parent, const QString& proposed) {
  return AskSaveFileName(parent, tr("Please choose location to extract this image to."),
                         tr(kImageFileTypes), QStringLiteral("bin"), proposed);
}

QString DialogChoosers::RecoveryFolder(QWidget* parent) {
  return QFileDialog::getExistingDirectory(parent, tr("Select a folder to save the recovered data to. "
                                                                   "It is important that recovered data should be "
                                                                   "saved to a different drive."));
}

QString DialogChoosers::ScanFolder(QWidget* parent, const QString& mount_point) {
  // The mount point is only where browsing starts: the user can leave it, and the folder comes
  // back as picked.
  return QFileDialog::getExistingDirectory(parent, tr("Please choose a folder"), mount_point);
}

QString DialogChoosers::ExportFile(QWidget* parent) {
  return AskSaveFileName(parent, tr("Please select name for exported list"),
                         tr("CSV Files (*.csv);;All Files (*)"), QStringLiteral("csv"));
}

std::optional<ScanType> DialogChoosers::ScanTypeIn(FileScanOptionsDialog& dialog) {
  // exec() returns once the dialog is closed, but the caller owns the dialog, so its choice can
  // still be read afterwards.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Chosen();
}

bool DialogChoosers::OpenTip(TipTable& tips, const TipOffer& offer, QWidget* owner) {
  return TipWindow::Offer(tips, offer, owner);
}

void DialogChoosers::OpenWebPage(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace qm
