/*
 * Words two yes-or-no questions and puts both through one helper, which runs a modal message box
 * and returns the answer together with the state of its check box.
 */
#include "shell/ui/scan_prompts.h"

#include <QCheckBox>
#include <QMessageBox>

namespace qm {
namespace {

PromptAnswer AskWithNeverAgain(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
  // Enter on the untouched box, like Escape, answers No.
  box.setDefaultButton(QMessageBox::No);
  // The message box takes ownership of the check box, so it needs no parent or delete.
  box.setCheckBox(new QCheckBox(QObject::tr("&Do not show this again")));
  const bool yes = box.exec() == QMessageBox::Yes;
  // Read whichever button was pressed, so a No can also carry the wish not to be asked again.
  // Acting on it is left to the caller.
  return PromptAnswer{yes, box.checkBox()->isChecked()};
}

}  // namespace

PromptAnswer AskPartitionPrompt(QWidget* parent, ScanType type) {
  // Any type other than Fast gets the Advanced wording.
  const QString text =
      type == ScanType::Fast
          ? QObject::tr("The Fast scan will detect recently deleted files and folders from the first partition on "
                        "the disk.")
          : QObject::tr("The Advanced scan will detect files and folders from the first partition on the disk.");
  return AskWithNeverAgain(parent, QObject::tr("Physical Drive Scan"),
                           text + QObject::tr("\n\nTo scan another partition, unallocated free space or a range of "
                                              "sectors, choose it in the manual settings.\nWould you like to open "
                                              "the manual settings now?"));
}

PromptAnswer AskFolderPrompt(QWidget* parent, const QString& mount_point) {
  return AskWithNeverAgain(
      parent, QObject::tr("Fast Scan"),
      QObject::tr("The Fast scan can be limited to one folder of the drive mounted at %1 and the folders inside "
                  "it.\nWould you like to choose a folder?")
          .arg(mount_point));
}

}  // namespace qm
