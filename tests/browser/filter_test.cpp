/*
 * Checks which files a set of filter settings hides, and what applying or removing a filter does
 * to the store. The first test asks the judging function directly, one record at a time, with no
 * filter installed. The others apply settings to the store and the catalogues together, then look
 * at the order of the records, their marks, the number shown, the tree labels and the results
 * written back into the settings. A small viewer records when the views are told that the records
 * move. Files go in through the fixture, with the catalogues hooked in before the scan begins.
 */
#include "browser/filter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/scripted_front_end.h"

namespace qm {
namespace {

class FakeAssociations : public TypeAssociations {
 public:
  // Knows just .doc and .jpg, so the .txt files of these tests are counted under Other Files.
  std::optional<TypeAssociation> Lookup(std::string_view extension) override {
    static const std::map<std::string, TypeAssociation, std::less<>> known = {
        {".doc", {"Word document", "application-msword"}},
        {".jpg", {"JPEG image", "image-jpeg"}},
    };
    const auto found = known.find(extension);
    if (found == known.end()) return std::nullopt;
    return found->second;
  }
};

// The defaults describe a deleted, empty, Moderate file, and a case names just the fields it is
// about. Designated initializers must follow the order of declaration, so moving a field here can
// break the cases below.
struct Spec {
  std::string name = "file.txt";
  std::int64_t size = 0;
  std::uint8_t condition = kConditionModerate;
  std::uint8_t active = 0;
  FileTime created = 5000;
  FileTime modified = 5000;
  FileTime accessed = 5000;
};

class FilterTest : public ::testing::Test {
 protected:
  FilterTest() {
    store.SetHooks(&catalogues);
    store.BeginScan(ScanLimits{1'000'000, 512, false});
  }
  const FoundFile& Add(const Spec& spec) {
    FoundFileInput input;
    input.name = spec.name;
    input.path = "\\";
    input.size = spec.size;
    input.condition = spec.condition;
    input.active = spec.active;
    input.created = spec.created;
    input.modified = spec.modified;
    input.accessed = spec.accessed;
    input.start = 100 + store.Count();
    store.AddFoundFile(input);
    store.AnnounceCounts();  // as a scan does once it has added its files
    // The last slot holds the new record as long as no filter is on. With one, a passing file is
    // moved forward among those shown, so tests that add files then look them up by name instead.
    return store.Record(store.Count() - 1);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < store.Count(); ++i) names.emplace_back(store.Text(store.Record(i).name));
    return names;
  }
  const FoundFile& Named(const std::string& name) const {
    for (std::uint32_t i = 0; i < store.Count(); ++i)
      if (store.Text(store.Record(i).name) == name) return store.Record(i);
    // Throws instead of returning null, so callers can use the reference at once and a missing
    // name fails the test with a clear message.
    throw std::runtime_error("no record " + name);
  }
  std::string TypeLabel(std::uint32_t node) const { return catalogues.Types().Node(node).label; }

