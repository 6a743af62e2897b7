#pragma once
// A read-only box beside a window's big buttons that tells what the button
// under the mouse does, and gives the window's general words elsewhere. The
// words are replaced only when the mouse moves to another button, so a box
// being read does not flicker.
#include <QObject>
#include <QString>
#include <functional>

class QPlainTextEdit;
class QWidget;

namespace qm {

class HoverDescription : public QObject {
  Q_OBJECT

 public:
  // `words` gives the text for a watched button, or for nullptr (elsewhere).
  HoverDescription(QPlainTextEdit& box, std::function<QString(const QWidget* under_mouse)> words);

  void Watch(QWidget& button);
  // How many times the words were replaced.
  int Changes() const { return changes_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show(const QWidget* area);

  QPlainTextEdit& box_;
  std::function<QString(const QWidget*)> words_;
  const QWidget* area_ = nullptr;
  bool leaving_ = false;
  int changes_ = 0;
};

}  // namespace qm
