/*
 * Turns stored flags into check boxes and back again. The constructor builds the boxes and fills
 * them from the remembered selection and option word 0; while the dialog is open the boxes hold
 * the choices, and Apply reads them back. Apply checks both ranges before it stores anything, so a
 * refused range leaves the caller's data as it was and the dialog open. Clicks and changes collect
 * in touched_, from which Apply works out whether the caller should replace the check marks.
 */
#include "shell/ui/recovery_settings_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "browser/ui/criteria_boxes.h"
#include "common/ui/dialog_buttons.h"
#include "session/recovery_start.h"
#include "session/settings.h"

namespace qm {
namespace {

// Kept in step with conditions_ and with the names in BuildSelection. The fourth place has to stay
// All, because ConditionClicked tests for index 3.
constexpr std::uint32_t kConditionFlags[] = {kSelectExcellent, kSelectModerate, kSelectPoor, kSelectAllConditions};

}  // namespace

// Entry i belongs to box i of options_ and to text i in BuildSettings, so a new order has to be
// made in both places, or a label would switch another option's bit.
const std::array<std::uint32_t, 6> RecoverySettingsDialog::kRecoveryOptionBits = {
    kOptionDuplicateTags,      kOptionFolderStructure,   kOptionPreserveTimes,
    kOptionReplaceMissingChar, kOptionSkipUnrecoverable, kOptionFixExtensions};

// The remembered selection and both option words are held by reference, so they must outlive the
// dialog.
RecoverySettingsDialog::RecoverySettingsDialog(RememberedSelection& remembered, std::uint32_t& option_word0,
                                               std::uint32_t& option_word1, FrontEnd& front_end, QWidget* parent)
    : QDialog(parent), remembered_(remembered), word0_(option_word0), word1_(option_word1), front_end_(front_end) {
  setWindowTitle(tr("Quillmend Settings"));
  const ApplyButtons buttons = MakeApplyButtons(this, tr("&Apply"), tr("&Reset"));
  apply_ = buttons.apply;
  cancel_ = buttons.cancel;
  reset_ = buttons.reset;
  // Buttons in a QDialog are auto-default unless told otherwise. With that off, Enter in a field
  // cannot land on Reset, which overwrites the option words at once, or on Cancel.
  reset_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  connect(apply_, &QPushButton::clicked, this, &RecoverySettingsDialog::Apply);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(reset_, &QPushButton::clicked, this, &RecoverySettingsDialog::Reset);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildSelection());
  layout->addWidget(BuildSettings());
  layout->addLayout(buttons.row);
  // These two write to the boxes, so they have to follow the Build calls that create them.
  ShowRemembered();
  ShowOptions();
}

QWidget* RecoverySettingsDialog::BuildSelection() {
  auto* selection = new QGroupBox(tr("File Selection"));
  auto* column = new QVBoxLayout(selection);
  dates_ = new DateRangeBoxes(selection);
  sizes_ = new SizeRangeBoxes(selection);
  column->addWidget(dates_);
  column->addWidget(sizes_);

  auto* status = new QGroupBox(selection);
  auto* status_column = new QVBoxLayout(status);
  active_ = new QCheckBox(tr("A&ctive Files (Advanced/Complete Scans)"), status);
  deleted_ = new QCheckBox(tr("D&eleted Files"), status);
  status_column->addWidget(active_);
  status_column->addWidget(deleted_);
  column->addWidget(status);

  auto* condition = new QGroupBox(tr("File Condition"), selection);
  auto* condition_row = new QHBoxLayout(condition);
  const QString names[] = {tr("E&xcellent"), tr("&Moderate"), tr("&Poor"), tr("A&ll")};
  for (int which = 0; which < 4; ++which) {
    auto* box = new QCheckBox(names[which], condition);
    conditions_[static_cast<std::size_t>(which)] = box;
    // clicked comes only from the user, not from setChecked, so ConditionClicked can untick other
    // boxes without being called again for them.
    connect(box, &QCheckBox::clicked, this, [this, which](bool ticked) { ConditionClicked(which, ticked); });
    condition_row->addWidget(box);
  }
  column->addWidget(condition);

  // Any change of a criterion means the check marks are to be replaced.
  const auto touch = [this] { touched_ = true; };
  connect(dates_, &DateRangeBoxes::changed, this, touch);
  connect(sizes_, &SizeRangeBoxes::changed, this, touch);
  connect(active_, &QCheckBox::clicked, this, touch);
  connect(deleted_, &QCheckBox::clicked, this, touch);
  return selection;
}

QWidget* RecoverySettingsDialog::BuildSettings() {
  auto* settings = new QGroupBox(tr("Settings"));
  auto* column = new QVBoxLayout(settings);
  // Each box has a key of its own (Alt and the underlined letter).
  const QString texts[] = {tr("Recover d&uplicate files and postfix with [QMR-1], [QMR-2] etc"),
                           tr("Create &folder structure (Recover files and folders)"),
                           tr("Preser&ve file date/time if known"),
                           tr("Replace missi&ng filename characters with _"),
                           tr("S&kip files that cannot be recovered"),
                           tr("Replace incorrect file t&ype extensions")};
  for (std::size_t i = 0; i < options_.size(); ++i) {
    options_[i] = new QCheckBox(texts[i], settings);
    column->addWidget(options_[i]);
  }
  return settings;
}

