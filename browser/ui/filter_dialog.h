#pragma once
// "Quillmend Filter Settings": the window that edits the results browser's
// filter. The File Types tab moves extensions between an unselected and a
// selected list (one at a time by clicking them, or a whole group with the
// Docs, Images, Video and Audio buttons); the General tab holds the date
// range, the size range, the status, the condition and the name.
//
// Apply checks the entries, stores them in the settings and accepts; the
// caller then applies the filter (ApplyFilter). Cancel leaves the settings as
// they were at opening, except the condition, which the check boxes change
// at once. Messages about wrong entries go through the front end.
#include <QDate>
#include <QDialog>
#include <QHash>
#include <QIcon>
#include <array>

#include "browser/filter.h"
#include "browser/ui/criteria_boxes.h"
#include "common/front_end.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace qm {

class TypeAssociations;

class FilterDialog : public QDialog {
  Q_OBJECT

 public:
  // `icons` gives the extensions' icons; without it they come from the MIME
  // database alone.
  FilterDialog(FilterSettings& settings, FrontEnd& front_end, TypeAssociations* icons,
               QWidget* parent = nullptr);

  // The largest size the size fields take, in KB.
  static constexpr std::int64_t kMaxSizeKb = SizeRangeBoxes::kMaxKb;

  // The windows' parts, for the program's tests.
  QTabWidget& Tabs() { return *tabs_; }
  QListWidget& UnselectedList() { return *unselected_; }
  QListWidget& SelectedList() { return *selected_; }
  QPushButton& GroupButton(FilterGroup group);
  QPushButton& ClearAllButton() { return *clear_all_; }
  QCheckBox& DateRangeBox() { return dates_->Box(); }
  QComboBox& DateFieldBox() { return dates_->FieldBox(); }
  // Day, month and year of the From (0) and To (1) dates.
  QComboBox& DayBox(int which) { return dates_->DayBox(which); }
  QComboBox& MonthBox(int which) { return dates_->MonthBox(which); }
  QComboBox& YearBox(int which) { return dates_->YearBox(which); }
  QCheckBox& SizeBox() { return sizes_->Box(); }
  QLineEdit& MinSizeField() { return sizes_->MinField(); }
  QLineEdit& MaxSizeField() { return sizes_->MaxField(); }
  QCheckBox& ActiveBox() { return *active_; }
  QCheckBox& DeletedBox() { return *deleted_; }
  // Excellent, Moderate, Poor, All.
  QCheckBox& ConditionBox(int which) { return *conditions_[which]; }
  QCheckBox& NameBox() { return *name_box_; }
  QLineEdit& NameField() { return *name_field_; }
  QPushButton& ApplyButton() { return *apply_; }
  QPushButton& CancelButton() { return *cancel_; }
  QPushButton& ResetButton() { return *reset_; }

  void reject() override;

 private:
  QWidget* BuildTypesTab();
  QWidget* BuildGeneralTab();
  void FillTypeLists();
  void AddEntry(QListWidget& list, const QString& extension, bool keep_sorted);
  void MoveEntry(QListWidget& from, const QString& extension);
  void MoveLater(QListWidget& from, const QString& extension);
  QIcon IconFor(const QString& extension, const QString& mime_icon);
  void ToggleGroup(FilterGroup group);
  void ClearAll();
  void NameTicked(bool ticked);
  void ConditionClicked(int which, bool ticked);
  void ShowConditions();
  void Reset();
  void Apply();
  bool Refuse(const char* text, const char* caption);

  FilterSettings& settings_;
  FrontEnd& front_end_;
  TypeAssociations* icons_;
  // What Cancel restores.
  std::uint32_t opening_toggles_;
  std::int64_t opening_from_, opening_to_, opening_min_, opening_max_;

  QHash<QString, QString> mime_icons_;  // extension -> the MIME type's icon name
  QHash<QString, QIcon> icon_cache_;    // icon name -> icon
  QIcon generic_icon_;

  QTabWidget* tabs_ = nullptr;
  QListWidget* unselected_ = nullptr;
  QListWidget* selected_ = nullptr;
  std::array<QPushButton*, 4> groups_{};  // Docs, Images, Video, Audio
  QPushButton* clear_all_ = nullptr;
  DateRangeBoxes* dates_ = nullptr;
  SizeRangeBoxes* sizes_ = nullptr;
  QCheckBox* active_ = nullptr;
  QCheckBox* deleted_ = nullptr;
  std::array<QCheckBox*, 4> conditions_{};
  QCheckBox* name_box_ = nullptr;
  QLineEdit* name_field_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* reset_ = nullptr;

  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qm
