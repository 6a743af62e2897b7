/*
 * Builds the button rows and hands back pointers to their parts. OK, Apply, Cancel and Reset are
 * not connected to anything here, and the row has no parent until the caller adds it to a layout.
 */
#include "common/ui/dialog_buttons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <initializer_list>

#include "common/ui/user_guide_window.h"

namespace qm {
namespace {

// A row of `buttons` pushed to the right, after `left` when there is one.
QHBoxLayout* RowAtRight(QWidget* left, std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  if (left != nullptr) row->addWidget(left);
  // The stretch takes the spare width, which keeps `left` at the left edge and the buttons at the
  // right.
  row->addStretch();
  for (QPushButton* button : buttons) row->addWidget(button);
  return row;
}

}  // namespace

RangeButtons MakeRangeButtons(QWidget* parent, const QString& reset_tip, const QString& help_page,
                              const QIcon& help_icon) {
  RangeButtons buttons;
  buttons.ok = new QPushButton(QObject::tr("OK"), parent);
  buttons.cancel = new QPushButton(QObject::tr("Cancel"), parent);
  buttons.reset = new QPushButton(QObject::tr("&Reset"), parent);
  buttons.ok->setToolTip(QObject::tr("OK"));
  buttons.cancel->setToolTip(QObject::tr("Cancel"));
  buttons.reset->setToolTip(reset_tip);
  buttons.ok->setDefault(true);
  // In a dialog an auto-default button becomes the default when it gains focus; turning this off
  // leaves that role with OK.
  buttons.cancel->setAutoDefault(false);
  buttons.reset->setAutoDefault(false);
  // Help is given no parent here; it gets one when the row joins a window's layout.
  buttons.help = MakeHelpButton(help_page, help_icon);
  buttons.row = RowAtRight(buttons.help, {buttons.ok, buttons.cancel, buttons.reset});
  return buttons;
}

ApplyButtons MakeApplyButtons(QWidget* parent, const QString& apply_text, const QString& reset_text) {
  ApplyButtons buttons;
  buttons.apply = new QPushButton(apply_text, parent);
  buttons.cancel = new QPushButton(QObject::tr("Cancel"), parent);
  buttons.reset = new QPushButton(reset_text, parent);
  buttons.apply->setDefault(true);
  buttons.row = RowAtRight(nullptr, {buttons.apply, buttons.cancel, buttons.reset});
  return buttons;
}

}  // namespace qm
