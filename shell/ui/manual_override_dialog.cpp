#include "shell/ui/manual_override_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/front_end.h"
#include "common/ui/dialog_buttons.h"
#include "common/ui/sector_range_fields.h"
#include "shell/ui/icons.h"

namespace qm {
namespace {

// Runs parallel to the names in the constructor: the box's index picks the entry here, so index 0,
// ALL, gives None and index 4 gives Ntfs. Both lists must keep the same order and length.
constexpr FileSystemKind kFileSystems[] = {FileSystemKind::None, FileSystemKind::Fat12, FileSystemKind::Fat16,
                                           FileSystemKind::Fat32, FileSystemKind::Ntfs};

}  // namespace

ManualOverrideDialog::ManualOverrideDialog(const QString& source_text,
                                           const std::vector<PartitionEntry>& partitions, ManualOverride& override,
                                           FrontEnd& front_end, QWidget* parent)
    : QDialog(parent), override_(override), front_end_(front_end) {
  setWindowTitle(tr("Manual Settings Override"));
  auto* source = new QLabel(tr("Drive selected for scanning: %1").arg(source_text), this);
  source->setWordWrap(true);
  file_system_ = new QComboBox(this);
  const QString names[] = {tr("ALL      (both FAT and NTFS)"), tr("FAT 12 (Floppy Drives)"),
                           tr("FAT 16 (Windows 95/98, USB devices)"), tr("FAT 32 (Windows 95/98, USB devices)"),
                           tr("NTFS   (Win NT/2000/2003/XP/Vista/7)")};
  for (int i = 0; i < 5; ++i) file_system_->addItem(names[i], i);
  range_ = new SectorRangeFields(SectorRangeChoices(partitions), this);
  sectors_per_cluster_ = NumberBox(this);

  auto* form = new QFormLayout;
  form->addRow(tr("&File System"), file_system_);
  form->addRow(tr("&Auto Settings"), &range_->AutoSettingsBox());
  form->addRow(tr("Sectors &Per Cluster"), sectors_per_cluster_);
  form->addRow(tr("&Start Sector"), &range_->StartBox());
  form->addRow(tr("&Last Sector"), &range_->LastBox());

  const RangeButtons buttons = MakeRangeButtons(this, tr("Reset Manual Settings"),
                                                QStringLiteral("scan-types.html#manual-settings"),
                                                MakeIcon(IconName::Help));
  ok_ = buttons.ok;
  cancel_ = buttons.cancel;
  reset_ = buttons.reset;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(source);
  layout->addLayout(form);
  layout->addLayout(buttons.row);

  QWidget* order[] = {file_system_, &range_->AutoSettingsBox(), sectors_per_cluster_, &range_->StartBox(),
                      &range_->LastBox(), ok_, cancel_, reset_, buttons.help};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // The override in force, or the whole disk.
  int file_system = 0;
  for (int i = 0; i < 5; ++i)
    if (override_.active && kFileSystems[i] == override_.file_system) file_system = i;
  file_system_->setCurrentIndex(file_system);
  if (override_.active) {
    sectors_per_cluster_->setText(QString::number(override_.sectors_per_cluster));
    range_->ShowRange(override_.start, override_.last);
    range_->ShowChoice(override_.partition_choice);
  } else {
    sectors_per_cluster_->setText(QStringLiteral("0"));
    range_->ShowDefaults();
  }
  connect(range_, &SectorRangeFields::edited, this, &ManualOverrideDialog::FollowEdits);
  connect(file_system_, &QComboBox::activated, this, &ManualOverrideDialog::FollowEdits);
  connect(sectors_per_cluster_, &QLineEdit::textEdited, this, &ManualOverrideDialog::FollowEdits);
  connect(ok_, &QPushButton::clicked, this, &ManualOverrideDialog::Ok);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(reset_, &QPushButton::clicked, this, &ManualOverrideDialog::Reset);
  FollowEdits();
}

QComboBox& ManualOverrideDialog::AutoSettingsBox() { return range_->AutoSettingsBox(); }
QLineEdit& ManualOverrideDialog::StartField() { return range_->StartBox(); }
QLineEdit& ManualOverrideDialog::LastField() { return range_->LastBox(); }

void ManualOverrideDialog::FollowEdits() {
  // Reset is offered only when something differs from the whole disk.
  const bool defaults = file_system_->currentIndex() == 0 && sectors_per_cluster_->text().toULongLong() == 0 &&
                        range_->AtDefaults();
  // Text that is empty or not a number converts to 0, so an emptied cluster field counts as the
  // default too.
  reset_->setEnabled(!defaults);
}

// Puts the fields back to the whole disk with automatic values but stores nothing; that still
// takes OK.
void ManualOverrideDialog::Reset() {
  sectors_per_cluster_->setText(QStringLiteral("0"));
  range_->ShowDefaults();
  file_system_->setCurrentIndex(0);
  ok_->setDefault(true);
  // The focus moves to OK before Reset is disabled, because a disabled button cannot keep it.
  ok_->setFocus();
  reset_->setEnabled(false);
}

void ManualOverrideDialog::Ok() {
  // A box with no selection reports -1, which the clamp turns into 0, ALL, so the table is never
  // read out of bounds.
  const FileSystemKind file_system = kFileSystems[std::clamp(file_system_->currentIndex(), 0, 4)];
  const std::optional<ManualOverride> read = ReadManualOverride(
      sectors_per_cluster_->text().toStdString(), range_->StartBox().text().toStdString(),
      range_->LastBox().text().toStdString(), file_system, range_->Choice(), range_->DiskLast());
  if (!read) {
    front_end_.ShowMessage(
        Message{"Please select a valid start and end sector value.", "Invalid selection", Icon::Warning});
    // After a refused entry only the sector range returns to the whole disk. The file system and
    // cluster size stay as entered, and the dialog remains open for another try.
    range_->ShowRange(range_->DiskStart(), range_->DiskLast());
    FollowEdits();
    return;
  }
  // The one place where the caller's settings change, reached only with values that were read
  // successfully.
  override_ = *read;
  accept();
}

}  // namespace qm
