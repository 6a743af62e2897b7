#pragma once
// "Quillmend Settings", the recovery settings: its upper half, File Selection, ticks the found files
// that meet criteria on their dates, size, condition and status, replacing
// the check marks; its lower half, Settings, edits the recovery bits of the
// option word. Apply checks the ranges, stores the options and accepts; the
// caller then applies the selection when SelectionWanted() says so.
#include <QDate>
#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>

#include "browser/selection_criteria.h"
#include "common/front_end.h"

class QCheckBox;
class QPushButton;

namespace qm {

class DateRangeBoxes;
class SizeRangeBoxes;

// The criteria as the dialog showed them last, kept for the program's run.
struct RememberedSelection {
  std::uint32_t flags = 0;  // kSelect* bits
  int date_field = kFilterModified;
  QDate from, to;  // invalid: today
  QString min_text = QStringLiteral("0");
  QString max_text = QStringLiteral("100,000,000");
};

class RecoverySettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // `options` is option word 0 and word 1: Apply sets the recovery bits of
  // word 0, Reset both words at once.
  RecoverySettingsDialog(RememberedSelection& remembered, std::uint32_t& option_word0, std::uint32_t& option_word1,
                         FrontEnd& front_end, QWidget* parent = nullptr);

  // After Apply: whether the check marks are to be replaced (a criterion was
  // changed, a condition was ticked at opening, or a range is ticked), and
  // the criteria to replace them by.
  bool SelectionWanted() const { return selection_wanted_; }
  const SelectionCriteria& Criteria() const { return criteria_; }

  // The window's parts, for the program's tests.
  DateRangeBoxes& Dates() { return *dates_; }
  SizeRangeBoxes& Sizes() { return *sizes_; }
  QCheckBox& ActiveBox() { return *active_; }
  QCheckBox& DeletedBox() { return *deleted_; }
  // Excellent, Moderate, Poor, All.
  QCheckBox& ConditionBox(int which) { return *conditions_[static_cast<std::size_t>(which)]; }
  // The recovery options in the order of kRecoveryOptionBits.
  QCheckBox& OptionBox(int which) { return *options_[static_cast<std::size_t>(which)]; }
  QPushButton& ApplyButton() { return *apply_; }
  QPushButton& CancelButton() { return *cancel_; }
  QPushButton& ResetButton() { return *reset_; }

  // The option bits the Settings boxes edit, in their order.
  static const std::array<std::uint32_t, 6> kRecoveryOptionBits;

 private:
  QWidget* BuildSelection();
  QWidget* BuildSettings();
  void ShowRemembered();
  void ShowOptions();
  void ConditionClicked(int which, bool ticked);
  std::uint32_t ShownFlags() const;
  void Reset();
  void Apply();

  RememberedSelection& remembered_;
  std::uint32_t& word0_;
  std::uint32_t& word1_;
  FrontEnd& front_end_;
  bool touched_ = false;
  bool selection_wanted_ = false;
  SelectionCriteria criteria_;

  DateRangeBoxes* dates_ = nullptr;
  SizeRangeBoxes* sizes_ = nullptr;
  QCheckBox* active_ = nullptr;
  QCheckBox* deleted_ = nullptr;
  std::array<QCheckBox*, 4> conditions_{};
  std::array<QCheckBox*, 6> options_{};
  QPushButton* apply_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* reset_ = nullptr;
};

}  // namespace qm
