#pragma once
// The rows of buttons that settings windows end with.
#include <QIcon>
#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace qm {

// OK (the default), Cancel and Reset in a row at the right, as the range
// windows end, and Help at the left opening the user guide at `help_page`.
struct RangeButtons {
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* reset = nullptr;
  QPushButton* help = nullptr;
  QHBoxLayout* row = nullptr;
};
RangeButtons MakeRangeButtons(QWidget* parent, const QString& reset_tip, const QString& help_page,
                              const QIcon& help_icon = QIcon());

// Apply (the default), Cancel and Reset in a row at the right, as the filter
// and the recovery settings end; Apply and Reset carry the texts given.
struct ApplyButtons {
  QPushButton* apply = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* reset = nullptr;
  QHBoxLayout* row = nullptr;
};
ApplyButtons MakeApplyButtons(QWidget* parent, const QString& apply_text, const QString& reset_text);

}  // namespace qm
