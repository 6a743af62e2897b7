// The filter dialog driven the way a user drives it: buttons clicked, list
// entries clicked or entered, fields typed into, and Apply refusing what it
// cannot store with the exact message.
#include "browser/ui/filter_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "common/text.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

// One day in units of 100 nanoseconds: 86,400 seconds times 10,000,000. DayOf(date) * kDay is thus
// the first moment of a date, and adding kDay - 1 gives its last.
constexpr std::int64_t kDay = 864'000'000'000;

// Copies the texts from top to bottom, so the result does not change when entries move afterwards.
QStringList Entries(const QListWidget& list) {
  QStringList entries;
  for (int row = 0; row < list.count(); ++row) entries << list.item(row)->text();
  return entries;
}

// Compares neighbours with CompareText. Equal neighbours pass, so duplicates need a check of their
// own, and a list of none or one counts as sorted.
bool SortedByText(const QStringList& entries) {
  for (int i = 1; i < entries.size(); ++i)
    if (CompareText(entries[i - 1].toStdString(), entries[i].toStdString()) > 0) return false;
  return true;
}

// Holds the settings, a front end that records messages and the dialog working on both. The
// members are public because the case functions in ApplyRefusesWhatItCannotStore reach them
// through a FilterDialogTest reference, which protected access would not allow.
class FilterDialogTest : public ::testing::Test {
 public:
  // The dialog takes its starting state from settings, so a test fills them before this call.
  // Opening again replaces the previous dialog, and a reference returned earlier is then no longer
  // valid.
  FilterDialog& Open() {
    dialog = std::make_unique<FilterDialog>(settings, front_end, nullptr);
    dialog->show();
    return *dialog;
  }
  // click() works on any enabled button, even one on the tab page that is not in front, and does
  // nothing on a disabled one.
  void Click(QAbstractButton& button) { button.click(); }
  // Selects and deletes the old content, then sends the text key by key so that the field handles
  // it as typed input. An empty text sends no further keys and leaves the field empty.
  void Type(QLineEdit& field, const QString& text) {
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Delete);
    QTest::keyClicks(&field, text);
  }
  // The entry is scrolled into view first, because a position outside the viewport could not be
  // clicked. The events are then processed so that work queued by the click is done before the
  // caller looks at the lists.
  void ClickEntry(QListWidget& list, const QString& text) {
    const auto found = list.findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list.scrollToItem(found.front());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(found.front()).center());
    QCoreApplication::processEvents();
  }
  // which is 0 for the start and 1 for the end of the range. Days and months count from 1 but
  // their boxes from 0, and the years begin at 1970, so 2020 is index 50. The date need not exist,
  // which one case relies on.
  void SetDate(int which, int day, int month, int year) {
    dialog->DayBox(which).setCurrentIndex(day - 1);
    dialog->MonthBox(which).setCurrentIndex(month - 1);
    dialog->YearBox(which).setCurrentIndex(year - 1970);
  }
  // Day number of a date since 1601-01-01, as the filter's times count them.
  static std::int64_t DayOf(QDate date) { return date.toJulianDay() - QDate(1601, 1, 1).toJulianDay(); }

  // Declared before the dialog, so that the settings and the front end outlive it.
  FilterSettings settings;
  test::ScriptedFrontEnd front_end;
  std::unique_ptr<FilterDialog> dialog;
};