  // The order matters: each member is built after those it refers to and destroyed before them.
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
  FakeAssociations associations;
  Catalogues catalogues{store, associations};
};

TEST_F(FilterTest, EachCriterionHidesWhatItShould) {
  // Filler that brings names close to the length limit: 4 characters of abcd, 200 of these and 55
  // more make 259, which is still searched, while 56 more make 260, and the name then matches
  // nothing.
  const std::string wide(200, 'x');
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";  // 200 characters in 400 bytes
  // The top bit is set, so the value is huge as an unsigned number and negative as a signed one.
  // Compared as signed it lies before the from date of 1000.
  constexpr FileTime kNegative = 0x8000'0000'0000'0000ULL;

  // Starts from default settings, in which no criterion is present, and changes just what the
  // given function sets, so that each case tests one criterion by itself.
  const auto with = [](auto change) {
    FilterSettings settings;
    change(settings);
    return settings;
  };
  const FilterSettings excellent = with([](FilterSettings& s) { s.condition_mask = kFilterExcellent; });
  // Together with the case for Unknown this shows that the mask sorts out the three judged
  // conditions, while a file of unknown condition is kept.
  const FilterSettings not_excellent =
      with([](FilterSettings& s) { s.condition_mask = kFilterModerate | kFilterPoor; });
  const FilterSettings no_mask = with([](FilterSettings& s) { s.condition_mask = 0; });
  // A name passes when it holds the text, in either case, with at least one character after it:
  // abcd passes, while abc and xabc are hidden.
  const FilterSettings abc = with([](FilterSettings& s) { s.name_text = "abc"; });
  const FilterSettings e_acute = with([](FilterSettings& s) { s.name_text = "\xC3\xA9"; });
  // 0 is a real bound, and -1 is what stands for none; 0 to 0 therefore keeps just empty files.
  const FilterSettings empty_only = with([](FilterSettings& s) { s.min_size_kb = s.max_size_kb = 0; });
  // The bounds are compared in bytes, without rounding: 1 to 1 KB keeps exactly 1024 bytes and
  // hides both 1023 and 1025.
  const FilterSettings one_kb = with([](FilterSettings& s) { s.min_size_kb = s.max_size_kb = 1; });
  const FilterSettings min_only = with([](FilterSettings& s) { s.min_size_kb = 5; });
  // Both ends belong to the range: 1000 and 2000 are kept, 999 and 2001 hidden. The field chooses
  // which of the three times is compared, and the cases give the other times values that would not
  // always lead to the same answer.
  const auto dates = [&](int field) {
    return with([field](FilterSettings& s) {
      s.from_date = 1000;
      s.to_date = 2000;
      s.date_field = field;
    });
  };
  const FilterSettings from_only = with([](FilterSettings& s) { s.from_date = 1000; });
  // A field number that names none of the three times switches the date criterion off, even with
  // both dates set.
  const FilterSettings bad_field = with([](FilterSettings& s) {
    s.from_date = 1000;
    s.to_date = 2000;
    s.date_field = 4;
  });
  const FilterSettings active_only = with([](FilterSettings& s) { s.status = kFilterActiveOnly; });
  const FilterSettings deleted_only = with([](FilterSettings& s) { s.status = kFilterDeletedOnly; });
  // The extensions are listed in mixed case on purpose. For c.tar.gz the part after the last dot
  // counts, so .gz is enough to keep it.
  const FilterSettings types = with([](FilterSettings& s) { s.extensions = {".JPG", ".doc", ".gz"}; });

  const struct {
    const char* label;
    // Some cases build their settings in place. Because the array is initialized with braces, such
    // a temporary lives as long as the array, so the reference stays valid through the loop.
    const FilterSettings& settings;
    Spec record;
    bool hidden;
  } cases[] = {
      {"excellent kept", excellent, {.condition = kConditionExcellent}, false},
      {"moderate dropped", excellent, {.condition = kConditionModerate}, true},
      {"poor dropped", excellent, {.condition = kConditionPoor}, true},
      {"unknown never dropped", excellent, {.condition = kConditionUnknown}, false},
      {"excellent dropped", not_excellent, {.condition = kConditionExcellent}, true},
      {"poor kept", not_excellent, {.condition = kConditionPoor}, false},
      {"mask 0 is no criterion", no_mask, {.condition = kConditionPoor}, false},

      {"name equal to the text", abc, {.name = "abc"}, true},
      {"a character after the text", abc, {.name = "abcd"}, false},
      {"text at the end", abc, {.name = "xabc"}, true},
      {"either case", abc, {.name = "XABCY"}, false},
      {"name shorter", abc, {.name = "ab"}, true},
      {"text absent", abc, {.name = "abxabx"}, true},
      {"name of 260 characters counts as none", abc, {.name = "abcd" + wide + std::string(56, 'y')}, true},
      {"name of 259 characters", abc, {.name = "abcd" + wide + std::string(55, 'y')}, false},
      {"characters, not bytes, count", abc, {.name = accented + "abcd"}, false},
      {"multibyte text", e_acute, {.name = "a\xC3\xA9z"}, false},
      {"multibyte text at the end", e_acute, {.name = "a\xC3\xA9"}, true},

      {"0..0 KB: empty file", empty_only, {.size = 0}, false},
      {"0..0 KB: one byte", empty_only, {.size = 1}, true},
      {"1..1 KB: 1024 bytes", one_kb, {.size = 1024}, false},
      {"1..1 KB: 1025 bytes", one_kb, {.size = 1025}, true},
      {"1..1 KB: 1023 bytes", one_kb, {.size = 1023}, true},
      {"one size bound is no criterion", min_only, {.size = 1}, false},

      {"modified before", dates(kFilterModified), {.created = 999, .modified = 999, .accessed = 999}, true},
      {"modified at from", dates(kFilterModified), {.created = 1000, .modified = 1000, .accessed = 1000}, false},
      {"modified at to", dates(kFilterModified), {.created = 1000, .modified = 2000, .accessed = 2000}, false},
      {"modified after", dates(kFilterModified), {.created = 1000, .modified = 2001, .accessed = 2001}, true},
      {"created chosen", dates(kFilterCreated), {.created = 1500, .modified = 3000, .accessed = 3000}, false},
      {"created after", dates(kFilterCreated), {.created = 2500, .modified = 3000, .accessed = 3000}, true},
      {"accessed chosen", dates(kFilterAccessed), {.created = 100, .modified = 100, .accessed = 1500}, false},
      {"accessed before", dates(kFilterAccessed), {.created = 100, .modified = 100, .accessed = 500}, true},
      {"times compare signed", dates(kFilterModified), {.created = kNegative, .modified = kNegative}, true},
      {"one date is no criterion", from_only, {.created = 1, .modified = 1, .accessed = 1}, false},
      {"unknown field is no criterion", bad_field, {.created = 1, .modified = 1, .accessed = 1}, false},

      {"active only: deleted dropped", active_only, {.active = 0}, true},
      {"active only: active kept", active_only, {.active = 1}, false},
      {"deleted only: active dropped", deleted_only, {.active = 1}, true},
      {"deleted only: deleted kept", deleted_only, {.active = 0}, false},

      {"extension in another case", types, {.name = "a.jpg"}, false},
      {"extension listed", types, {.name = "b.DOC"}, false},
      {"last dot decides", types, {.name = "c.tar.gz"}, false},
      {"extension not listed", types, {.name = "d.png"}, true},
      {"no extension", types, {.name = "README"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // No filter is installed in the catalogues here, so nothing is moved and the reference is to
    // the record just added.
    const FoundFile& record = Add(c.record);
    EXPECT_EQ(IsFilteredOut(c.settings, store, record), c.hidden);
    EXPECT_FALSE(IsFilteredOut(FilterSettings{}, store, record));  // no criterion hides nothing
  }
}

// Records what the views are told, and what they would list when told to show again.
class CountingViewer : public RecordViewer {
 public:
  explicit CountingViewer(ResultStore& store) : store_(store) {}
  void RecordsRewriting() override { events.push_back("rewriting"); }
  // The shown count is read at the moment of the call, so the text also proves that the store had
  // the new count before it told the views.
  void RecordsRewritten() override { events.push_back("rewritten " + std::to_string(store_.FilesShown())); }
  std::vector<std::string> events;

 private:
  ResultStore& store_;
};

TEST_F(FilterTest, ApplyMovesPassingFilesFirstAndUnchecksTheOthers) {
  for (const char* name : {"a.txt", "b.doc", "c.txt", "d.doc", "e.jpg", "f.txt"}) Add({.name = name});
  // The marks are set by slot, which before any filter is the order in which the files were added:
  // 0 is a.txt, 2 is c.txt and 3 is d.doc.
  StoreMark(store.MutableRecord(0).checked, 1);  // a.txt: checked, about to be hidden
  StoreMark(store.MutableRecord(0).saved, 1);
  StoreMark(store.MutableRecord(2).skip, 1);     // c.txt: skipped, about to be hidden
  StoreMark(store.MutableRecord(3).checked, 1);  // d.doc: checked, stays shown
  StoreMark(store.MutableRecord(3).skip, 1);
  CountingViewer viewer(store);
  store.AddViewer(viewer);

  FilterSettings settings;
  settings.extensions = {".doc", ".JPG"};
  // Besides moving the records, this installs the settings in the catalogues for files still to
  // come and writes the passing count and the enabled flag back into the settings.
  ApplyFilter(settings, store, catalogues);

  // Both groups keep their order; the views dropped their rows while the
  // records moved and list the new shown count afterwards.
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.doc", "d.doc", "e.jpg", "a.txt", "c.txt", "f.txt"}));
  EXPECT_EQ(viewer.events, (std::vector<std::string>{"rewriting", "rewritten 3"}));
  EXPECT_EQ(store.FilesShown(), 3u);
  EXPECT_EQ(settings.passing_count, 3u);
  EXPECT_TRUE(settings.enabled);
  EXPECT_TRUE(catalogues.FiltersEnabled());
  for (const char* name : {"b.doc", "d.doc", "e.jpg"}) EXPECT_EQ(+Named(name).filtered_out, 0) << name;
  for (const char* name : {"a.txt", "c.txt", "f.txt"}) EXPECT_EQ(+Named(name).filtered_out, 1) << name;
  // A hidden file loses its check and skip marks, so that no choice stays on a file the user
  // cannot see.
  EXPECT_EQ(+Named("a.txt").checked, 0);
  EXPECT_EQ(+Named("c.txt").skip, 0);
  EXPECT_EQ(+Named("d.doc").checked, 1);  // shown files keep their marks
  EXPECT_EQ(+Named("d.doc").skip, 1);

  EXPECT_EQ(TypeLabel(catalogues.TypesRoot()), "All Files (3/6)");
  // Both documents are shown, so the label has one number even while a filter is on. The three
  // .txt files under Other Files are all hidden, hence 0/3.
  EXPECT_EQ(TypeLabel(Named("b.doc").type_node), "Word document (2)");
  EXPECT_EQ(TypeLabel(catalogues.OtherNode()), "Other Files (0/3)");

  // The scan's adder judges new files by the same settings.
  Add({.name = "g.DOC"});
  Add({.name = "h.txt"});
  EXPECT_EQ(store.FilesShown(), 4u);
  // The new file takes the first hidden slot, number 3, which a.txt held until then; a.txt moves
  // to the end.
  EXPECT_EQ(Names()[3], "g.DOC");
  EXPECT_EQ(+Named("h.txt").filtered_out, 1);
  EXPECT_EQ(TypeLabel(catalogues.OtherNode()), "Other Files (0/4)");

  // Another filter starts from the scan's order, not from the last one's.
  FilterSettings text_only;
  text_only.extensions = {".txt"};
  // By now c.txt and f.txt stand before a.txt in the store. The names expected next begin with
  // a.txt again, so the order of the scan was restored before the files were divided.
  ApplyFilter(text_only, store, catalogues);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "c.txt", "f.txt", "h.txt", "b.doc", "d.doc", "e.jpg", "g.DOC"}));
  // Puts the first filter back, so that turning it off starts from moved and hidden records.
  ApplyFilter(settings, store, catalogues);

