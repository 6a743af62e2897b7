/*
 * Lets the user page through a snapshot of the queued tips and switch tips off. Offer is the modal
 * way in: it runs a window on the stack and returns the user's choice. The step buttons move the
 * TipBrowser and then call ShowEntry, which sets the texts and the button states from it.
 */
#include "shell/ui/tip_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/ui/qt_front_end.h"

namespace qm {

// The entries are a copy, so changes to the table do not shift the index while the window is open.
// The browser takes its size from that copy, so it must stay declared after it.
TipWindow::TipWindow(TipTable& tips, QWidget* owner)
    : QDialog(owner), tips_(tips), entries_(tips.Entries()), browser_(entries_.size()) {
  setWindowTitle(tr("Tool Tip"));
  title_ = new QLabel;
  title_->setTextFormat(Qt::PlainText);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  text_ = new QPlainTextEdit;
  text_->setReadOnly(true);
  text_->setMinimumSize(text_->fontMetrics().averageCharWidth() * 66,
                        text_->fontMetrics().lineSpacing() * 7);
  older_ = new QPushButton(tr("< Tip"));
  newer_ = new QPushButton(tr("Tip >"));
  ok_ = new QPushButton(tr("OK"));
  ok_->setDefault(true);
  // A focused auto-default button would take over the Enter key from OK.
  older_->setAutoDefault(false);
  newer_->setAutoDefault(false);
  disable_ = new QCheckBox(tr("Disable Tool Tips"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(disable_);
  buttons->addStretch();
  buttons->addWidget(older_);
  buttons->addWidget(newer_);
  buttons->addWidget(ok_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addWidget(text_, 1);
  layout->addLayout(buttons);

  connect(older_, &QPushButton::clicked, this, [this] {
    browser_.Older();
    ShowEntry();
  });
  connect(newer_, &QPushButton::clicked, this, [this] {
    browser_.Newer();
    ShowEntry();
  });
  connect(ok_, &QPushButton::clicked, this, &TipWindow::Ok);
  ShowEntry();
}

bool TipWindow::Offer(TipTable& tips, const TipOffer& offer, QWidget* owner) {
  if (!offer.open) return false;
  TipWindow window(tips, owner);
  window.exec();
  return window.TipsDisabled();
}

void TipWindow::ShowEntry() {
  if (entries_.empty()) {
    title_->clear();
    text_->clear();
  } else {
    const TipEntry& entry = entries_[browser_.Index()];
    title_->setText(WindowText(entry.title));
    text_->setPlainText(WindowText(entry.text));
  }
  older_->setEnabled(browser_.CanGoOlder());
  newer_->setEnabled(browser_.CanGoNewer());
}

QString TipWindow::Title() const { return title_->text(); }
QString TipWindow::Text() const { return text_->toPlainText(); }

// The table is switched first, so a slot connected to the signal finds tips already off. Leaving
// by Escape or the close button skips this, and a ticked box then has no effect.
void TipWindow::Ok() {
  if (disable_->isChecked()) {
    tips_.SetTipsOn(false);
    disabled_ = true;
    emit tipsDisabled();
  }
  accept();
}

}  // namespace qm
