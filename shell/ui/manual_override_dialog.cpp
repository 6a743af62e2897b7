#include "shell/ui/manual_override_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/front_end.h"
#include "common/ui/qt_text.h"

namespace qm {
namespace {

constexpr FileSystemKind kFileSystems[] = {FileSystemKind::None, FileSystemKind::Fat12, FileSystemKind::Fat16,
                                           FileSystemKind::Fat32, FileSystemKind::Ntfs};

// Sector numbers are unsigned 32-bit: at most ten digits, and the check on
// OK refuses what passes 4,294,967,295.
QLineEdit* NumberField(QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), field));
  return field;
}

}  // namespace

ManualOverrideDialog::ManualOverrideDialog(const QString& source_text, std::vector<PartitionEntry> partitions,
                                           ManualOverride& override, FrontEnd& front_end, QWidget* parent)
    : QDialog(parent), partitions_(std::move(partitions)), override_(override), front_end_(front_end) {
  setWindowTitle(tr("Manual Settings Override"));
  auto* source = new QLabel(tr("Drive selected for scanning: %1").arg(source_text), this);
  source->setWordWrap(true);
  file_system_ = new QComboBox(this);
  const QString names[] = {tr("ALL      (both FAT and NTFS)"), tr("FAT 12 (Floppy Drives)"),
                           tr("FAT 16 (Windows 95/98, USB devices)"), tr("FAT 32 (Windows 95/98, USB devices)"),
                           tr("NTFS   (Win NT/2000/2003/XP/Vista/7)")};
  for (int i = 0; i < 5; ++i) file_system_->addItem(names[i], i);
  auto_settings_ = new QComboBox(this);
  for (std::size_t i = 0; i < partitions_.size(); ++i)
    if (partitions_[i].container == 0)
      auto_settings_->addItem(FromUtf8(partitions_[i].Label()), static_cast<int>(i));
  sectors_per_cluster_ = NumberField(this);
  start_ = NumberField(this);
  last_ = NumberField(this);

  auto* form = new QFormLayout;
  form->addRow(tr("&File System"), file_system_);
  form->addRow(tr("&Auto Settings"), auto_settings_);
  form->addRow(tr("Sectors &Per Cluster"), sectors_per_cluster_);
  form->addRow(tr("&Start Sector"), start_);
  form->addRow(tr("&Last Sector"), last_);

  ok_ = new QPushButton(tr("OK"), this);
  cancel_ = new QPushButton(tr("Cancel"), this);
  reset_ = new QPushButton(tr("&Reset"), this);
  ok_->setToolTip(tr("OK"));
  cancel_->setToolTip(tr("Cancel"));
  reset_->setToolTip(tr("Reset Manual Settings"));
  ok_->setDefault(true);
  cancel_->setAutoDefault(false);
  reset_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addWidget(reset_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(source);
  layout->addLayout(form);
  layout->addLayout(buttons);

  // The override in force, or the whole disk.
  int file_system = 0;
  for (int i = 0; i < 5; ++i)
    if (override_.active && kFileSystems[i] == override_.file_system) file_system = i;
  file_system_->setCurrentIndex(file_system);
  if (override_.active) {
    sectors_per_cluster_->setText(QString::number(override_.sectors_per_cluster));
    ShowRange(override_.start, override_.last);
    const int shown = auto_settings_->findData(override_.partition_choice);
    auto_settings_->setCurrentIndex(shown >= 0 ? shown : 0);
  } else {
    sectors_per_cluster_->setText(QStringLiteral("0"));
    ShowRange(0, DiskLast());
    auto_settings_->setCurrentIndex(0);
  }
  connect(auto_settings_, &QComboBox::activated, this, &ManualOverrideDialog::ChoosePartition);
  connect(file_system_, &QComboBox::activated, this, &ManualOverrideDialog::FollowEdits);
  for (QLineEdit* field : {sectors_per_cluster_, start_, last_})
    connect(field, &QLineEdit::textEdited, this, &ManualOverrideDialog::FollowEdits);
  connect(ok_, &QPushButton::clicked, this, &ManualOverrideDialog::Ok);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(reset_, &QPushButton::clicked, this, &ManualOverrideDialog::Reset);
  FollowEdits();
}

std::uint64_t ManualOverrideDialog::DiskStart() const { return partitions_.empty() ? 0 : partitions_[0].start; }

std::uint64_t ManualOverrideDialog::DiskLast() const { return partitions_.empty() ? 0 : partitions_[0].end; }

void ManualOverrideDialog::ShowRange(std::uint64_t start, std::uint64_t last) {
  // The fields hold 32-bit numbers: larger values show their low half.
  start_->setText(QString::number(static_cast<std::uint32_t>(start)));
  last_->setText(QString::number(static_cast<std::uint32_t>(last)));
}

void ManualOverrideDialog::ChoosePartition(int index) {
  const int entry = auto_settings_->itemData(index).toInt();
  if (entry < 0 || static_cast<std::size_t>(entry) >= partitions_.size()) return;
  ShowRange(partitions_[static_cast<std::size_t>(entry)].start, partitions_[static_cast<std::size_t>(entry)].end);
  FollowEdits();
}

void ManualOverrideDialog::FollowEdits() {
  // Reset is offered only when something differs from the whole disk.
  const bool defaults = file_system_->currentIndex() == 0 && sectors_per_cluster_->text().toULongLong() == 0 &&
                        start_->text() == QStringLiteral("0") &&
                        last_->text() == QString::number(static_cast<std::uint32_t>(DiskLast()));
  reset_->setEnabled(!defaults);
}

void ManualOverrideDialog::Reset() {
  sectors_per_cluster_->setText(QStringLiteral("0"));
  ShowRange(DiskStart(), DiskLast());
  file_system_->setCurrentIndex(0);
  auto_settings_->setCurrentIndex(0);
  ok_->setDefault(true);
  ok_->setFocus();
  reset_->setEnabled(false);
}

void ManualOverrideDialog::Ok() {
  const FileSystemKind file_system = kFileSystems[std::clamp(file_system_->currentIndex(), 0, 4)];
  const std::optional<ManualOverride> read =
      ReadManualOverride(sectors_per_cluster_->text().toStdString(), start_->text().toStdString(),
                         last_->text().toStdString(), file_system, auto_settings_->currentData().toInt(), DiskLast());
  if (!read) {
    front_end_.ShowMessage(
        Message{"Please select a valid start and end sector value.", "Invalid selection", Icon::Warning});
    ShowRange(DiskStart(), DiskLast());
    FollowEdits();
    return;
  }
  override_ = *read;
  accept();
}

}  // namespace qm
