#pragma once
// The big picture buttons of the program's choice windows: an icon with its
// words under it, taking the keyboard focus like any button.
#include <QIcon>
#include <QString>

class QToolButton;

namespace qm {

QToolButton* MakeImageButton(const QIcon& icon, const QString& text, const QString& tip);

}  // namespace qm
