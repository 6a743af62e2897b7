/*
 * Runs ApplySelectionCriteria over a fixed set of five files and compares which of them end up
 * checked. The fixture fills one ResultStore in its constructor; CheckedAfter then dirties the
 * marks of every record, applies one set of criteria and turns the checked records into a string
 * of first letters, in store order. The cases of the table share that store within a single test,
 * so setting the marks afresh at the start of CheckedAfter is what keeps one case from leaning on
 * the last.
 */
#include "browser/selection_criteria.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_front_end.h"

namespace qm {
namespace {

// One row of kFiles. The first letter of a name stands for the file in the expected strings, so
// two names must not begin alike.
struct Spec {
  const char* name;
  std::uint8_t active;
  std::uint8_t condition;
  std::int64_t size;
  FileTime created;
  FileTime modified;
};

// Two active and three deleted files; one of unknown condition.
constexpr Spec kFiles[] = {
    {"a.doc", 0, kConditionPoor, 2 * 1024, 100, 1000},
    {"b.doc", 1, kConditionPoor, 50 * 1024, 200, 2000},
    {"c.jpg", 0, kConditionExcellent, 10 * 1024, 3000, 3000},
    {"d.txt", 0, kConditionUnknown, 1024, 400, 4000},
    {"e.zip", 1, kConditionModerate, 100 * 1024, 500, 5000},
};

class SelectionCriteriaTest : public ::testing::Test {
 protected:
  SelectionCriteriaTest() {
    store.BeginScan(ScanLimits{1'000'000, 512, false});
    for (const Spec& spec : kFiles) {
      FoundFileInput input;
      input.name = spec.name;
      input.path = "\\";
      input.size = spec.size;
      input.condition = spec.condition;
      input.active = spec.active;
      input.created = spec.created;
      input.modified = spec.modified;
      input.accessed = spec.modified;
      // Count is read before the file is added, so the start values run from 100 to 104.
      input.start = 100 + store.Count();
      store.AddFoundFile(input);
    }
  }

  // The names of the checked files, after every file was left as an earlier
  // recovery leaves it: checked, saved, renamed and marked to skip.
  std::string CheckedAfter(const SelectionCriteria& criteria) {
    for (std::uint32_t i = 0; i < store.Count(); ++i) {
      FoundFile& record = store.MutableRecord(i);
      for (std::uint8_t* mark : {&record.checked, &record.saved, &record.save_failed, &record.renamed, &record.skip})
        StoreMark(*mark, 1);
    }
    ApplySelectionCriteria(criteria, store);
    std::string names;
    for (std::uint32_t i = 0; i < store.Count(); ++i) {
      const FoundFile& record = store.Record(i);
      // The four other marks must be gone from every record, whether the criteria chose it or not.
      EXPECT_EQ(LoadMark(record.saved) + LoadMark(record.save_failed) + LoadMark(record.renamed) +
                    LoadMark(record.skip),
                0);
      if (LoadMark(record.checked) != 0) names += std::string(store.Text(record.name)).substr(0, 1);
    }
    return names;
  }

  // Members are built in the order they are declared, and the store's initializer uses the two
  // above it, so the store has to stay last.
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
};

TEST_F(SelectionCriteriaTest, TheCheckedFilesAreThoseMeetingEveryTickedCriterion) {
  struct Case {
    const char* what;
    SelectionCriteria criteria;
    const char* checked;
  };
  // Ticks of one kind widen the choice and different kinds narrow it: for "poor, 1 to 20 KB",
  // a.doc is poor with 2 KB, b.doc is poor but has 50 KB, and c.jpg has 10 KB but is excellent,
  // which leaves "a". Bounds are inclusive, as "exact size bounds" shows by taking both the 10 KB
  // and the 50 KB file.
  const Case cases[] = {
      {"nothing ticked", {}, ""},
      {"deleted files", {kSelectDeleted}, "acd"},
      {"active files", {kSelectActive}, "be"},
      {"both statuses", {kSelectActive | kSelectDeleted}, "abcde"},
      {"poor, 1 to 20 KB", {kSelectPoor | kSelectSize, kFilterModified, 0, 0, 1, 20}, "a"},
      {"all conditions", {kSelectAllConditions}, "abcde"},
      {"three conditions leave the unknown one", {kSelectExcellent | kSelectModerate | kSelectPoor}, "abce"},
      {"modified 1000 to 3000", {kSelectDateRange, kFilterModified, 1000, 3000}, "abc"},
      {"created 150 to 450", {kSelectDateRange, kFilterCreated, 150, 450}, "bd"},
      {"deleted, modified up to 3000", {kSelectDateRange | kSelectDeleted, kFilterModified, 0, 3000}, "ac"},
      {"sizes without numbers", {kSelectSize, kFilterModified, 0, 0, -1, 20}, ""},
      {"exact size bounds", {kSelectSize, kFilterModified, 0, 0, 10, 50}, "bc"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckedAfter(c.criteria), c.checked) << c.what;
}

}  // namespace
}  // namespace qm