TEST_F(FilterDialogTest, GroupsAndClicksMoveEntriesBetweenTheLists) {
  // Given out of order and in mixed case. The list must show .pst before .QMX, where a plain
  // comparison of character codes would put the capital Q first.
  settings.extensions = {".QMX", ".pst"};
  FilterDialog& window = Open();
  EXPECT_EQ(window.windowTitle(), "Quillmend Filter Settings");
  EXPECT_EQ(window.Tabs().tabText(0), "File Types");
  EXPECT_EQ(window.Tabs().tabText(1), "General");
  QListWidget& unselected = window.UnselectedList();
  QListWidget& selected = window.SelectedList();
  // The current list is selected, as written, and nowhere else.
  EXPECT_EQ(Entries(selected), (QStringList{".pst", ".QMX"}));
  EXPECT_FALSE(Entries(unselected).contains(".pst"));
  for (const char* extra : {".bkl", ".bks", ".bmf", ".mbx", ".dbx", ".nsf", ".oft", ".pab"})
    EXPECT_TRUE(Entries(unselected).contains(extra)) << extra;
  EXPECT_TRUE(SortedByText(Entries(unselected)));
  // removeDuplicates() returns how many entries it took out, here of a temporary copy, so zero
  // means that each entry occurs once.
  EXPECT_EQ(Entries(unselected).removeDuplicates(), 0);

  // Docs: every unselected document type moves over, .pst stays where it is.
  Click(window.GroupButton(kFilterDocs));
  // The group's bit is set by the click itself, without waiting for Apply.
  EXPECT_EQ(settings.group_toggles, static_cast<std::uint32_t>(kFilterDocs));
  for (const char* doc : {".bkl", ".dbx", ".nsf", ".pab", ".pst"}) {
    EXPECT_TRUE(Entries(selected).contains(doc)) << doc;
    EXPECT_FALSE(Entries(unselected).contains(doc)) << doc;
  }
  EXPECT_TRUE(Entries(unselected).contains(".oft"));  // mail, not a document
  EXPECT_TRUE(SortedByText(Entries(selected)));
  Click(window.GroupButton(kFilterAudio));
  EXPECT_EQ(settings.group_toggles, static_cast<std::uint32_t>(kFilterDocs | kFilterAudio));

  // Docs again: the group goes back, even the entry chosen before.
  Click(window.GroupButton(kFilterDocs));
  // Only the Docs bit goes; Audio keeps its own. .QMX stays selected because it does not belong to
  // the group.
  EXPECT_EQ(settings.group_toggles, static_cast<std::uint32_t>(kFilterAudio));
  for (const char* doc : {".bkl", ".dbx", ".pst"}) EXPECT_TRUE(Entries(unselected).contains(doc)) << doc;
  EXPECT_TRUE(Entries(selected).contains(".QMX"));

  // One entry at a time: a click moves it, Enter on the other list moves it back.
  ClickEntry(unselected, ".oft");
  EXPECT_TRUE(Entries(selected).contains(".oft"));
  EXPECT_FALSE(Entries(unselected).contains(".oft"));
  // The moved entry becomes the current one in the list it arrives in, which is why Enter there
  // sends this same entry back.
  EXPECT_EQ(selected.currentItem()->text(), ".oft");
  EXPECT_TRUE(SortedByText(Entries(selected)));
  QTest::keyClick(&selected, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Entries(selected).contains(".oft"));
  EXPECT_TRUE(Entries(unselected).contains(".oft"));
  EXPECT_TRUE(SortedByText(Entries(unselected)));
  EXPECT_TRUE(window.isVisible());  // Enter on a list is not Apply

  Click(window.ClearAllButton());
  EXPECT_EQ(selected.count(), 0);
  // Clearing the selection also clears the group bits, as no group is chosen any longer. .QMX
  // moves to the other list with the rest and is not lost.
  EXPECT_EQ(settings.group_toggles, 0u);
  EXPECT_TRUE(Entries(unselected).contains(".QMX"));
  EXPECT_TRUE(SortedByText(Entries(unselected)));
}