  // Off again: single numbers, nothing hidden, the scan's order back, every criterion gone.
  settings.group_toggles = kFilterDocs | kFilterImages;
  settings.status = kFilterDeletedOnly;
  settings.from_date = 1;
  settings.to_date = 2;
  settings.min_size_kb = 0;
  settings.max_size_kb = 1;
  settings.name_text = "x";
  TurnFilterOff(settings, store, catalogues);
  // g.DOC and h.txt were added while a filter was on, and they too return to the places in which
  // the scan added them.
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.doc", "c.txt", "d.doc", "e.jpg", "f.txt", "g.DOC", "h.txt"}));
  for (std::uint32_t i = 0; i < store.Count(); ++i) EXPECT_EQ(+store.Record(i).filtered_out, 0);
  EXPECT_FALSE(catalogues.FiltersEnabled());
  // Eight files in all: three documents, one image and four others. With nothing hidden, each
  // label is back to a single number.
  EXPECT_EQ(TypeLabel(catalogues.TypesRoot()), "All Files (8)");
  EXPECT_EQ(TypeLabel(Named("b.doc").type_node), "Word document (3)");
  EXPECT_EQ(TypeLabel(catalogues.OtherNode()), "Other Files (4)");
  EXPECT_TRUE(settings.extensions.empty());
  EXPECT_EQ(settings.group_toggles, 0u);
  EXPECT_EQ(settings.status, kFilterBothStatuses);
  EXPECT_EQ(settings.from_date, -1);
  EXPECT_EQ(settings.to_date, -1);
  EXPECT_EQ(settings.min_size_kb, -1);
  EXPECT_EQ(settings.max_size_kb, -1);
  EXPECT_TRUE(settings.name_text.empty());
  EXPECT_EQ(settings.passing_count, 0u);
  EXPECT_FALSE(settings.enabled);
  // The viewer is local to this test while the store belongs to the fixture and outlives it, so it
  // must be taken off the store's list before it goes.
  store.RemoveViewer(viewer);
}