void RecoverySettingsDialog::ShowRemembered() {
  const std::uint32_t flags = remembered_.flags;
  const QDate today = QDate::currentDate();
  dates_->Show((flags & kSelectDateRange) != 0, remembered_.date_field,
               remembered_.from.isValid() ? remembered_.from : today, remembered_.to.isValid() ? remembered_.to : today);
  // The texts go in after Show, so that the fields end up with what was typed last time and not
  // with the full range passed here.
  sizes_->Show((flags & kSelectSize) != 0, 0, SizeRangeBoxes::kMaxKb);
  sizes_->MinField().setText(remembered_.min_text);
  sizes_->MaxField().setText(remembered_.max_text);
  active_->setChecked((flags & kSelectActive) != 0);
  deleted_->setChecked((flags & kSelectDeleted) != 0);
  for (std::size_t i = 0; i < conditions_.size(); ++i) {
    conditions_[i]->setChecked((flags & kConditionFlags[i]) != 0);
    // A condition ticked at opening replaces the marks even when nothing changes.
    if (conditions_[i]->isChecked()) touched_ = true;
  }
}

void RecoverySettingsDialog::ShowOptions() {
  for (std::size_t i = 0; i < options_.size(); ++i) options_[i]->setChecked((word0_ & kRecoveryOptionBits[i]) != 0);
}

// With Excellent and Poor ticked, a click on All leaves All alone; a click on Moderate after that
// leaves only Moderate. Unticking a box changes no other, so it is possible to have none ticked.
void RecoverySettingsDialog::ConditionClicked(int which, bool ticked) {
  touched_ = true;
  if (!ticked) return;
  // All stands alone: ticking it unticks the three, ticking one of them unticks All.
  if (which == 3) {
    for (int i = 0; i < 3; ++i) conditions_[static_cast<std::size_t>(i)]->setChecked(false);
  } else {
    conditions_[3]->setChecked(false);
  }
}

std::uint32_t RecoverySettingsDialog::ShownFlags() const {
  std::uint32_t flags = 0;
  if (dates_->Ticked()) flags |= kSelectDateRange;
  if (sizes_->Ticked()) flags |= kSelectSize;
  if (active_->isChecked()) flags |= kSelectActive;
  if (deleted_->isChecked()) flags |= kSelectDeleted;
  for (std::size_t i = 0; i < conditions_.size(); ++i)
    if (conditions_[i]->isChecked()) flags |= kConditionFlags[i];
  return flags;
}

// Writes through the references, so both option words stay reset even when the dialog is then
// cancelled. The remembered selection is different: it keeps its old values until Apply. The
// choice of date field is kept, and touched_ is set so that applying the emptied criteria still
// counts as a change.
void RecoverySettingsDialog::Reset() {
  word0_ = kResetOptionWord0;
  word1_ = kResetOptionWord1;
  const QDate today = QDate::currentDate();
  dates_->Show(false, dates_->Field(), today, today);
  sizes_->Show(false, 0, SizeRangeBoxes::kMaxKb);
  for (QCheckBox* box : {active_, deleted_}) box->setChecked(false);
  for (QCheckBox* box : conditions_) box->setChecked(false);
  ShowOptions();
  touched_ = true;
}

void RecoverySettingsDialog::Apply() {
  SelectionCriteria criteria;
  criteria.flags = ShownFlags();
  criteria.date_field = dates_->Field();
  if (sizes_->Ticked()) {
    const auto min = sizes_->Min();
    const auto max = sizes_->Max();
    // Only two given bounds can contradict each other: 500 to 200 is refused, 200 to 200 passes,
    // and a missing bound is not compared.
    if (min && max && *max < *min) {
      front_end_.ShowMessage(
          Message{"Please enter a valid size range.", "Maximum size less than minimum size", Icon::Warning});
      return;
    }
    // A bound without a number is passed on as -1, which keeps it apart from a real bound of 0.
    criteria.min_size_kb = min.value_or(-1);
    criteria.max_size_kb = max.value_or(-1);
  }
  if (dates_->Ticked()) {
    // A day that does not exist (31 February) is no range either.
    const std::optional<DayRange> range = dates_->Range();
    if (!range) {
      front_end_.ShowMessage(
          Message{"Please enter a valid date range.", "End date is before start date", Icon::Warning});
      return;
    }
    criteria.from_date = range->from;
    criteria.to_date = range->to;
  }
  // From here on nothing can refuse the input. Dates and size texts are remembered even when their
  // range is not ticked, so they are there when the dialog opens again.
  remembered_.flags = criteria.flags;
  remembered_.date_field = criteria.date_field;
  remembered_.from = dates_->From();
  remembered_.to = dates_->To();
  remembered_.min_text = sizes_->MinField().text();
  remembered_.max_text = sizes_->MaxField().text();
  criteria_ = criteria;
  selection_wanted_ = touched_ || dates_->Ticked() || sizes_->Ticked();
  // Sets or clears just the six bits listed in kRecoveryOptionBits; the other bits of word 0
  // belong to other settings and pass through unchanged.
  for (std::size_t i = 0; i < options_.size(); ++i) {
    if (options_[i]->isChecked())
      word0_ |= kRecoveryOptionBits[i];
    else
      word0_ &= ~kRecoveryOptionBits[i];
  }
  accept();
}

}  // namespace qm
