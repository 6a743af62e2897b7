#include "common/ui/hover_description.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTimer>

namespace qm {

HoverDescription::HoverDescription(QPlainTextEdit& box, std::function<QString(const QWidget*)> words)
    : QObject(&box), box_(box), words_(std::move(words)) {
  box_.setReadOnly(true);
  box_.setPlainText(words_(nullptr));
}

void HoverDescription::Watch(QWidget& button) { button.installEventFilter(this); }

void HoverDescription::Show(const QWidget* area) {
  if (area == area_) return;
  area_ = area;
  box_.setPlainText(words_(area));
  ++changes_;
}

bool HoverDescription::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter) {
    leaving_ = false;
    Show(qobject_cast<const QWidget*>(watched));
  } else if (event->type() == QEvent::Leave) {
    // A move straight onto the next button enters it in the same step: the
    // words change once, to that button's.
    leaving_ = true;
    QTimer::singleShot(0, this, [this] {
      if (leaving_) Show(nullptr);
      leaving_ = false;
    });
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qm
