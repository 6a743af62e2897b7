/*
 * Shows the current video frame scaled to fit the page, or a note symbol with a caption when the
 * file holds sound alone. ShowFrame() only stores the newest frame and asks for a repaint;
 * paintEvent() converts it through Frame(). Clear() also resets the sound-only flag, so
 * SetAudioOnly() has to come after it.
 */
#include "preview/ui/media_view.h"

#include <QPainter>
#include <QVideoFrame>
#include <algorithm>

namespace qm {

namespace {
constexpr int kMargin = 2;
}  // namespace

QRect VideoRect(QSize video, QSize page) {
  if (video.width() <= 0 || video.height() <= 0) return {};
  // The tighter side decides: a 200 by 100 video on a 104 by 104 page gets min(1.0, 0.5), so 100
  // by 50 at (2, 27).
  const double scale = std::min(double(page.height() - 2 * kMargin) / video.height(),
                                double(page.width() - 2 * kMargin) / video.width());
  // A page of 4 pixels or less either way has no room inside the margins.
  if (scale <= 0) return {};
  const int width = static_cast<int>(video.width() * scale);
  const int height = static_cast<int>(video.height() * scale);
  return {(page.width() - width) / 2, (page.height() - height) / 2, width, height};
}

MediaView::MediaView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette dark = palette();
  dark.setColor(QPalette::Window, Qt::black);
  dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
  setPalette(dark);
}


void MediaView::ShowFrame(const QVideoFrame& frame) {
  // An invalid frame leaves the last picture in place.
  if (!frame.isValid()) return;
  latest_ = frame;
  converted_ = false;
  update();
}

const QImage& MediaView::Frame() const {
  // Converted once per frame, so repaints reuse the image and frames replaced before a paint cost
  // no conversion.
  if (!converted_) {
    frame_ = latest_.toImage();
    converted_ = true;
  }
  return frame_;
}

void MediaView::SetAudioOnly(bool audio_only) {
  audio_only_ = audio_only;
  update();
}

void MediaView::Clear() {
  latest_ = QVideoFrame();
  frame_ = QImage();
  // The null image already matches the empty frame, so Frame() has nothing to convert.
  converted_ = true;
  audio_only_ = false;
  update();
}

void MediaView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!audio_only_) {
    const QImage& frame = Frame();
    if (!frame.isNull()) painter.drawImage(VideoRect(frame.size(), size()), frame);
    return;
  }
  // A note in a ring, and what it means below.
  const QColor ink = palette().color(QPalette::WindowText);
  const double radius = std::clamp(std::min(width(), height()) * 0.15, 14.0, 48.0);
  const QPointF centre(width() / 2.0, height() * 0.4);
  painter.setPen(QPen(ink, 3));
  painter.drawEllipse(centre, radius, radius);
  QFont note = font();
  note.setPixelSize(static_cast<int>(radius * 1.1));
  painter.setFont(note);
  painter.drawText(QRectF(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2), Qt::AlignCenter,
                   QStringLiteral("\u266A"));
  painter.setFont(font());
  painter.drawText(QRectF(0, centre.y() + radius + 10, width(), height()), Qt::AlignHCenter | Qt::AlignTop,
                   tr("Sound only: this file holds no pictures."));
}

}  // namespace qm
