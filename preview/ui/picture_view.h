#pragma once
// The Image tab's own page: the focused picture fitted into the pane, or a
// drawing that says why there is nothing to see (a type without preview,
// damaged or cut-short data, a protected document, suspended previews, a
// missing decoder).
#include <QImage>
#include <QWidget>

#include "preview/preview_kind.h"

namespace qm {

class PictureView : public QWidget {
  Q_OBJECT

 public:
  explicit PictureView(QWidget* parent = nullptr);

  void SetPicture(QImage picture);
  // The explanation for `kind`; `truncated` picks the one for data cut short.
  void SetExplanation(PreviewKind kind, bool truncated);
  // The explanation's words (empty while a picture is shown).
  QString Explanation() const { return explanation_; }
  const QImage& Picture() const { return picture_; }

 signals:
  // The explanation of `kind` was clicked.
  void explanationClicked(qm::PreviewKind kind);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
  QString explanation_;
  PreviewKind kind_ = PreviewKind::Nothing;
};

// The words of the drawing that explains `kind`; empty for kinds that show
// content.
QString ExplanationOf(PreviewKind kind, bool truncated);

}  // namespace qm