TEST_F(FilterTest, EnabledOnlyWhileSomeCriterionIsPresent) {
  for (const char* name : {"a.txt", "b.doc"}) Add({.name = name, .size = 10, .condition = kConditionPoor});
  FilterSettings settings;
  settings.from_date = 5;  // one bound alone is no criterion
  settings.min_size_kb = 0;
  // Allowing every condition hides nothing, so it counts as no criterion, just like the single
  // date and the single size bound above.
  settings.condition_mask = kFilterAllConditions;
  ApplyFilter(settings, store, catalogues);
  EXPECT_FALSE(settings.enabled);
  // Without a criterion every file passes, so the count is that of all files, not 0.
  EXPECT_EQ(settings.passing_count, 2u);
  EXPECT_EQ(store.FilesShown(), 2u);
  EXPECT_FALSE(catalogues.FiltersEnabled());
  EXPECT_EQ(TypeLabel(catalogues.TypesRoot()), "All Files (2)");

  // Enabled depends on whether a criterion is present, not on whether it hides anything: the
  // dates, the name and the condition let both files pass and still switch the filter on. The
  // sizes pass none, as 10 bytes lie below 1 KB, and neither does the status, as both files are
  // deleted.
  const struct {
    const char* label;
    void (*set)(FilterSettings&);
    std::uint32_t passing;
  } criteria[] = {
      {"extensions", [](FilterSettings& s) { s.extensions = {".doc"}; }, 1},
      {"dates", [](FilterSettings& s) { s.from_date = 0, s.to_date = INT64_MAX; }, 2},
      {"sizes", [](FilterSettings& s) { s.min_size_kb = 1, s.max_size_kb = 2; }, 0},
      {"name", [](FilterSettings& s) { s.name_text = "."; }, 2},
      {"status", [](FilterSettings& s) { s.status = kFilterActiveOnly; }, 0},
      {"condition", [](FilterSettings& s) { s.condition_mask = kFilterPoor; }, 2},
  };
  for (const auto& c : criteria) {
    SCOPED_TRACE(c.label);
    // Fresh settings for each case, so no criterion carries over from the one before; applying
    // them replaces the previous filter, as the shown count confirms.
    FilterSettings one;
    c.set(one);
    ApplyFilter(one, store, catalogues);
    EXPECT_TRUE(one.enabled);
    EXPECT_EQ(one.passing_count, c.passing);
    EXPECT_EQ(store.FilesShown(), c.passing);
  }
}

}  // namespace
}  // namespace qm
