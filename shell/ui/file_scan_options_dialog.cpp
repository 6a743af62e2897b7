/*
 * Builds the window that asks for a kind of scan and keeps the answer for the caller to read once
 * it has closed. The constructor creates the widgets, wires them and lays them out, and notes
 * whether the source is a physical drive, which from then on only changes the wording of the
 * description box. The scan buttons go through Choose, which ends the dialog, while Settings and
 * Filter emit signals and leave it open. The hover helper turns the button it is given into an
 * Area and shows what Description returns for it.
 */
#include "shell/ui/file_scan_options_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ui/hover_description.h"
#include "common/ui/qt_text.h"
#include "common/ui/user_guide_window.h"
#include "session/drive_details.h"
#include "shell/ui/icons.h"

namespace qm {

// Works from its arguments alone, so it can be called without a dialog. There is no default label,
// so a compiler can warn when a new Area has no case here.
QString FileScanOptionsDialog::Description(Area area, bool physical) {
  switch (area) {
    case Area::Fast:
      return physical ? tr("Scan for:\n\nRecently deleted files and folders from\nthe first partition on the disk. "
                           "Apply \"Settings\" to select alternative partitions,\nfree space etc. To scan an entire "
                           "physical\ndisk select the Complete scan type.")
                      : tr("Scan for:\n\nRecently deleted files.\nRecently deleted folders.\nTemporary files.\n\n"
                           "Scan Performance - Fast.");
    case Area::Advanced:
      return physical ? tr("Scan for deleted files, active files, folders.\n\nRecover files and folders from the "
                           "first\npartition on the disk. Apply \"Settings\" to\nselect alternative partitions, free "
                           "space,\netc. To scan an entire physical disk select\nthe Complete scan type.")
                      : tr("Scan for deleted files, active files, folders.\n\nRecover files and folders from "
                           "corrupt\ndrives, formatted drives, deleted partitions.\nRecover files with lost file "
                           "names.\n\nScan Performance - Medium.");
    case Area::Complete:
      return physical ? tr("Full cluster level scan for all deleted files, active files and their folders.\n\n"
                           "Apply \"Settings\" to select partitions, free\nspace, sector ranges etc.\nRecover files "
                           "with lost file names.\nScan Performance: Extensive/Long.")
                      : tr("Full cluster level scan for all deleted files, active files and their folders.\n\n"
                           "Recover files and folders from corrupt\ndrives, formatted drives, deleted partitions.\n"
                           "Recover files with lost file names.\nScan Performance: Extensive/Long.");
    case Area::Settings:
      return tr("Manually Select:\n\nFile System Type.\nSectors Per Cluster.\nStart and End Sectors.\nPhysical Drive "
                "Partitions.\nUnallocated - Free Space.");
    // Leaves the switch instead of returning, so the general hint below serves both this area and
    // a value outside the enum.
    case Area::Elsewhere:
      break;
  }
  return physical ? tr("Select a physical drive scan type.\n\nClick Settings to select:\nStart and End Sectors.\n"
                       "File System Type.\nPhysical Drive Partitions.\nUnallocated - Free Space.")
                  : tr("Select a file scan option.\n\nAll scan types are automated.\nClick Settings to override "
                       "the\nautomated scan type settings.");
}

// The source is read only while constructing: its heading and its kind are taken here and no
// reference to it is kept.
FileScanOptionsDialog::FileScanOptionsDialog(const DriveEntry& source, QWidget* parent)
    : QDialog(parent), physical_(source.kind == DriveKind::Physical) {
  setWindowTitle(tr("File Scan Options"));
  // The widgets start without a parent. They become children of the dialog, and are deleted with
  // it, once the layouts holding them are joined to its top layout at the end, so a new widget has
  // to be put in a layout too.
  header_ = new QLabel(FromUtf8(DriveHeading(source)));
  header_->setWordWrap(true);
  fast_ = new QPushButton(MakeIcon(IconName::Scan), tr("&Fast Scan"));
  advanced_ = new QPushButton(MakeIcon(IconName::Scan), tr("&Advanced\nScan"));
  complete_ = new QPushButton(MakeIcon(IconName::Scan), tr("&Complete\nScan"));
  settings_ = new QPushButton(MakeIcon(IconName::Options), tr("&Settings"));
  filter_ = new QToolButton;
  filter_->setIcon(MakeIcon(IconName::Filter));
  filter_->setText(tr("Fi&lter"));
  // A tool button with an icon shows no text by default, so without this the word and its L
  // mnemonic would not appear.
  filter_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  cancel_ = new QPushButton(tr("Cancel"));
  fast_->setToolTip(tr("Fast Scan"));
  advanced_->setToolTip(tr("Advanced Scan"));
  complete_->setToolTip(tr("Complete Scan"));
  settings_->setToolTip(tr("Manually select file scan options"));
  filter_->setToolTip(tr("Open Filter"));
  cancel_->setToolTip(tr("Cancel"));
  // Push buttons in a dialog are auto-default, so whichever has the focus would take over the
  // Enter key. Turning that off for the other four keeps Enter on Fast Scan while one of them is
  // focused; Space still presses the focused one.
  fast_->setDefault(true);
  for (QPushButton* button : {advanced_, complete_, settings_, cancel_}) button->setAutoDefault(false);
  description_ = new QPlainTextEdit;
  // Room for 46 letters x in the dialog's font: with an x 7 pixels wide, at least 322 pixels.
  // Longer lines have to wrap.
  description_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 46);
  // Buttons are told apart by address, and a pointer matching none of the four, null included,
  // counts as Elsewhere. The members are read when the callback runs, not when it is made.
  hover_ = new HoverDescription(*description_, [this](const QWidget* button) {
    return Description(button == fast_       ? Area::Fast
                       : button == advanced_ ? Area::Advanced
                       : button == complete_ ? Area::Complete
                       : button == settings_ ? Area::Settings
                                             : Area::Elsewhere,
                       physical_);
  });
  // Filter and Cancel are left out, as they have no Area and so no words of their own.
  for (QPushButton* button : {fast_, advanced_, complete_, settings_}) hover_->Watch(*button);

