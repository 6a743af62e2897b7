#pragma once
// The date range and the size range that the filter and the recovery
// settings both edit: a box that ticks the criterion and the fields it
// enables. Unticking a range shows its defaults again (today; 0 to
// 100,000,000 KB).
#include <QDate>
#include <QGroupBox>
#include <array>
#include <cstdint>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qm {

// A day as the FILETIME of its first 100-ns tick, and back.
std::int64_t DayToFileTime(QDate day);
QDate FileTimeToDay(std::int64_t time);
// A FILETIME range covering whole days: from the first tick of `from` to the
// last tick of `to`.
struct DayRange {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

class DateRangeBoxes : public QGroupBox {
  Q_OBJECT

 public:
  explicit DateRangeBoxes(QWidget* parent = nullptr);

  // `field` is kFilterCreated, kFilterModified or kFilterAccessed.
  void Show(bool ticked, int field, QDate from, QDate to);
  bool Ticked() const;
  int Field() const;
  QDate From() const { return ShownDate(0); }
  QDate To() const { return ShownDate(1); }
  // The shown days; nothing when one of them does not exist (31 February)
  // or the end comes before the start.
  std::optional<DayRange> Range() const;

  QCheckBox& Box() { return *box_; }
  QComboBox& FieldBox() { return *field_; }
  // Day, month and year of the From (0) and To (1) dates.
  QComboBox& DayBox(int which) { return *dates_[static_cast<std::size_t>(which)].day; }
  QComboBox& MonthBox(int which) { return *dates_[static_cast<std::size_t>(which)].month; }
  QComboBox& YearBox(int which) { return *dates_[static_cast<std::size_t>(which)].year; }

 signals:
  // The user changed any of the boxes.
  void changed();

 private:
  struct Boxes {
    QComboBox* day = nullptr;
    QComboBox* month = nullptr;
    QComboBox* year = nullptr;
  };
  void ShowDate(int which, QDate date);
  QDate ShownDate(int which) const;
  void Enable(bool ticked);

  QCheckBox* box_ = nullptr;
  QComboBox* field_ = nullptr;
  std::array<Boxes, 2> dates_{};
};

class SizeRangeBoxes : public QGroupBox {
  Q_OBJECT

 public:
  // The largest size the fields take, in KB.
  static constexpr std::int64_t kMaxKb = 100'000'000;

  explicit SizeRangeBoxes(QWidget* parent = nullptr);

  void Show(bool ticked, std::int64_t min_kb, std::int64_t max_kb);
  bool Ticked() const;
  // The fields' numbers, separators ignored; nothing for an empty field or
  // one holding a letter.
  std::optional<std::int64_t> Min() const;
  std::optional<std::int64_t> Max() const;

  QCheckBox& Box() { return *box_; }
  QLineEdit& MinField() { return *min_; }
  QLineEdit& MaxField() { return *max_; }

 signals:
  void changed();

 private:
  void Enable(bool ticked);

  QCheckBox* box_ = nullptr;
  QLineEdit* min_ = nullptr;
  QLineEdit* max_ = nullptr;
};

}  // namespace qm
