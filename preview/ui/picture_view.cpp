/*
 * Draws one of two things: a picture scaled down to fit, or a framed card with a round sign and
 * words. Setting one drops the other, so painting needs no mode flag: a non-null picture comes
 * first, then non-empty words, and with neither the bare background shows. A left click on the
 * card is passed on with the kind set last.
 */
#include "preview/ui/picture_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "common/ui/picture_decoder.h"
#include "preview/preview_texts.h"

namespace qm {

// The missing-decoder words are chosen here because they depend on the system: the offer to click
// appears only while the formats package is not installed.
QString ExplanationOf(PreviewKind kind, bool truncated) {
  if (kind != PreviewKind::PictureDecoderMissing) {
    const std::string_view words = PreviewExplanation(kind, truncated);
    return QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size()));
  }
  if (ImageFormatsPackageInstalled())
    return QObject::tr("No decoder for this picture format\nis installed on this system.");
  return QObject::tr("No decoder for this picture format is installed.\n"
                     "The package qt6-image-formats-plugins adds\nTIFF, WebP, TGA and other formats.\n\n"
                     "Click here for the command that installs it.");
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

void PictureView::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  explanation_.clear();
  kind_ = PreviewKind::Picture;
  update();
}

void PictureView::SetExplanation(PreviewKind kind, bool truncated) {
  picture_ = QImage();
  explanation_ = ExplanationOf(kind, truncated);
  kind_ = kind;
  update();
}

void PictureView::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged out of the page before the release does not count as a click.
  if (event->button() == Qt::LeftButton && !explanation_.isEmpty() && rect().contains(event->position().toPoint()))
    emit explanationClicked(kind_);
}

void PictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!picture_.isNull()) {
    // Fitted into the pane, never enlarged, centred.
    const QSizeF natural = QSizeF(picture_.size()) / picture_.devicePixelRatio();
    // The larger ratio decides, and 1.0 keeps small pictures at their own size. A natural size of
    // 800x600 in a 400x400 page gives 2, 1.5 and 1, so it is drawn 400x300 with 50 pixels free
    // above and below.
    const double factor = std::max({natural.width() / width(), natural.height() / height(), 1.0});
    const QSizeF shown = natural / factor;
    const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
    painter.drawImage(target, picture_);
    return;
  }
  if (explanation_.isEmpty()) return;
  // A framed card: a round sign above the words.
  const QRectF card = QRectF(rect()).adjusted(16, 16, -16, -16);
  const QColor ink = palette().color(QPalette::WindowText);
  const QPointF centre(card.center().x(), card.top() + card.height() * 0.3);
  // A 300x200 card gives a radius of 24; the limits keep the sign between 12 and 40.
  const double radius = std::clamp(std::min(card.width(), card.height()) * 0.12, 12.0, 40.0);
  painter.setPen(QPen(palette().color(QPalette::Mid), 3));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, radius, radius);
  QFont sign = font();
  sign.setPixelSize(static_cast<int>(radius * 1.2));
  sign.setBold(true);
  painter.setFont(sign);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawText(QRectF(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2), Qt::AlignCenter,
                   QStringLiteral("i"));
  painter.setFont(font());
  painter.setPen(ink);
  const QRectF words(card.left(), centre.y() + radius + 12, card.width(), card.bottom() - centre.y() - radius - 12);
  painter.drawText(words, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, explanation_);
}

}  // namespace qm