  connect(fast_, &QPushButton::clicked, this, [this] { Choose(ScanType::Fast); });
  connect(advanced_, &QPushButton::clicked, this, [this] { Choose(ScanType::Advanced); });
  connect(complete_, &QPushButton::clicked, this, [this] { Choose(ScanType::Complete); });
  // Signal joined to signal: the click is passed on and nothing here acts on it, so whoever shows
  // the dialog has to connect both of these.
  connect(settings_, &QPushButton::clicked, this, &FileScanOptionsDialog::settingsRequested);
  connect(filter_, &QToolButton::clicked, this, &FileScanOptionsDialog::filterRequested);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {fast_, advanced_, complete_, settings_}) buttons->addWidget(button);
  buttons->addStretch();
  auto* middle = new QHBoxLayout;
  middle->addLayout(buttons);
  // The stretch of 1 gives the description box the spare width; the button column keeps its
  // natural width.
  middle->addWidget(description_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(MakeHelpButton(QStringLiteral("scan-types.html"), MakeIcon(IconName::Help)));
  bottom->addWidget(filter_);
  bottom->addStretch();
  bottom->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header_);
  layout->addLayout(middle, 1);
  layout->addLayout(bottom);
}

// Complete is the fallback, so a type added to ScanType would get that button until it is given a
// test here.
QPushButton& FileScanOptionsDialog::ScanButton(ScanType type) {
  return type == ScanType::Fast ? *fast_ : type == ScanType::Advanced ? *advanced_ : *complete_;
}

// The type is stored first because accept emits its signals at once, and a slot reading Chosen
// there must already find it. Cancel ends in reject and never comes through here.
void FileScanOptionsDialog::Choose(ScanType type) {
  chosen_ = type;
  accept();
}

int FileScanOptionsDialog::DescriptionChanges() const { return hover_->Changes(); }

}  // namespace qm
