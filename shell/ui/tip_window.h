#pragma once
// The "Tool Tip" window: one queued tip at a time, newest first, with
// "< Tip" and "Tip >" to step through the others, OK, and a box that
// switches tips off for good.
#include <QDialog>
#include <vector>

#include "session/tips.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qm {

class TipWindow : public QDialog {
  Q_OBJECT

 public:
  // Shows the table's entries as they are now, starting at the newest.
  explicit TipWindow(TipTable& tips, QWidget* owner = nullptr);

  // Opens the window modally when the offer says so. True when the user
  // switched tips off.
  static bool Offer(TipTable& tips, const TipOffer& offer, QWidget* owner);

  QString Title() const;
  QString Text() const;
  QPushButton& OlderButton() { return *older_; }
  QPushButton& NewerButton() { return *newer_; }
  QPushButton& OkButton() { return *ok_; }
  QCheckBox& DisableBox() { return *disable_; }
  bool TipsDisabled() const { return disabled_; }

 signals:
  // OK with "Disable Tool Tips" ticked: the table has switched tips off;
  // the main window sets the option bit and saves the settings.
  void tipsDisabled();

 private:
  void ShowEntry();
  void Ok();

  TipTable& tips_;
  std::vector<TipEntry> entries_;
  TipBrowser browser_;
  bool disabled_ = false;
  QLabel* title_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QPushButton* older_ = nullptr;
  QPushButton* newer_ = nullptr;
  QPushButton* ok_ = nullptr;
  QCheckBox* disable_ = nullptr;
};

}  // namespace qm
