/*
 * Lets the user edit the caller's FilterSettings in two tabs, one that moves file extensions
 * between an unselected and a selected list, and one with dates, sizes, status, condition and
 * name. Clicks, key presses and group buttons all end in MoveEntry, which takes an entry out of
 * one list and has AddEntry put it in its sorted place in the other. The group toggles and the
 * condition mask are written to the settings as the user clicks, while the other fields are read
 * from the widgets by Apply. Apply closes the dialog only when its checks pass; reject puts back
 * the values copied when the dialog was built.
 */
#include "browser/ui/filter_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string>

#include "browser/type_associations.h"
#include "common/text.h"
#include "common/ui/dialog_buttons.h"
#include "common/ui/qt_text.h"

namespace qm {
namespace {

// The name field's setMaxLength takes an int, hence the cast.
constexpr int kMaxNameChars = static_cast<int>(kMaxTextChars);

// Types the MIME database may not know that mail and backup users look for.
constexpr const char* kExtraExtensions[] = {".bkl", ".bks", ".bmf", ".mbx", ".dbx",
                                            ".nsf", ".pst", ".oft", ".pab"};

// kGroups, kGroupNames and the dialog's groups_ run in parallel: one index gives the filter bit,
// the caption and the button, so a change to one order must be made in all.
constexpr FilterGroup kGroups[] = {kFilterDocs, kFilterImages, kFilterVideo, kFilterAudio};
constexpr const char* kGroupNames[] = {"Docs", "Images", "Video", "Audio"};

// The order of both extension lists. It is strict (equal texts give false), which std::sort
// requires and the binary search in AddEntry relies on.
bool TextBefore(const QString& a, const QString& b) {
  return CompareText(a.toStdString(), b.toStdString()) < 0;
}

}  // namespace

// The settings and front end are held by reference and must outlive the dialog; icons may be null.
// The opening_ values are copied in the initializer list, before anything below can change the
// settings, so that reject can restore them.
FilterDialog::FilterDialog(FilterSettings& settings, FrontEnd& front_end, TypeAssociations* icons,
                           QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      front_end_(front_end),
      icons_(icons),
      opening_toggles_(settings.group_toggles),
      opening_from_(settings.from_date),
      opening_to_(settings.to_date),
      opening_min_(settings.min_size_kb),
      opening_max_(settings.max_size_kb) {
  setWindowTitle(QStringLiteral("Quillmend Filter Settings"));
  // An empty mask would show no condition box ticked, so it is turned into All before the General
  // tab reads it.
  if (settings_.condition_mask == 0) settings_.condition_mask = kFilterAllConditions;
  // Must be set before FillTypeLists, because IconFor falls back on it.
  generic_icon_ = QIcon::fromTheme(QStringLiteral("text-x-generic"),
                                   style()->standardIcon(QStyle::SP_FileIcon));

  tabs_ = new QTabWidget(this);
  tabs_->addTab(BuildTypesTab(), QStringLiteral("File Types"));
  tabs_->addTab(BuildGeneralTab(), QStringLiteral("General"));

  const ApplyButtons buttons = MakeApplyButtons(this, QStringLiteral("Apply"), QStringLiteral("Reset"));
  apply_ = buttons.apply;
  cancel_ = buttons.cancel;
  reset_ = buttons.reset;
  connect(apply_, &QPushButton::clicked, this, &FilterDialog::Apply);
  connect(cancel_, &QPushButton::clicked, this, &FilterDialog::reject);
  connect(reset_, &QPushButton::clicked, this, &FilterDialog::Reset);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(buttons.row);
  // Runs last because it fills the two list widgets that BuildTypesTab creates.
  FillTypeLists();
}

QPushButton& FilterDialog::GroupButton(FilterGroup group) {
  // The group's position in kGroups is also its button's position in groups_, so the group must be
  // one of those listed there.
  const auto at = std::find(std::begin(kGroups), std::end(kGroups), group) - std::begin(kGroups);
  return *groups_[static_cast<std::size_t>(at)];
}

QWidget* FilterDialog::BuildTypesTab() {
  auto* page = new QWidget;
  unselected_ = new QListWidget(page);
  selected_ = new QListWidget(page);
  for (QListWidget* list : {unselected_, selected_}) {
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sends the lists' key presses through eventFilter before the lists handle them.
    list->installEventFilter(this);
    // Moved later: the view is still inside its mouse handling when it reports the click.
    connect(list, &QListWidget::itemClicked, this,
            [this, list](QListWidgetItem* item) { MoveLater(*list, item->text()); });
    connect(list, &QListWidget::itemActivated, this,
            [this, list](QListWidgetItem* item) { MoveLater(*list, item->text()); });
  }
  auto* unselected_label = new QLabel(QStringLiteral("Unselected File Types"), page);
  auto* selected_label = new QLabel(QStringLiteral("Selected File Types"), page);
  unselected_label->setBuddy(unselected_);
  selected_label->setBuddy(selected_);

  auto* group_buttons = new QVBoxLayout;
  group_buttons->addStretch();
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    groups_[i] = new QPushButton(QString::fromLatin1(kGroupNames[i]), page);
    // Push buttons in a QDialog are auto-default unless told otherwise; with this off, Enter does
    // not press a group button that has the focus.
    groups_[i]->setAutoDefault(false);
    const FilterGroup group = kGroups[i];
    connect(groups_[i], &QPushButton::clicked, this, [this, group] { ToggleGroup(group); });
    group_buttons->addWidget(groups_[i]);
  }
  clear_all_ = new QPushButton(QStringLiteral("Clear All"), page);
  clear_all_->setAutoDefault(false);
  connect(clear_all_, &QPushButton::clicked, this, &FilterDialog::ClearAll);
  group_buttons->addWidget(clear_all_);
  group_buttons->addStretch();

  auto* grid = new QGridLayout(page);
  grid->addWidget(unselected_label, 0, 0);
  grid->addWidget(selected_label, 0, 2);
  grid->addWidget(unselected_, 1, 0);
  grid->addLayout(group_buttons, 1, 1);
  grid->addWidget(selected_, 1, 2);
  return page;
}

QWidget* FilterDialog::BuildGeneralTab() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  dates_ = new DateRangeBoxes(page);
  // -1 stands for no date, and the range counts as set only when both ends are. With just a start
  // date the box is passed as unticked and that day is used for both ends; with neither, today is.
  const bool has_dates = settings_.from_date != -1 && settings_.to_date != -1;
  const QDate today = QDate::currentDate();
  const QDate from = settings_.from_date != -1 ? FileTimeToDay(settings_.from_date) : today;
  dates_->Show(has_dates, settings_.date_field, from,
               settings_.to_date != -1 ? FileTimeToDay(settings_.to_date) : from);
  layout->addWidget(dates_);

