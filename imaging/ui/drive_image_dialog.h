#pragma once
// "Drive Image": the window where the user creates an image of a drive,
// opens an image for scanning, writes an image back onto a drive or takes the
// image off the drive list. Each button runs its flow, supplied by the main
// window; a box beside the buttons tells what the one under the mouse does.
#include <QDialog>
#include <QIcon>
#include <functional>

class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace qm {

class HoverDescription;

class DriveImageDialog : public QDialog {
  Q_OBJECT

 public:
  struct Icons {
    QIcon create, open, write, help;
  };
  DriveImageDialog(const Icons& icons, QWidget* parent = nullptr);

  // The flows behind the buttons. Each returns true when it ends by closing
  // the window (a job started, an image opened to be scanned).
  std::function<bool()> create, open, write, remove;

  // Where the mouse is, for the description box.
  enum class Area { Elsewhere, Create, Open, Write, Remove };
  static QString Description(Area area);

  // Remove is offered only while an image is on the drive list.
  void SetRemoveEnabled(bool enabled);

  // The window's parts, for the program's tests.
  QToolButton& CreateButton() { return *create_; }
  QToolButton& OpenButton() { return *open_; }
  QToolButton& WriteButton() { return *write_; }
  QPushButton& RemoveButton() { return *remove_; }
  QPushButton& CancelButton() { return *cancel_; }
  QPlainTextEdit& DescriptionBox() { return *description_; }

 private:
  void Run(const std::function<bool()>& flow);

  QToolButton* create_ = nullptr;
  QToolButton* open_ = nullptr;
  QToolButton* write_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  HoverDescription* hover_ = nullptr;
};

}  // namespace qm
