/*
 * Keeps two sector number boxes and a partition list in step, and reads the boxes back as a
 * checked range. Picking a partition copies its bounds into the boxes; typing leaves the list as
 * it is. Both emit `edited`, while changes made by the program do not. Entry 0 of the partitions
 * supplies the whole disk's bounds, used for the defaults and as the upper limit when reading.
 */
#include "disk/ui/sector_range_fields.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "common/ui/qt_text.h"
#include "common/ui/user_guide_window.h"

namespace qm {

QLineEdit* NumberBox(QWidget* parent) {
  auto* box = new QLineEdit(parent);
  // Ten digits are enough for 4,294,967,295 but also admit 9,999,999,999, and an empty box passes
  // too, so Read still has to check the value.
  box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), box));
  return box;
}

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
  // In a dialog, an auto-default button takes over the Enter key when focused; turning this off
  // for Cancel and Reset leaves Enter with OK.
  buttons.cancel->setAutoDefault(false);
  buttons.reset->setAutoDefault(false);
  buttons.help = MakeHelpButton(help_page, help_icon);
  // The row has no parent yet; the caller must add it to a layout or widget, which then owns it.
  buttons.row = new QHBoxLayout;
  buttons.row->addWidget(buttons.help);
  buttons.row->addStretch();
  for (QPushButton* button : {buttons.ok, buttons.cancel, buttons.reset}) buttons.row->addWidget(button);
  return buttons;
}

SectorRangeFields::SectorRangeFields(std::vector<PartitionEntry> partitions, QWidget* parent)
    : QObject(parent), partitions_(std::move(partitions)) {
  start_ = NumberBox(parent);
  last_ = NumberBox(parent);
  auto_settings_ = new QComboBox(parent);
  // Entries inside a container are left out, so list positions and partition indexes can differ.
  // Each item therefore carries its index: if entry 2 is skipped, the item at position 2 holds 3.
  for (std::size_t i = 0; i < partitions_.size(); ++i)
    if (partitions_[i].container == 0)
      auto_settings_->addItem(FromUtf8(partitions_[i].Label()), static_cast<int>(i));
  // `activated` and `textEdited` fire only on user actions, so ShowRange and setCurrentIndex can
  // be called without setting off Choose or `edited`.
  connect(auto_settings_, &QComboBox::activated, this, &SectorRangeFields::Choose);
  for (QLineEdit* box : {start_, last_}) connect(box, &QLineEdit::textEdited, this, &SectorRangeFields::edited);
}

std::uint64_t SectorRangeFields::DiskStart() const { return partitions_.empty() ? 0 : partitions_[0].start; }

// With no partitions this is 0, and Read then accepts nothing, since the start must be below the
// last sector.
std::uint64_t SectorRangeFields::DiskLast() const { return partitions_.empty() ? 0 : partitions_[0].end; }

void SectorRangeFields::ShowRange(std::uint64_t start, std::uint64_t last) {
  start_->setText(QString::number(static_cast<std::uint32_t>(start)));
  last_->setText(QString::number(static_cast<std::uint32_t>(last)));
}

void SectorRangeFields::ShowDefaults() {
  ShowRange(DiskStart(), DiskLast());
  auto_settings_->setCurrentIndex(0);
}

// Compares text made by the same conversion as ShowRange, so a default typed with a leading zero
// does not match.
bool SectorRangeFields::AtDefaults() const {
  return start_->text() == QString::number(static_cast<std::uint32_t>(DiskStart())) &&
         last_->text() == QString::number(static_cast<std::uint32_t>(DiskLast()));
}

int SectorRangeFields::Choice() const { return auto_settings_->currentData().toInt(); }

void SectorRangeFields::ShowChoice(int partition_index) {
  const int shown = auto_settings_->findData(partition_index);
  // findData returns -1 for an index that is not listed, and the first item is shown instead. The
  // number boxes keep their contents.
  auto_settings_->setCurrentIndex(shown >= 0 ? shown : 0);
}

void SectorRangeFields::SetEnabled(bool enabled) {
  for (QWidget* part : {static_cast<QWidget*>(start_), static_cast<QWidget*>(last_),
                        static_cast<QWidget*>(auto_settings_)})
    part->setEnabled(enabled);
}

std::optional<TypedSectorRange> SectorRangeFields::Read() const {
  return ReadTypedSectorRange(start_->text().toStdString(), last_->text().toStdString(), DiskLast());
}

void SectorRangeFields::Choose(int item) {
  // `item` is a position in the list; the partition index comes from its data.
  const int entry = auto_settings_->itemData(item).toInt();
  if (entry < 0 || static_cast<std::size_t>(entry) >= partitions_.size()) return;
  const PartitionEntry& chosen = partitions_[static_cast<std::size_t>(entry)];
  ShowRange(chosen.start, chosen.end);
  // Setting the boxes from code does not fire `textEdited`, so the change is announced here.
  emit edited();
}

}  // namespace qm
