/*
 * Lays out the three image buttons, Remove, Cancel and Help around a description box and turns
 * clicks into calls of flows that the owner supplies. Create, Open, Write and Remove all go
 * through Run, which closes the window with accept when the flow returns true and leaves it open
 * when it returns false; Cancel rejects. The hover box shares the same button pointers: it asks
 * for a text by widget, and Description supplies it.
 */
#include "imaging/ui/drive_image_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ui/hover_description.h"
#include "common/ui/image_button.h"
#include "common/ui/user_guide_window.h"

namespace qm {

QString DriveImageDialog::Description(Area area) {
  switch (area) {
    case Area::Remove:
      return tr("Remove image from drive list.\n\nPlease note this will cause any scan results related to this "
                "image to be lost.");
    case Area::Create:
      return tr("Select a drive to image.\n\nA full or partial drive image can be\ncreated. Imaging is "
                "recommended\nas a valuable alternative to back-up\nor if a drive is vulnerable to failure\nor "
                "potential data loss.");
    case Area::Open:
      return tr("Select a drive image to scan.\n\nAn image file can be opened and\nscanned as if it were an "
                "actual\ndrive.");
    case Area::Write:
      return tr("Select a drive to restore.\n\nAn image file can be written to a drive.\nThe restored drive will "
                "adopt both the system and file properties of the original source drive.");
    case Area::Elsewhere:
      // Leaves the switch for the general text below, which also serves as the return value for an
      // Area outside the enumerators.
      break;
  }
  return tr("Select a drive image option:\n\nCreate Drive Image.\nOpen Drive Image.\nWrite Drive Image.");
}

DriveImageDialog::DriveImageDialog(const Icons& icons, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Drive Image"));
  auto* about = new QLabel(tr("Drive Image will create an exact copy of a drive and the drive's data.\nThe image "
                              "file may be opened, scanned and written to another drive."));
  about->setWordWrap(true);
  create_ = MakeImageButton(icons.create, tr("&Create Image"), tr("Create a copy of a drive"));
  open_ = MakeImageButton(icons.open, tr("&Open Image"), tr("Mount a copy of a drive"));
  write_ = MakeImageButton(icons.write, tr("&Write Image"), tr("Write a copy of a drive"));
  remove_ = new QPushButton(tr("&Remove"));
  remove_->setToolTip(tr("Remove Drive Image"));
  // Stays off until the owner calls SetRemoveEnabled(true).
  remove_->setEnabled(false);
  cancel_ = new QPushButton(tr("Cancel"));
  cancel_->setToolTip(tr("Cancel"));
  // Push buttons in a QDialog are auto-default, so without this Enter could press Remove or
  // Cancel.
  for (QPushButton* button : {remove_, cancel_}) button->setAutoDefault(false);
  description_ = new QPlainTextEdit;
  // Forty characters of the dialog's own font, so the minimum follows the font size.
  description_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
  // Buttons are told apart by pointer, so a widget not listed here gets the general text.
  hover_ = new HoverDescription(*description_, [this](const QWidget* button) {
    return Description(button == create_   ? Area::Create
                       : button == open_   ? Area::Open
                       : button == write_  ? Area::Write
                       : button == remove_ ? Area::Remove
                                           : Area::Elsewhere);
  });
  // The list type is spelled out because the buttons are of different classes and no common type
  // could be deduced.
  for (QWidget* button : std::initializer_list<QWidget*>{create_, open_, write_, remove_}) hover_->Watch(*button);

  // Each lambda reads its flow at the click, not now, so the owner can assign the flows after
  // construction.
  connect(create_, &QToolButton::clicked, this, [this] { Run(create); });
  connect(open_, &QToolButton::clicked, this, [this] { Run(open); });
  connect(write_, &QToolButton::clicked, this, [this] { Run(write); });
  connect(remove_, &QPushButton::clicked, this, [this] { Run(remove); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* images = new QHBoxLayout;
  for (QToolButton* button : {create_, open_, write_}) images->addWidget(button, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(MakeHelpButton(QStringLiteral("imaging.html"), icons.help));
  bottom->addWidget(remove_);
  bottom->addStretch();
  bottom->addWidget(cancel_);
  // Setting the outer layout on the dialog makes it the parent of the widgets created above
  // without one, so it deletes them.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(about);
  layout->addLayout(images);
  layout->addWidget(description_, 1);
  layout->addLayout(bottom);
}

void DriveImageDialog::SetRemoveEnabled(bool enabled) { remove_->setEnabled(enabled); }

// An empty flow makes its button do nothing, and the window stays open.
void DriveImageDialog::Run(const std::function<bool()>& flow) {
  if (!flow) return;
  // One flow at a time: the image buttons wait while it asks its questions.
  for (QToolButton* button : {create_, open_, write_}) button->setEnabled(false);
  const bool close = flow();
  // Enabled again before the result is looked at, so a flow that returns false leaves a usable
  // window.
  for (QToolButton* button : {create_, open_, write_}) button->setEnabled(true);
  if (close) accept();
}

}  // namespace qm
