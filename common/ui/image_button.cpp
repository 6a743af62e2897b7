/*
 * Builds a tool button without a parent, so the caller must place it in a window or delete it.
 */
#include "common/ui/image_button.h"

#include <QToolButton>

namespace qm {

QToolButton* MakeImageButton(const QIcon& icon, const QString& text, const QString& tip) {
  auto* button = new QToolButton;
  button->setIcon(icon);
  button->setText(text);
  button->setToolTip(tip);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setIconSize(QSize(32, 32));
  button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Adds focus by click to a tool button's default of Tab alone.
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

}  // namespace qm
