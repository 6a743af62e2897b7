/*
 * Asks for the path of an image file, either to open it or to write it to a drive; an empty write
 * target selects the first form, any other adds the heading and the erase warning. The static
 * functions run the window and return its path. Typing and Browse only change the box, and the
 * text becomes the result when Ok accepts it.
 */
#include "imaging/ui/image_file_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui/user_guide_window.h"

namespace qm {
namespace {

// Longest path the box takes, as the image path is kept.
constexpr int kMaxPathChars = 260;

}  // namespace

ImageFileDialog::ImageFileDialog(QWidget* parent, const QString& write_target) : QDialog(parent) {
  setWindowTitle(tr("Drive Image"));
  path_box_ = new QLineEdit;
  path_box_->setMaxLength(kMaxPathChars);
  path_box_->setMinimumWidth(path_box_->fontMetrics().averageCharWidth() * 60);
  browse_ = new QPushButton(tr("&Browse..."));
  browse_->setToolTip(tr("Browse for drive image files"));
  browse_->setAutoDefault(false);
  ok_ = new QPushButton(tr("OK"));
  ok_->setToolTip(tr("OK"));
  // Enter presses OK; Browse and Cancel have auto-default turned off so that they don't take Enter
  // over when focused.
  ok_->setDefault(true);
  auto* cancel = new QPushButton(tr("Cancel"));
  cancel->setToolTip(tr("Cancel"));
  cancel->setAutoDefault(false);

  auto* path_row = new QHBoxLayout;
  path_row->addWidget(path_box_, 1);
  path_row->addWidget(browse_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(MakeHelpButton(write_target.isEmpty() ? QStringLiteral("imaging.html#open")
                                                           : QStringLiteral("imaging.html#write")));
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  if (write_target.isEmpty()) {
    layout->addWidget(new QLabel(tr("Open Drive Image")));
  } else {
    // The name is held to the same length limit as the path box.
    const QString target = write_target.left(kMaxPathChars);
    auto* heading = new QLabel(tr("Write Drive Image"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* chosen = new QLabel(tr("%1 selected to write image to.").arg(target));
    auto* warning = new QLabel(tr("WARNING: This operation will erase all the data on %1").arg(target));
    for (QLabel* label : {chosen, warning}) label->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(chosen);
    layout->addWidget(warning);
  }
  layout->addLayout(path_row);
  layout->addLayout(buttons);

  connect(browse_, &QPushButton::clicked, this, &ImageFileDialog::Browse);
  connect(ok_, &QPushButton::clicked, this, &ImageFileDialog::Ok);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Uses the chooser set in `browse` when there is one, otherwise Qt's open-file dialog. A cancelled
// chooser gives an empty string, which leaves the box as it was.
void ImageFileDialog::Browse() {
  const QString chosen =
      browse ? browse()
             : QFileDialog::getOpenFileName(this, tr("Please select the image file"), QString(),
                                            tr(kImageFileTypes));
  if (!chosen.isEmpty()) path_box_->setText(chosen.left(kMaxPathChars));
}

// With an empty box this returns without accepting even after a file was picked, so the user sees
// the path and confirms it with a second OK.
void ImageFileDialog::Ok() {
  if (path_box_->text().isEmpty()) {
    Browse();
    return;
  }
  // Set only on acceptance, which is why Path() is empty after Cancel.
  path_ = path_box_->text();
  accept();
}

QString ImageFileDialog::OpenImage(QWidget* parent) {
  ImageFileDialog dialog(parent);
  return dialog.exec() == QDialog::Accepted ? dialog.Path() : QString();
}

// The target must not be empty, or the window is built in its open form, without the erase
// warning.
QString ImageFileDialog::ImageToWrite(QWidget* parent, const QString& target) {
  ImageFileDialog dialog(parent, target);
  return dialog.exec() == QDialog::Accepted ? dialog.Path() : QString();
}

}  // namespace qm
