/*
 * Lists the drives and lets one be taken only after its medium has been read. Fill puts the lines
 * in the list; a change of current line runs Choose, which starts a background read, and the
 * result of that read turns Next on. Row numbers of list_ index entries_, so the two must be
 * replaced together. The enabled state of Next also records that the current drive's details are
 * on show, and CurrentDrive relies on it.
 */
#include "shell/ui/drive_wizard_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "common/front_end.h"
#include "common/ui/qt_text.h"
#include "common/ui/user_guide_window.h"
#include "shell/ui/icons.h"

namespace qm {
namespace {

// The switch has no default, so a compiler can warn about a mode added without a prompt. Scan
// leaves the switch for the final return, which also gives the function a value on every path.
QString ModePrompt(WizardMode mode) {
  switch (mode) {
    case WizardMode::WriteImage: return QObject::tr("Please select a drive to write an image file to.");
    case WizardMode::Image: return QObject::tr("Please select a drive to image.");
    case WizardMode::Properties: return QObject::tr("Please select a drive to view the drives properties.");
    case WizardMode::Scan: break;
  }
  return QObject::tr("Please select a drive to scan.");
}

QString NoDriveDetails() { return QObject::tr("Select a drive to view the\ndetails"); }

}  // namespace

DriveWizardDialog::DriveWizardDialog(WizardMode mode, std::function<DriveList()> list_drives, FrontEnd& front_end,
                                     QWidget* parent, MediumOpener opener, InUseCheck in_use)
    : QDialog(parent),
      mode_(mode),
      list_drives_(std::move(list_drives)),
      front_end_(front_end),
      opener_(std::move(opener)),
      in_use_(std::move(in_use)),
      reads_(front_end) {
  setWindowTitle(tr("Drive Wizard"));
  setModal(true);
  prompt_ = new QLabel(ModePrompt(mode));
  prompt_->setWordWrap(true);
  prompt_->setTextFormat(Qt::PlainText);
  list_ = new QListWidget;
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
  left_out_ = new QLabel;
  left_out_->setWordWrap(true);
  left_out_->setTextFormat(Qt::PlainText);
  left_out_->hide();
  details_ = new QPlainTextEdit(NoDriveDetails());
  details_->setReadOnly(true);
  details_->setFocusPolicy(Qt::NoFocus);
  details_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 30);
  refresh_ = new QPushButton(MakeIcon(IconName::Refresh), tr("&Refresh"));
  next_ = new QPushButton(tr("&Next"));
  cancel_ = new QPushButton(tr("Cancel"));
  properties_ = new QPushButton(MakeIcon(IconName::Properties), tr("&Properties"));
  properties_->setToolTip(tr("View drive properties"));
  properties_->setEnabled(false);
  properties_->hide();
  help_ = MakeHelpButton(QStringLiteral("wizard.html#drive-wizard"), MakeIcon(IconName::Help));
  refresh_->setToolTip(tr("Refresh drive list"));
  next_->setToolTip(tr("Next Step"));
  cancel_->setToolTip(tr("Cancel Wizard"));
  // Next is the default button but starts disabled, so Enter cannot finish the dialog before a
  // drive has been read. The other buttons give up auto-default so that focus on one of them does
  // not take Enter away from Next.
  next_->setDefault(true);
  next_->setEnabled(false);
  for (QPushButton* button : {refresh_, cancel_, properties_, help_}) button->setAutoDefault(false);

