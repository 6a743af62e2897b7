/*
 * Keeps two sector number boxes and a list of ranges together. Each list item carries its index in
 * the choices, because choices not offered are left out and positions then differ. Picking an item
 * fills both boxes and emits edited, as typing does, while ranges set by the program stay silent.
 * Choice 0 supplies the defaults and the last sector that Read passes on as the limit.
 */
#include "common/ui/sector_range_fields.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "common/ui/qt_text.h"

namespace qm {

QLineEdit* NumberBox(QWidget* parent) {
  auto* box = new QLineEdit(parent);
  // Ten digits still admit 9999999999, and an empty box is accepted too, so the text needs its
  // check when read.
  box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), box));
  return box;
}

SectorRangeFields::SectorRangeFields(std::vector<SectorRangeChoice> choices, QWidget* parent)
    : QObject(parent), choices_(std::move(choices)) {
  start_ = NumberBox(parent);
  last_ = NumberBox(parent);
  auto_settings_ = new QComboBox(parent);
  // With choices 0 and 2 offered, row 1 carries 2.
  for (std::size_t i = 0; i < choices_.size(); ++i)
    if (choices_[i].offered) auto_settings_->addItem(FromUtf8(choices_[i].label), static_cast<int>(i));
  // QComboBox emits activated only for the user's choice, so ShowDefaults and ShowChoice do not
  // run Choose.
  connect(auto_settings_, &QComboBox::activated, this, &SectorRangeFields::Choose);
  for (QLineEdit* box : {start_, last_}) connect(box, &QLineEdit::textEdited, this, &SectorRangeFields::edited);
}

std::uint64_t SectorRangeFields::DiskStart() const { return choices_.empty() ? 0 : choices_[0].start; }

std::uint64_t SectorRangeFields::DiskLast() const { return choices_.empty() ? 0 : choices_[0].last; }

void SectorRangeFields::ShowRange(std::uint64_t start, std::uint64_t last) {
  start_->setText(QString::number(static_cast<std::uint32_t>(start)));
  last_->setText(QString::number(static_cast<std::uint32_t>(last)));
}

void SectorRangeFields::ShowDefaults() {
  ShowRange(DiskStart(), DiskLast());
  auto_settings_->setCurrentIndex(0);
}

// Compares text, not numbers: "063" is not the default "63".
bool SectorRangeFields::AtDefaults() const {
  return start_->text() == QString::number(static_cast<std::uint32_t>(DiskStart())) &&
         last_->text() == QString::number(static_cast<std::uint32_t>(DiskLast()));
}

int SectorRangeFields::Choice() const { return auto_settings_->currentData().toInt(); }

// Selects without touching the boxes; a choice that is not in the list falls back to the first
// item.
void SectorRangeFields::ShowChoice(int choice) {
  const int shown = auto_settings_->findData(choice);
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
  const int entry = auto_settings_->itemData(item).toInt();
  if (entry < 0 || static_cast<std::size_t>(entry) >= choices_.size()) return;
  const SectorRangeChoice& chosen = choices_[static_cast<std::size_t>(entry)];
  ShowRange(chosen.start, chosen.last);
  // setText does not emit textEdited, so the change is announced here, once for both boxes.
  emit edited();
}

}  // namespace qm