  sizes_ = new SizeRangeBoxes(page);
  const bool has_sizes = settings_.min_size_kb != -1 && settings_.max_size_kb != -1;
  // One stored limit alone is not used: unless both are set, the fields get the full range from 0
  // to kMaxSizeKb.
  sizes_->Show(has_sizes, has_sizes ? settings_.min_size_kb : 0, has_sizes ? settings_.max_size_kb : kMaxSizeKb);
  layout->addWidget(sizes_);

  // Status.
  auto* status = new QGroupBox(page);
  auto* status_column = new QVBoxLayout(status);
  active_ = new QCheckBox(QStringLiteral("Active Files (Advanced/Complete Scans)"), status);
  deleted_ = new QCheckBox(QStringLiteral("Deleted Files"), status);
  // Each box is ticked unless the status is the other one only, so kFilterBothStatuses ticks both.
  active_->setChecked(settings_.status != kFilterDeletedOnly);
  deleted_->setChecked(settings_.status != kFilterActiveOnly);
  status_column->addWidget(active_);
  status_column->addWidget(deleted_);
  layout->addWidget(status);

  // Condition: the mask follows the boxes at once.
  auto* condition = new QGroupBox(QStringLiteral("File Condition"), page);
  auto* condition_row = new QHBoxLayout(condition);
  const char* condition_names[] = {"Excellent", "Moderate", "Poor", "All"};
  for (int which = 0; which < 4; ++which) {
    QCheckBox* box = new QCheckBox(QString::fromLatin1(condition_names[which]), condition);
    conditions_[static_cast<std::size_t>(which)] = box;
    // Uses clicked, not toggled: setChecked in ShowConditions does not emit clicked, so redrawing
    // the boxes cannot call ConditionClicked again.
    connect(box, &QCheckBox::clicked, this, [this, which](bool ticked) { ConditionClicked(which, ticked); });
    condition_row->addWidget(box);
  }
  // Sets all four boxes, so it has to wait until the loop has created them.
  ShowConditions();
  layout->addWidget(condition);