  connect(list_, &QListWidget::currentRowChanged, this, &DriveWizardDialog::Choose);
  // The first header is the current line from the start; a click on it
  // changes no row but still asks for a drive.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // A click on a header that was not current runs Choose twice, once for the row change and once
    // here. That does no harm, as a header only resets the texts and buttons.
    const int row = list_->row(item);
    if (row >= 0 && static_cast<std::size_t>(row) < entries_.size() &&
        entries_[static_cast<std::size_t>(row)].kind == DriveKind::Header)
      Choose(row);
  });
  // Double-click and Enter on a drive go on as Next does.
  connect(list_, &QListWidget::itemActivated, this, [this] {
    // Next is off while a read is under way, so a double-click on a line still being read only
    // chooses it.
    if (next_->isEnabled()) Next();
  });
  connect(refresh_, &QPushButton::clicked, this, &DriveWizardDialog::Refresh);
  connect(next_, &QPushButton::clicked, this, &DriveWizardDialog::Next);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(properties_, &QPushButton::clicked, this, [this] {
    // The viewer gets a reference into entries_, which the next Fill replaces, so it must copy
    // whatever it keeps.
    if (const DriveEntry* drive = CurrentDrive(); drive && view_properties_) view_properties_(*drive);
  });

  auto* left = new QVBoxLayout;
  left->addWidget(list_, 1);
  left->addWidget(left_out_);
  auto* middle = new QHBoxLayout;
  middle->addLayout(left, 3);
  middle->addWidget(details_, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(help_);
  buttons->addWidget(refresh_);
  buttons->addWidget(properties_);
  buttons->addStretch();
  buttons->addWidget(next_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addLayout(middle, 1);
  layout->addLayout(buttons);
  setTabOrder(list_, refresh_);
  setTabOrder(refresh_, properties_);
  setTabOrder(properties_, next_);
  setTabOrder(next_, cancel_);
  list_->setFocus();

  // Runs last because it needs the widgets made above. It changes the list without signals, so the
  // opening prompt and details stay.
  Fill();
}

void DriveWizardDialog::SetPropertiesViewer(std::function<void(const DriveEntry&)> view) {
  // An empty function hides the button again.
  view_properties_ = std::move(view);
  properties_->setVisible(static_cast<bool>(view_properties_));
}

void DriveWizardDialog::SetDriveChosen(bool chosen) {
  // Both buttons change together. Turning Next on anywhere else would make CurrentDrive hand out a
  // drive whose medium has not been read.
  next_->setEnabled(chosen);
  properties_->setEnabled(chosen);
}

void DriveWizardDialog::Fill() {
  DriveList drives = list_drives_();
  QStringList left_out;
  if (mode_ == WizardMode::WriteImage) {
    WriteTargets targets = WriteTargetsOf(drives, in_use_);
    drives = std::move(targets.list);
    for (const std::string& line : targets.left_out) left_out << FromUtf8(line);
  }
  // From here until the loop below ends, entries_ and the lines do not match. A signal let
  // through, such as the row change from clear(), would run Choose on the wrong entry.
  entries_ = std::move(drives.entries);

  // Nothing is chosen while the lines are replaced.
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (const DriveEntry& entry : entries_) {
    // Given list_ as parent, the item appends itself and is owned by the list. One line is added
    // per entry, in order, so a header and two drives become rows 0, 1 and 2, the same as their
    // places in entries_.
    auto* item = new QListWidgetItem(FromUtf8(entry.text), list_);
    if (entry.kind == DriveKind::Header) {
      // A header names a group; it can be stepped on but not taken.
      item->setFlags(Qt::ItemIsEnabled);
      QFont bold = item->font();
      bold.setBold(true);
      item->setFont(bold);
    } else {
      item->setIcon(MakeIcon(entry.kind == DriveKind::Image ? IconName::OpenImage : IconName::Imaging));
    }
  }
  // The first line is made current here, quietly: left without one, the
  // list would make its first line current on taking the focus, and that
  // would replace the opening prompt.
  if (list_->count() > 0) list_->setCurrentRow(0, QItemSelectionModel::NoUpdate);

  if (left_out.isEmpty()) {
    left_out_->clear();
    left_out_->hide();
  } else {
    // The explanation goes in only when something was left out, so two lines from WriteTargetsOf
    // make a note of three.
    left_out.prepend(tr("Drives in use are not listed: an image cannot be written onto them."));
    left_out_->setText(left_out.join(QLatin1Char('\n')));
    left_out_->show();
  }
}

void DriveWizardDialog::Refresh() {
  // Dropped first: a result arriving after Fill would describe a line of the old list and turn
  // Next on for the new one.
  reads_.Drop();
  details_->setPlainText(tr("Refreshing drive list..."));
  prompt_->setText(tr("Please select a drive"));
  SetDriveChosen(false);
  // Listing the drives reads every one of them; the words above show meanwhile.
  details_->viewport()->repaint();
  Fill();
  details_->setPlainText(NoDriveDetails());
}

// Used for a header and for a read that gave nothing. The row stays current, but with Next off
// CurrentDrive gives null.
void DriveWizardDialog::ShowNoDrive() {
  prompt_->setText(tr("Please select a drive"));
  details_->setPlainText(NoDriveDetails());
  SetDriveChosen(false);
}

void DriveWizardDialog::Choose(int row) {
  // Only the last line chosen is described.
  reads_.Drop();
  if (row < 0 || static_cast<std::size_t>(row) >= entries_.size() ||
      entries_[static_cast<std::size_t>(row)].kind == DriveKind::Header) {
    // Clears the highlight of a drive chosen earlier, since a header cannot be selected itself.
    // The current row stays, so the arrow keys go on from the header.
    list_->clearSelection();
    ShowNoDrive();
    return;
  }
  // The read's thread may outlive this dialog, so it gets copies of the entry and the opener and
  // never touches `this`. The second function may use `this`, as it runs on the window thread and
  // is dropped along with reads_.
  const DriveEntry entry = entries_[static_cast<std::size_t>(row)];
  // Turned off before the read starts, so that Next cannot take the new line on the strength of
  // the previous drive's details.
  SetDriveChosen(false);
  prompt_->setText(FromUtf8(DriveHeading(entry)));
  details_->setPlainText(tr("Reading %1...").arg(FromUtf8(entry.text)));
  reads_.Start<std::optional<std::string>>(
      [entry, opener = opener_](FrontEnd& front_end) { return DescribeDrive(entry, front_end, opener); },
      [this](std::optional<std::string> details) {
        if (!details) {
          ShowNoDrive();
          return;
        }
        details_->setPlainText(FromUtf8(*details));
        SetDriveChosen(true);
      });
}

const DriveEntry* DriveWizardDialog::CurrentDrive() const {
  const int row = list_->currentRow();
  // The pointer given back is into entries_ and holds only until the next Fill.
  if (!next_->isEnabled() || row < 0 || static_cast<std::size_t>(row) >= entries_.size()) return nullptr;
  return &entries_[static_cast<std::size_t>(row)];
}

void DriveWizardDialog::Next() {
  const DriveEntry* drive = CurrentDrive();
  if (!drive) return;
  // Copied before accept(), so the choice is in place when the caller's exec() returns and does
  // not depend on entries_.
  chosen_ = *drive;
  accept();
}

}  // namespace qm