TEST_F(FilterDialogTest, ApplyRefusesWhatItCannotStore) {
  // Each case makes one kind of wrong entry in a new dialog and names the exact text and caption
  // Apply must answer with. A size that cannot be read and a maximum below the minimum get
  // different texts.
  const struct {
    const char* label;
    std::function<void(FilterDialogTest&, FilterDialog&)> enter;
    const char* text;
    const char* caption;
  } cases[] = {
      {"no status",
       [](FilterDialogTest& t, FilterDialog& w) {
         // Both boxes start ticked with default settings, so one click on each leaves neither.
         t.Click(w.ActiveBox());
         t.Click(w.DeletedBox());
       },
       "You must select at least one of the Active or Deleted file types.", "Invalid selection"},
      {"end before start",
       [](FilterDialogTest& t, FilterDialog& w) {
         t.Click(w.DateRangeBox());
         // From 2 March to 1 March 2020, so the range is reversed by a single day.
         t.SetDate(0, 2, 3, 2020);
         t.SetDate(1, 1, 3, 2020);
       },
       "Please enter a valid date range.", "End date is before start date"},
      {"no such day",
       [](FilterDialogTest& t, FilterDialog& w) {
         t.Click(w.DateRangeBox());
         t.SetDate(0, 1, 1, 2020);
         // 31 February does not exist. Rolled over into March it would lie after the start and be
         // accepted, so the refusal shows that the date is not shifted.
         t.SetDate(1, 31, 2, 2020);
       },
       "Please enter a valid date range.", "End date is before start date"},
      {"empty size",
       [](FilterDialogTest& t, FilterDialog& w) {
         t.Click(w.SizeBox());
         t.Type(w.MinSizeField(), "");
       },
       "Please choose a valid size range", "Invalid Size range"},
      {"letter in a size",
       [](FilterDialogTest& t, FilterDialog& w) {
         t.Click(w.SizeBox());
         t.Type(w.MaxSizeField(), "12k");
       },
       "Please choose a valid size range", "Invalid Size range"},
      {"maximum below minimum",
       [](FilterDialogTest& t, FilterDialog& w) {
         t.Click(w.SizeBox());
         // The comma is a thousands separator: this reads as 2000, one more than the maximum of
         // 1999. Read only up to the comma it would be 2, and the range would pass.
         t.Type(w.MinSizeField(), "2,000");
         t.Type(w.MaxSizeField(), "1999");
       },
       "Please enter a valid size range.", "Maximum size less than minimum size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Reset before Open(), which reads the settings, so that nothing carries over from the case
    // before. The messages are emptied for the same reason, as exactly one is expected.
    settings = FilterSettings{};
    front_end.messages.clear();
    FilterDialog& window = Open();
    // Brings the General page to the front, since a field has to be visible to take the focus and
    // the typed keys.
    window.Tabs().setCurrentIndex(1);
    c.enter(*this, window);
    Click(window.ApplyButton());
    ASSERT_EQ(front_end.messages.size(), 1u);
    EXPECT_EQ(front_end.messages[0].text, c.text);
    EXPECT_EQ(front_end.messages[0].caption, c.caption);
    // A refused Apply leaves the dialog open, so the entries can be corrected.
    EXPECT_TRUE(window.isVisible());
    EXPECT_NE(window.result(), QDialog::Accepted);
  }
}

TEST_F(FilterDialogTest, ApplyStoresTheEntries) {
  FilterDialog& window = Open();
  Click(window.GroupButton(kFilterVideo));
  window.Tabs().setCurrentIndex(1);
  Click(window.ActiveBox());  // deleted files only
  Click(window.DateRangeBox());
  window.DateFieldBox().setFocus();
  QTest::keyClick(&window.DateFieldBox(), Qt::Key_Up);  // Modified -> Created
  SetDate(0, 5, 3, 2012);
  SetDate(1, 6, 3, 2012);
  Click(window.SizeBox());
  Type(window.MinSizeField(), "1,024");
  Type(window.MaxSizeField(), "2048");
  Click(window.NameBox());
  Type(window.NameField(), "Report");
  QTest::keyClick(&window.NameField(), Qt::Key_Return);  // Apply is the default button

  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_TRUE(front_end.messages.empty());
  EXPECT_EQ(settings.status, kFilterDeletedOnly);
  EXPECT_EQ(settings.date_field, kFilterCreated);
  // The start is stored as the first moment of 5 March. The end is the last unit of 6 March, one
  // less than the start of 7 March, so both days are covered in full.
  EXPECT_EQ(settings.from_date, DayOf(QDate(2012, 3, 5)) * kDay);
  EXPECT_EQ(settings.to_date, DayOf(QDate(2012, 3, 6)) * kDay + kDay - 1);
  EXPECT_EQ(settings.min_size_kb, 1024);
  EXPECT_EQ(settings.max_size_kb, 2048);
  EXPECT_EQ(settings.name_text, "Report");
  QStringList stored;
  for (const std::string& extension : settings.extensions) stored << QString::fromStdString(extension);
  // Compared as ordered lists, so the extensions must be stored in the order shown. The check that
  // follows keeps two empty lists from passing as equal.
  EXPECT_EQ(stored, Entries(window.SelectedList()));
  EXPECT_FALSE(stored.isEmpty());
  EXPECT_EQ(settings.group_toggles, static_cast<std::uint32_t>(kFilterVideo));
}

TEST_F(FilterDialogTest, OpensWithTheSettingsAndCancelKeepsTheOldBounds) {
  // Both bounds are given, which is what ticks the date range box on opening; a start on its own
  // does not.
  settings.from_date = DayOf(QDate(2015, 7, 9)) * kDay;
  settings.to_date = DayOf(QDate(2016, 1, 2)) * kDay + kDay - 1;
  settings.date_field = kFilterAccessed;
  settings.min_size_kb = 10;
  settings.max_size_kb = 1'500'000;
  settings.status = kFilterActiveOnly;
  settings.condition_mask = 0;
  settings.group_toggles = kFilterImages;
  FilterDialog& window = Open();
  const int this_year = QDate::currentDate().year();
  EXPECT_EQ(window.YearBox(0).itemText(0), "1970");
  EXPECT_EQ(window.YearBox(1).itemText(window.YearBox(1).count() - 1), QString::number(this_year));
  EXPECT_EQ(window.MonthBox(0).itemText(0), "January");
  EXPECT_EQ(window.MonthBox(0).itemText(11), "December");
  EXPECT_EQ(window.DayBox(0).count(), 31);
  EXPECT_TRUE(window.DateRangeBox().isChecked());
  EXPECT_EQ(window.DateFieldBox().currentText(), "Accessed");
  EXPECT_EQ(window.DayBox(0).currentText() + window.MonthBox(0).currentText() + window.YearBox(0).currentText(),
            "9July2015");
  EXPECT_EQ(window.DayBox(1).currentText() + window.MonthBox(1).currentText() + window.YearBox(1).currentText(),
            "2January2016");
  EXPECT_EQ(window.MinSizeField().text(), "10");
  EXPECT_EQ(window.MaxSizeField().text(), "1,500,000");
  EXPECT_TRUE(window.ActiveBox().isChecked());
  EXPECT_FALSE(window.DeletedBox().isChecked());
  EXPECT_EQ(settings.condition_mask, kFilterAllConditions);  // no bit at all reads as All
  // Box 3 stands for all conditions. Boxes 0, 1 and 2 are Excellent, Moderate and Poor.
  EXPECT_TRUE(window.ConditionBox(3).isChecked());

  window.Tabs().setCurrentIndex(1);
  // Unticked ranges go back to their defaults, shown greyed.
  Click(window.SizeBox());
  EXPECT_EQ(window.MinSizeField().text(), "0");
  EXPECT_EQ(window.MaxSizeField().text(), "100,000,000");
  EXPECT_FALSE(window.MaxSizeField().isEnabled());
  Click(window.DateRangeBox());
  EXPECT_FALSE(window.YearBox(0).isEnabled());
  // Unticking brings the date back to the current year, so 2015 from the settings is no longer
  // shown.
  EXPECT_EQ(window.YearBox(0).currentText(), QString::number(this_year));

  // The condition boxes change the mask at once.
  Click(window.ConditionBox(0));
  // Starting from All, the first single condition replaces it and does not add to it; the second
  // one is then added to the first.
  EXPECT_EQ(settings.condition_mask, kFilterExcellent);
  EXPECT_FALSE(window.ConditionBox(3).isChecked());
  Click(window.ConditionBox(2));
  EXPECT_EQ(settings.condition_mask, kFilterExcellent | kFilterPoor);
  Click(window.ConditionBox(0));
  Click(window.ConditionBox(2));
  // With the last single condition unticked the mask falls back to All, so it does not end up
  // without any condition.
  EXPECT_EQ(settings.condition_mask, kFilterAllConditions);
  EXPECT_TRUE(window.ConditionBox(3).isChecked());
  Click(window.ConditionBox(1));
  Click(window.ConditionBox(3));
  // Clicking All while Moderate is ticked drops the single condition and restores the full mask.
  EXPECT_EQ(settings.condition_mask, kFilterAllConditions);
  EXPECT_FALSE(window.ConditionBox(1).isChecked());
  // Leaves Moderate as the mask, a value unlike the one on opening, so the last check can tell a
  // kept change from a restored one.
  Click(window.ConditionBox(1));

  // A failed Apply clears the bounds; Cancel puts back the ones from opening.
  Click(window.SizeBox());
  Type(window.MinSizeField(), "x");
  Click(window.ApplyButton());
  ASSERT_EQ(front_end.messages.size(), 1u);
  // -1 means that no bound is set.
  EXPECT_EQ(settings.from_date, -1);
  window.Tabs().setCurrentIndex(0);
  // Clears the group bits as well, so that the cancel has these to restore besides the dates and
  // sizes.
  Click(window.ClearAllButton());
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(window.result(), QDialog::Rejected);
  // Group bits, dates and sizes return to their values from opening, while the condition mask
  // keeps its change.
  EXPECT_EQ(settings.group_toggles, static_cast<std::uint32_t>(kFilterImages));
  EXPECT_EQ(settings.from_date, DayOf(QDate(2015, 7, 9)) * kDay);
  EXPECT_EQ(settings.to_date, DayOf(QDate(2016, 1, 2)) * kDay + kDay - 1);
  EXPECT_EQ(settings.min_size_kb, 10);
  EXPECT_EQ(settings.max_size_kb, 1'500'000);
  EXPECT_EQ(settings.condition_mask, kFilterModerate);  // made in the dialog: kept
}

TEST_F(FilterDialogTest, ResetClearsEveryEntry) {
  // Every setting here is moved off its default, so that a field the reset overlooked would show.
  settings.extensions = {".pst"};
  settings.name_text = "abc";
  settings.status = kFilterDeletedOnly;
  settings.condition_mask = kFilterPoor;
  settings.min_size_kb = 1;
  settings.max_size_kb = 2;
  settings.from_date = DayOf(QDate(2015, 7, 9)) * kDay;
  settings.to_date = settings.from_date;
  settings.group_toggles = kFilterDocs;
  FilterDialog& window = Open();
  Click(window.ResetButton());
  EXPECT_EQ(window.SelectedList().count(), 0);
  EXPECT_EQ(settings.group_toggles, 0u);
  EXPECT_EQ(settings.condition_mask, kFilterAllConditions);
  EXPECT_TRUE(window.ConditionBox(3).isChecked());
  EXPECT_FALSE(window.ConditionBox(2).isChecked());
  EXPECT_TRUE(window.ActiveBox().isChecked());
  EXPECT_TRUE(window.DeletedBox().isChecked());
  EXPECT_FALSE(window.DateRangeBox().isChecked());
  EXPECT_FALSE(window.SizeBox().isChecked());
  EXPECT_FALSE(window.NameBox().isChecked());
  EXPECT_TRUE(window.NameField().text().isEmpty());
  EXPECT_EQ(window.MaxSizeField().text(), "100,000,000");
  EXPECT_EQ(window.YearBox(1).currentText(), QString::number(QDate::currentDate().year()));
  // The group bits and the condition mask were already reset by the click above. The remaining
  // settings are checked only after Apply has stored what the fields show.
  Click(window.ApplyButton());
  EXPECT_EQ(window.result(), QDialog::Accepted);
  EXPECT_TRUE(settings.extensions.empty());
  EXPECT_EQ(settings.status, kFilterBothStatuses);
  EXPECT_EQ(settings.from_date, -1);
  // The minimum field shows 0 after a reset, but with the size box unticked it is stored as -1, no
  // bound.
  EXPECT_EQ(settings.min_size_kb, -1);
  EXPECT_TRUE(settings.name_text.empty());
  EXPECT_FALSE(FilterHasCriteria(settings));
}

TEST_F(FilterDialogTest, ToDateFollowsTheFromDateWhenUnset) {
  // Only the start is set. The range box stays unticked, yet the end boxes take over the start's
  // date. The last day of a year puts the day and month boxes at their last entries, 30 and 11,
  // where an index off by one would show.
  settings.from_date = DayOf(QDate(2019, 12, 31)) * kDay;
  FilterDialog& window = Open();
  EXPECT_FALSE(window.DateRangeBox().isChecked());
  EXPECT_EQ(window.DayBox(1).currentText() + window.MonthBox(1).currentText() + window.YearBox(1).currentText(),
            "31December2019");
}

}  // namespace
}  // namespace qm
