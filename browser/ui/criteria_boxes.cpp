/*
 * Builds the two range editors and turns what they show into numbers: whole days into FILETIME
 * ticks, typed sizes into kilobytes. Show() fills the boxes from the owner's values, and Range(),
 * Min() and Max() read the widgets afresh on each call, so no second copy of the values has to be
 * kept in step. changed() is wired to signals Qt sends for user actions alone, so a call to Show()
 * does not set it off.
 */
#include "browser/ui/criteria_boxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <string>

#include "browser/record_criteria.h"

namespace qm {
namespace {

// FILETIME counts 100-ns ticks: 86,400 seconds times 10,000,000.
constexpr std::int64_t kTicksPerDay = 864'000'000'000;
constexpr int kFirstYear = 1970;

// Taking this from a date's Julian day gives the days since FILETIME's zero, 1 January 1601.
const qint64 kFileTimeEpochDay = QDate(1601, 1, 1).toJulianDay();

// "100,000,000".
QString WithSeparators(std::int64_t value) {
  const QString digits = QString::number(value < 0 ? -value : value);
  QString text = value < 0 ? QStringLiteral("-") : QString();
  // A comma goes in where the digits still to come are a multiple of three: in 1234567 that is
  // before the 2 (six left) and the 5 (three left), giving "1,234,567".
  for (qsizetype i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += QLatin1Char(',');
    text += digits[i];
  }
  return text;
}

// A size field's number, its separators ignored; none when the field is
// empty or holds a letter (any character from 'A' up). Whatever follows the
// leading number is ignored, as a typed "12 KB" means 12.
std::optional<std::int64_t> ReadSize(const QString& text) {
  std::string plain = text.toStdString();
  std::erase(plain, ',');
  if (plain.empty()) return std::nullopt;
  // The cast matters where char is signed: the UTF-8 bytes of an accented letter are 0x80 and up,
  // and would otherwise compare as negative and pass.
  if (std::any_of(plain.begin(), plain.end(), [](char c) { return static_cast<unsigned char>(c) >= 'A'; }))
    return std::nullopt;
  const long long value = std::strtoll(plain.c_str(), nullptr, 10);
  // A negative number becomes 0 and 200,000,000 becomes 100,000,000, so a value read from a field
  // is never -1, the mark for an unset size.
  return std::clamp<std::int64_t>(value, 0, SizeRangeBoxes::kMaxKb);
}

}  // namespace

// 2 January 1601 gives 864,000,000,000. The day must be valid; Range() checks that before it
// calls.
std::int64_t DayToFileTime(QDate day) { return (day.toJulianDay() - kFileTimeEpochDay) * kTicksPerDay; }

// The division drops the time of day, so the last tick of a day, as Range() stores it, leads back
// to that same day.
QDate FileTimeToDay(std::int64_t time) { return QDate::fromJulianDay(kFileTimeEpochDay + time / kTicksPerDay); }

DateRangeBoxes::DateRangeBoxes(QWidget* parent) : QGroupBox(parent) {
  auto* grid = new QGridLayout(this);
  box_ = new QCheckBox(tr("&Date Range"), this);
  field_ = new QComboBox(this);
  // The order is part of the code: Field() is the item's position plus one, and Show() takes one
  // off, so the items must follow kFilterCreated, kFilterModified and kFilterAccessed.
  field_->addItems({tr("Created"), tr("Modified"), tr("Accessed")});
  grid->addWidget(box_, 0, 0);
  grid->addWidget(field_, 0, 1, 1, 3);
  const QDate today = QDate::currentDate();
  const QString labels[] = {tr("From"), tr("To")};
  for (int which = 0; which < 2; ++which) {
    Boxes& boxes = dates_[static_cast<std::size_t>(which)];
    boxes.day = new QComboBox(this);
    boxes.month = new QComboBox(this);
    boxes.year = new QComboBox(this);
    for (int day = 1; day <= 31; ++day) boxes.day->addItem(QString::number(day));
    for (int month = 1; month <= 12; ++month)
      boxes.month->addItem(QLocale(QLocale::English).standaloneMonthName(month, QLocale::LongFormat));
    // Up to this year, whichever year the program runs in.
    for (int year = kFirstYear; year <= today.year(); ++year) boxes.year->addItem(QString::number(year));
    auto* label = new QLabel(labels[which], this);
    label->setBuddy(boxes.day);
    grid->addWidget(label, which + 1, 0);
    grid->addWidget(boxes.day, which + 1, 1);
    grid->addWidget(boxes.month, which + 1, 2);
    grid->addWidget(boxes.year, which + 1, 3);
    for (QComboBox* box : {boxes.day, boxes.month, boxes.year})
      connect(box, &QComboBox::activated, this, &DateRangeBoxes::changed);
  }
  connect(field_, &QComboBox::activated, this, &DateRangeBoxes::changed);
  connect(box_, &QCheckBox::clicked, this, [this](bool ticked) {
    Enable(ticked);
    if (!ticked) {
      ShowDate(0, QDate::currentDate());
      ShowDate(1, QDate::currentDate());
    }
    emit changed();
  });
  Show(false, kFilterModified, today, today);
}

void DateRangeBoxes::Show(bool ticked, int field, QDate from, QDate to) {
  box_->setChecked(ticked);
  // A value outside the three fields shows as Modified.
  field_->setCurrentIndex(field >= kFilterCreated && field <= kFilterAccessed ? field - 1 : kFilterModified - 1);
  ShowDate(0, from);
  ShowDate(1, to);
  Enable(ticked);
}

bool DateRangeBoxes::Ticked() const { return box_->isChecked(); }

int DateRangeBoxes::Field() const { return field_->currentIndex() + 1; }

std::optional<DayRange> DateRangeBoxes::Range() const {
  const QDate from = From();
  const QDate to = To();
  if (!from.isValid() || !to.isValid() || to < from) return std::nullopt;
  // The end is the start of the day after `to`, less one tick, so a range from a day to itself
  // covers that whole day.
  return DayRange{DayToFileTime(from), DayToFileTime(to) + kTicksPerDay - 1};
}

void DateRangeBoxes::ShowDate(int which, QDate date) {
  if (!date.isValid()) date = QDate::currentDate();
  Boxes& boxes = dates_[static_cast<std::size_t>(which)];
  boxes.day->setCurrentIndex(date.day() - 1);
  boxes.month->setCurrentIndex(date.month() - 1);
  // A year outside the list shows as its nearest end.
  boxes.year->setCurrentIndex(std::clamp(date.year() - kFirstYear, 0, boxes.year->count() - 1));
}

QDate DateRangeBoxes::ShownDate(int which) const {
  const Boxes& boxes = dates_[static_cast<std::size_t>(which)];
  // The three boxes are set independently, so they can name a day such as 31 February; QDate is
  // then invalid, and callers test for that.
  return QDate(kFirstYear + boxes.year->currentIndex(), boxes.month->currentIndex() + 1,
               boxes.day->currentIndex() + 1);
}

// The choice of field stays enabled whether or not the range is ticked.
void DateRangeBoxes::Enable(bool ticked) {
  for (Boxes& boxes : dates_)
    for (QComboBox* box : {boxes.day, boxes.month, boxes.year}) box->setEnabled(ticked);
}

SizeRangeBoxes::SizeRangeBoxes(QWidget* parent) : QGroupBox(parent) {
  auto* row = new QHBoxLayout(this);
  box_ = new QCheckBox(tr("&Size in KB"), this);
  min_ = new QLineEdit(this);
  max_ = new QLineEdit(this);
  for (QLineEdit* field : {min_, max_}) {
    field->setMaxLength(11);  // "100,000,000"
    // A number typed without separators is shown with them once it is left.
    connect(field, &QLineEdit::editingFinished, this, [field] {
      // Leaving the field also pulls the number into range, while text that ReadSize() turns down
      // stays as typed. setText() does not send textEdited, so changed() is not emitted for this.
      if (const auto value = ReadSize(field->text())) field->setText(WithSeparators(*value));
    });
    connect(field, &QLineEdit::textEdited, this, &SizeRangeBoxes::changed);
  }
  connect(box_, &QCheckBox::clicked, this, [this](bool ticked) {
    Enable(ticked);
    if (!ticked) {
      min_->setText(QStringLiteral("0"));
      max_->setText(WithSeparators(kMaxKb));
    }
    emit changed();
  });
  row->addWidget(box_);
  row->addWidget(min_);
  row->addWidget(new QLabel(tr("to"), this));
  row->addWidget(max_);
  Show(false, 0, kMaxKb);
}

void SizeRangeBoxes::Show(bool ticked, std::int64_t min_kb, std::int64_t max_kb) {
  box_->setChecked(ticked);
  min_->setText(WithSeparators(min_kb));
  max_->setText(WithSeparators(max_kb));
  Enable(ticked);
}

bool SizeRangeBoxes::Ticked() const { return box_->isChecked(); }

std::optional<std::int64_t> SizeRangeBoxes::Min() const { return ReadSize(min_->text()); }

std::optional<std::int64_t> SizeRangeBoxes::Max() const { return ReadSize(max_->text()); }

void SizeRangeBoxes::Enable(bool ticked) {
  min_->setEnabled(ticked);
  max_->setEnabled(ticked);
}

}  // namespace qm
