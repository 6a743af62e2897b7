/*
 * Puts the frames that StatusWindow computes on screen and keeps no timing rules of its own. Open
 * registers the wait and starts the timer while the window is still hidden; each Tick hands over
 * the current time and applies the answer. Close only passes the request on, so the timer has to
 * keep running until a tick sees the end, hides the window and emits statusClosed.
 */
#include "shell/ui/status_window_widget.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

#include "common/ui/qt_text.h"
#include "shell/ui/progress_window.h"

namespace qm {

// The status object is held by reference and must outlive the widget.
StatusWindowWidget::StatusWindowWidget(StatusWindow& status, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      status_(status),
      owner_(owner) {
  setWindowTitle(tr("Status"));
  setModal(false);
  picture_ = new ProgressAnimation;
  text_ = new QLabel;
  text_->setTextFormat(Qt::PlainText);
  // Wide enough for the longest text, so the window keeps its size while
  // the text blinks and changes.
  const QFontMetrics metrics = text_->fontMetrics();
  text_->setMinimumWidth(std::max(metrics.horizontalAdvance(FromUtf8(kScanningForDrivesText)),
                                  metrics.horizontalAdvance(FromUtf8(kCheckingForUpdatesText))) +
                         metrics.averageCharWidth() * 4);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(picture_);
  layout->addSpacing(text_->fontMetrics().averageCharWidth() * 2);
  layout->addWidget(text_, 1);
  // The layout holds the window at its size hint, so the label's minimum width is what keeps that
  // hint steady.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  timer_.setInterval(static_cast<int>(StatusWindow::kTick.count()));
  connect(&timer_, &QTimer::timeout, this, &StatusWindowWidget::Tick);
  clock = [] { return StatusWindow::Clock::now(); };
}

bool StatusWindowWidget::Open(StatusKind kind) {
  // Asked first, so a refused call leaves the running wait's text and tick count alone.
  if (!status_.ShowStatus(kind, clock())) return false;
  ticks_ = 0;
  text_->clear();
  timer_.start();
  return true;
}

void StatusWindowWidget::Close() { status_.CloseStatus(); }

void StatusWindowWidget::Tick() {
  const StatusFrame frame = status_.Tick(clock());
  if (frame.destroy || !frame.open) {
    timer_.stop();
    // Uses hide() because closeEvent ignores every close request.
    hide();
    emit statusClosed();
    return;
  }
  text_->setText(QString::fromStdString(frame.text));
  // The text is set by now, so the size is measured with it before the window is placed.
  if (frame.visible && !isVisible()) {
    PlaceOverOwner();
    show();
    raise();
  }
  // The picture turns at the pace of the progress window's.
  if (++ticks_ % 5 == 0) picture_->Advance();
}

QString StatusWindowWidget::Text() const { return text_->text(); }

void StatusWindowWidget::PlaceOverOwner() {
  adjustSize();
  // Without a visible owner there is nothing to centre on, and the position is left as it is.
  if (owner_ == nullptr || !owner_->isVisible()) return;
  QRect frame = frameGeometry();
  frame.moveCenter(QRect(owner_->mapToGlobal(QPoint(0, 0)), owner_->size()).center());
  move(frame.topLeft());
}

void StatusWindowWidget::closeEvent(QCloseEvent* event) {
  // Only the end of the wait closes it.
  event->ignore();
}

}  // namespace qm
