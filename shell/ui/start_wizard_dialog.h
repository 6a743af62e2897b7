#pragma once
// "Quillmend Wizard", its first step: file recovery or a drive image. The
// box under the two picture buttons tells what each leads to; "Show Wizard
// at Startup" decides whether the wizard opens with the program.
#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace qm {

class HoverDescription;

enum class WizardTask { Cancelled, FileRecovery, DriveImage };

class StartWizardDialog : public QDialog {
  Q_OBJECT

 public:
  explicit StartWizardDialog(bool show_at_startup, QWidget* parent = nullptr);

  WizardTask Task() const { return task_; }
  // The box as it was when the window closed, whichever way it closed.
  bool ShowAtStartup() const;

  enum class Area { Elsewhere, FileRecovery, DriveImage };
  static QString Description(Area area);

  QToolButton& FileRecoveryButton() { return *recovery_; }
  QToolButton& DriveImageButton() { return *image_; }
  QCheckBox& ShowAtStartupBox() { return *show_at_startup_; }
  QPlainTextEdit& DescriptionBox() { return *description_; }
  QPushButton& HelpButton() { return *help_; }
  QPushButton& CancelButton() { return *cancel_; }

 private:
  void Choose(WizardTask task);

  WizardTask task_ = WizardTask::Cancelled;
  QToolButton* recovery_ = nullptr;
  QToolButton* image_ = nullptr;
  QCheckBox* show_at_startup_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  HoverDescription* hover_ = nullptr;
  QPushButton* help_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace qm
