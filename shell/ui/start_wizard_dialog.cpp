/*
 * Builds a modal-style start dialog that offers two tasks and shows a text panel describing
 * whichever button the pointer is on. Clicking a task button stores the task and accepts the
 * dialog, while Cancel rejects it and leaves the stored task untouched, so a caller should check
 * the dialog result before using the task. The startup checkbox is seeded from the constructor
 * argument and can be read back after either outcome; nothing here saves it.
 */
#include "shell/ui/start_wizard_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ui/hover_description.h"
#include "common/ui/image_button.h"
#include "common/ui/user_guide_window.h"
#include "shell/ui/icons.h"

namespace qm {

QString StartWizardDialog::Description(Area area) {
  switch (area) {
    case Area::FileRecovery:
      return tr("Deleted file recovery.\nFormatted drive\nrecovery.\nPartition recovery.\nDrive recovery.");
    case Area::DriveImage:
      return tr("Create drive images.\nOpen drive images.\nSecure failing drives.\nScan drive images.");
    // Leaves the switch for the general text below, and having no default label lets compilers
    // warn when a new area is not handled.
    case Area::Elsewhere: break;
  }
  return tr("Select File Recovery to:\n\nRecover deleted files,\nlost files, drives, etc.\n\nSelect Drive Image "
            "to:\nCopy and secure drives.");
}

StartWizardDialog::StartWizardDialog(bool show_at_startup, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Quillmend Wizard"));
  auto* heading = new QLabel(tr("What would you like to do?"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  recovery_ = MakeImageButton(MakeIcon(IconName::Recover), tr("&File Recovery"), tr("File Recovery"));
  image_ = MakeImageButton(MakeIcon(IconName::Imaging), tr("&Drive Image"), tr("Drive Image"));
  description_ = new QPlainTextEdit;
  description_->setReadOnly(true);
  description_->setFocusPolicy(Qt::NoFocus);
  // Sizes follow the dialog font: 36 widths of "x" across and 8 line spacings down, against 7
  // lines in the longest text, the general one.
  description_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 36);
  description_->setMinimumHeight(fontMetrics().lineSpacing() * 8);
  // The lambda compares pointers when it is called, so both button members must keep pointing at
  // the watched widgets.
  hover_ = new HoverDescription(*description_, [this](const QWidget* button) {
    return Description(button == recovery_ ? Area::FileRecovery
                       : button == image_  ? Area::DriveImage
                                           : Area::Elsewhere);
  });
  hover_->Watch(*recovery_);
  hover_->Watch(*image_);
  show_at_startup_ = new QCheckBox(tr("&Show Wizard at Startup"));
  show_at_startup_->setChecked(show_at_startup);
  help_ = MakeHelpButton(QStringLiteral("wizard.html#start"), MakeIcon(IconName::Help));
  cancel_ = new QPushButton(tr("Cancel"));
  cancel_->setToolTip(tr("Cancel Wizard"));
  // Push buttons in a dialog are auto-default, so without this Enter could trigger Help or Cancel.
  for (QPushButton* button : {help_, cancel_}) button->setAutoDefault(false);

  connect(recovery_, &QToolButton::clicked, this, [this] { Choose(WizardTask::FileRecovery); });
  connect(image_, &QToolButton::clicked, this, [this] { Choose(WizardTask::DriveImage); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* choices = new QVBoxLayout;
  choices->addWidget(recovery_, 1);
  choices->addWidget(image_, 1);
  auto* middle = new QHBoxLayout;
  middle->addLayout(choices);
  middle->addWidget(description_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(help_);
  bottom->addWidget(show_at_startup_);
  bottom->addStretch();
  bottom->addWidget(cancel_);
  // Installing this layout on the dialog is what gives the widgets, created without a parent,
  // their owner.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addLayout(middle, 1);
  layout->addLayout(bottom);
  // Comes after the layouts so the button already belongs to the dialog whose initial focus it
  // takes.
  recovery_->setFocus();
}

bool StartWizardDialog::ShowAtStartup() const { return show_at_startup_->isChecked(); }

void StartWizardDialog::Choose(WizardTask task) {
  // Stored before accept(), which emits signals whose handlers may read the task.
  task_ = task;
  accept();
}

}  // namespace qm