  // Name.
  auto* name = new QGroupBox(page);
  auto* name_row = new QHBoxLayout(name);
  name_box_ = new QCheckBox(QStringLiteral("All or part of the file name"), name);
  name_field_ = new QLineEdit(name);
  name_field_->setMaxLength(kMaxNameChars);
  name_field_->setText(FromUtf8(settings_.name_text));
  name_box_->setChecked(!settings_.name_text.empty());
  name_field_->setEnabled(name_box_->isChecked());
  // Connected after the initial setChecked, so that opening the dialog with a stored name does not
  // run NameTicked and ask for the focus.
  connect(name_box_, &QCheckBox::toggled, this, &FilterDialog::NameTicked);
  name_row->addWidget(name_box_);
  name_row->addWidget(name_field_);
  layout->addWidget(name);
  layout->addStretch();
  return page;
}

// The icon name from the associations wins over the MIME database's; with neither, the generic
// icon is used. The cache is keyed by icon name, not by extension, so types that share an icon
// load it from the theme once.
QIcon FilterDialog::IconFor(const QString& extension, const QString& mime_icon) {
  QString name = mime_icon;
  if (icons_ != nullptr) {
    if (const auto association = icons_->Lookup(extension.toStdString());
        association && !association->icon_name.empty())
      name = QString::fromStdString(association->icon_name);
  }
  if (name.isEmpty()) return generic_icon_;
  const auto cached = icon_cache_.constFind(name);
  if (cached != icon_cache_.constEnd()) return *cached;
  const QIcon icon = QIcon::fromTheme(name, generic_icon_);
  icon_cache_.insert(name, icon);
  return icon;
}

// Builds mime_icons_, which maps each lower-case extension with its dot to an icon name, and then
// fills both lists from it and from the settings.
void FilterDialog::FillTypeLists() {
  const QMimeDatabase database;
  for (const QMimeType& type : database.allMimeTypes()) {
    for (const QString& suffix : type.suffixes()) {
      const QString extension = QLatin1Char('.') + suffix.toLower();
      // Several MIME types can claim one suffix; the first one met keeps it, so each extension is
      // listed once.
      if (!mime_icons_.contains(extension)) mime_icons_.insert(extension, type.iconName());
    }
  }
  for (const char* extra : kExtraExtensions) {
    // An empty icon name makes IconFor use the generic icon unless the associations know the type.
    if (!mime_icons_.contains(QLatin1String(extra))) mime_icons_.insert(QLatin1String(extra), QString());
  }
  QStringList chosen;
  for (const std::string& extension : settings_.extensions) chosen << FromUtf8(extension);
  QStringList all = mime_icons_.keys();
  std::sort(all.begin(), all.end(), TextBefore);
  std::sort(chosen.begin(), chosen.end(), TextBefore);
  for (const QString& extension : all) {
    // Compared with CompareText, as in the sort, rather than by exact QString equality, so that an
    // extension counts as chosen by the same rule that orders the lists.
    const bool is_chosen = std::any_of(chosen.begin(), chosen.end(), [&](const QString& c) {
      return CompareText(c.toStdString(), extension.toStdString()) == 0;
    });
    // Both sources are already sorted, so entries are appended without the search for a place.
    if (!is_chosen) AddEntry(*unselected_, extension, false);
  }
  // The list's own entries as they were written, including any the database does not know.
  for (const QString& extension : chosen) AddEntry(*selected_, extension, false);
}

