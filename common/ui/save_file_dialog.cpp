/*
 * Sets up a modal save dialog, runs it and returns the first path selected.
 */
#include "common/ui/save_file_dialog.h"

#include <QFileDialog>

namespace qm {

QString AskSaveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                        const QString& proposed) {
  QFileDialog dialog(parent, title, QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(suffix);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!proposed.isEmpty()) dialog.selectFile(proposed);
  // An accepted dialog with no selection counts as cancelled, so constFirst is not called on an
  // empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

}  // namespace qm
