#pragma once
// The small "Drive Image" window that asks which image file to open, or to
// write onto a drive: a path box, Browse, Help, OK and Cancel. OK with an
// empty box browses instead. Writing names the drive that will be erased.
#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace qm {

// The file types the image windows offer: the program's own images and the
// names Linux tools give raw disk images.
inline constexpr const char* kImageFileTypes = "Drive images (*.bin *.img *.dd *.raw *.iso);;All files (*)";

class ImageFileDialog : public QDialog {
  Q_OBJECT

 public:
  // `write_target`: the drive list's text of the drive to be written; empty
  // when an image is chosen to be opened.
  explicit ImageFileDialog(QWidget* parent = nullptr, const QString& write_target = QString());

  // The path chosen, empty after Cancel.
  QString Path() const { return path_; }
  QLineEdit& PathBox() { return *path_box_; }
  QPushButton& OkButton() { return *ok_; }
  QPushButton& BrowseButton() { return *browse_; }

  // Runs the window modally; the chosen path, or empty.
  static QString OpenImage(QWidget* parent);
  static QString ImageToWrite(QWidget* parent, const QString& target);

  // The file chooser behind Browse; the desktop's open-file dialog by default.
  std::function<QString()> browse;

 private:
  void Browse();
  void Ok();

  QString path_;
  QLineEdit* path_box_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace qm