// With keep_sorted the list must already be in TextBefore order, since the place is found by
// binary search. The list takes ownership of the new item.
void FilterDialog::AddEntry(QListWidget& list, const QString& extension, bool keep_sorted) {
  // The keys of mime_icons_ are lower case, but a stored extension may not be. An unknown one
  // gives an empty icon name.
  auto* item = new QListWidgetItem(IconFor(extension, mime_icons_.value(extension.toLower())), extension);
  if (!keep_sorted) {
    list.addItem(item);
    return;
  }
  // The first entry that sorts after the new one.
  int low = 0;
  int high = list.count();
  // Adding ".gif" to ".bmp", ".doc", ".txt": middle 1 is ".doc", which does not sort after it, so
  // low becomes 2; middle 2 is ".txt", which does, so high becomes 2 and the entry goes in at row
  // 2. An entry equal to the new one stays ahead of it.
  while (low < high) {
    const int middle = (low + high) / 2;
    if (TextBefore(extension, list.item(middle)->text())) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  list.insertItem(low, item);
}

void FilterDialog::MoveLater(QListWidget& from, const QString& extension) {
  // Copies the text rather than keeping the item, which may be deleted before the timer fires.
  // With this as the context object, the call is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, this, [this, list = &from, extension] { MoveEntry(*list, extension); });
}

void FilterDialog::MoveEntry(QListWidget& from, const QString& extension) {
  const QList<QListWidgetItem*> found = from.findItems(extension, Qt::MatchExactly);
  if (found.isEmpty()) return;  // moved already (a click is also an activation on some desktops)
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete from.takeItem(from.row(found.front()));
  QListWidget& to = &from == unselected_ ? *selected_ : *unselected_;
  AddEntry(to, extension, true);
  // Looks the entry up again because AddEntry does not return its row, then makes it current and
  // visible in its new list.
  const QList<QListWidgetItem*> moved = to.findItems(extension, Qt::MatchExactly);
  if (!moved.isEmpty()) {
    to.setCurrentItem(moved.front());
    to.scrollToItem(moved.front());
  }
}

// The stored toggle bit, not the contents of the lists, decides the direction: a set bit moves the
// group's extensions back to the unselected list, a clear one selects them. The bit flips even
// when nothing was found to move.
void FilterDialog::ToggleGroup(FilterGroup group) {
  const bool on = (settings_.group_toggles & group) != 0;
  QListWidget& from = on ? *selected_ : *unselected_;
  const auto words = FilterGroupExtensions(group);
  // The matches are gathered first, because MoveEntry removes rows and would shift the ones still
  // to be visited.
  QStringList moving;
  for (int row = 0; row < from.count(); ++row) {
    const std::string text = from.item(row)->text().toStdString();
    if (std::any_of(words.begin(), words.end(), [&](std::string_view word) { return CompareText(text, word) == 0; }))
      moving << from.item(row)->text();
  }
  for (const QString& extension : moving) MoveEntry(from, extension);
  settings_.group_toggles = on ? settings_.group_toggles & ~group : settings_.group_toggles | group;
}

void FilterDialog::ClearAll() {
  settings_.group_toggles = 0;
  // Removing row 0 brings the next entry to row 0, so the loop ends when the list is empty.
  while (selected_->count() > 0) {
    QListWidgetItem* item = selected_->takeItem(0);
    // The text must be copied before the item is deleted.
    const QString extension = item->text();
    delete item;
    AddEntry(*unselected_, extension, true);
  }
}

// Runs on toggled, so it also disables the field when Reset unticks the box from code.
void FilterDialog::NameTicked(bool ticked) {
  name_field_->setEnabled(ticked);
  if (ticked) name_field_->setFocus();
}

// Keeps the mask either at All alone or at one or more single conditions, never empty. Starting
// from All, ticking Poor leaves just Poor, and unticking Poor then brings All back.
void FilterDialog::ConditionClicked(int which, bool ticked) {
  constexpr std::uint32_t kBits[] = {kFilterExcellent, kFilterModerate, kFilterPoor};
  constexpr std::uint32_t kConditionBits = kFilterExcellent | kFilterModerate | kFilterPoor;
  std::uint32_t& mask = settings_.condition_mask;
  if (which == 3) {
    // All stands alone; unticking it leaves nothing to show, so it stays.
    mask = kFilterAllConditions;
  } else if (ticked) {
    mask = (mask | kBits[which]) & ~kFilterAllConditions;
  } else {
    mask &= ~kBits[which];
    if ((mask & kConditionBits) == 0) mask = kFilterAllConditions;
  }
  // One click can change other boxes too, and a click on a ticked All has already unticked it on
  // screen, so all four are drawn again from the mask.
  ShowConditions();
}

void FilterDialog::ShowConditions() {
  constexpr std::uint32_t kBits[] = {kFilterExcellent, kFilterModerate, kFilterPoor, kFilterAllConditions};
  for (std::size_t i = 0; i < conditions_.size(); ++i)
    conditions_[i]->setChecked((settings_.condition_mask & kBits[i]) != 0);
}

// Returns the widgets to an unrestricted filter and keeps the dialog open. The mask and the group
// toggles change in the settings right away; the rest reaches them through Apply. The choice of
// which date to compare is kept.
void FilterDialog::Reset() {
  settings_.condition_mask = kFilterAllConditions;
  ShowConditions();
  active_->setChecked(true);
  deleted_->setChecked(true);
  name_box_->setChecked(false);
  name_field_->clear();
  const QDate today = QDate::currentDate();
  dates_->Show(false, dates_->Field(), today, today);
  sizes_->Show(false, 0, kMaxSizeKb);
  ClearAll();
}

// Shows the warning and nothing more; the dialog stays open because Apply returns without calling
// accept.
bool FilterDialog::Refuse(const char* text, const char* caption) {
  front_end_.ShowMessage(Message{text, caption, Icon::Warning});
  return false;
}

// Checks the status, then the dates, then the sizes, and stops at the first problem so the user
// can correct it. The extension list and the date field are written only after all checks have
// passed.
void FilterDialog::Apply() {
  const bool active = active_->isChecked();
  const bool deleted = deleted_->isChecked();
  if (!active && !deleted) {
    Refuse("You must select at least one of the Active or Deleted file types.", "Invalid selection");
    return;
  }
  // Neither box ticked was refused above, so the last case means active without deleted.
  settings_.status = active && deleted ? kFilterBothStatuses : deleted ? kFilterDeletedOnly : kFilterActiveOnly;
  settings_.name_text = name_box_->isChecked() ? name_field_->text().toStdString() : std::string();
  // Clears both ranges first, so that a criterion whose box is unticked is stored as -1, meaning
  // not set.
  settings_.from_date = settings_.to_date = -1;
  settings_.min_size_kb = settings_.max_size_kb = -1;

  if (dates_->Ticked()) {
    // A day that does not exist (31 February) is no range either.
    const std::optional<DayRange> range = dates_->Range();
    if (!range) {
      Refuse("Please enter a valid date range.", "End date is before start date");
      return;
    }
    settings_.from_date = range->from;
    settings_.to_date = range->to;
  }

  if (sizes_->Ticked()) {
    const auto min = sizes_->Min();
    const auto max = sizes_->Max();
    if (!min || !max) {
      Refuse("Please choose a valid size range", "Invalid Size range");
      return;
    }
    // Equal limits are accepted: 5 to 5 is a valid range, 6 to 5 is refused.
    if (*max < *min) {
      Refuse("Please enter a valid size range.", "Maximum size less than minimum size");
      return;
    }
    settings_.min_size_kb = *min;
    settings_.max_size_kb = *max;
  }

  // Rebuilt from the selected list's rows, so the stored order is the one shown.
  settings_.extensions.clear();
  for (int row = 0; row < selected_->count(); ++row)
    settings_.extensions.push_back(selected_->item(row)->text().toStdString());
  settings_.date_field = dates_->Field();
  accept();
}

// Cancel and Escape both come here. The dates and sizes need restoring because a refused Apply may
// already have overwritten them, and the toggles because the group buttons and Clear All change
// them at once.
void FilterDialog::reject() {
  settings_.group_toggles = opening_toggles_;
  settings_.from_date = opening_from_;
  settings_.to_date = opening_to_;
  settings_.min_size_kb = opening_min_;
  settings_.max_size_kb = opening_max_;
  QDialog::reject();
}

bool FilterDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter on a list moves its current entry; it does not press Apply.
  if (event->type() == QEvent::KeyPress && (watched == unselected_ || watched == selected_)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Space moves the entry as well. The key is consumed even when the list has no current entry,
    // so it does not go on to the dialog's default button.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      auto* list = static_cast<QListWidget*>(watched);
      if (QListWidgetItem* item = list->currentItem()) MoveLater(*list, item->text());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qm
