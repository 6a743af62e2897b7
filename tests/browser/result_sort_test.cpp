#include "browser/result_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/scripted_front_end.h"

namespace qm {
namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(NaturalNameOrder, Cases) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"file9", "file10", -1},
      {"File2", "file3", -1},
      {"file2", "File3", -1},
      {"README.TXT", "readme.txt", 0},
      {"file", "file1", -1},     // the name that ends first
      {"", "a", -1},
      {"a01", "a1", 0},          // same number, other leading zeros
      {"a01b", "a1c", -1},       // ... and the names go on after it
      {"x19", "x123", -1},
      {"x2y", "x10a", -1},
      {"x101", "x13", 1},        // whole runs compare, not what follows a shared digit
      {"1a", "a", -1},           // digits before letters
      {"a_b", "aab", -1},        // '_' (0x5F) below 'a' once letters are folded
      {"\xC3\xA9t\xC3\xA9", "ete", -1},  // bytes from 0x80 up are negative
      {"4294967296", "1", -1},   // numbers are counted in 32 bits and wrap
      {"img0000000000000000000001", "img0000000000000000000002", -1},  // past 20 digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Sign(CompareNaturalNames(c.a, c.b)), c.order);
    EXPECT_EQ(Sign(CompareNaturalNames(c.b, c.a)), -c.order);
  }
}

// A sort needs a consistent order: every pair antisymmetric and every chain
// transitive. Checked over all short names of a small alphabet that mixes
// digits (with leading zeros), letters of both cases and a high byte.
TEST(NaturalNameOrder, IsATotalPreorder) {
  const std::string alphabet = "01aA.\x80";
  std::vector<std::string> names = {""};
  for (std::size_t begin = 0, length = 1; length <= 3; ++length) {
    const std::size_t end = names.size();
    for (std::size_t i = begin; i < end; ++i)
      for (const char c : alphabet) names.push_back(names[i] + c);
    begin = end;
  }
  const std::size_t n = names.size();
  std::vector<signed char> order(n * n);
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b)
      order[a * n + b] = static_cast<signed char>(Sign(CompareNaturalNames(names[a], names[b])));
  std::size_t faults = 0;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b) {
      if (order[a * n + b] != -order[b * n + a]) ++faults;
      if (order[a * n + b] > 0) continue;
      for (std::size_t c = 0; c < n; ++c)
        if (order[b * n + c] <= 0 && order[a * n + c] > 0 && faults++ < 5)
          ADD_FAILURE() << "'" << names[a] << "' <= '" << names[b] << "' <= '" << names[c] << "'";
    }
  EXPECT_EQ(faults, 0u);
}

class ResultSortTest : public ::testing::Test {
 protected:
  ResultSortTest() { store.BeginScan(ScanLimits{1'000'000, 512, false}); }

  // Adds a file without an extent and returns its store index.
  std::uint32_t Add(std::string_view name = "file.txt") {
    FoundFileInput input;
    input.name = name;
    input.size = 100;
    input.start = 50;
    input.condition = kConditionUnknown;  // no extent
    const std::uint32_t index = store.Count();
    store.AddFoundFile(input);
    EXPECT_EQ(store.Count(), index + 1);
    return index;
  }
  FoundFile& At(std::uint32_t index) { return store.MutableRecord(index); }
  TextRef Text(std::string_view text) { return store.Pool().PoolAddText(text, false, false); }

  // The rows sorted ascending from the order given, as store indexes.
  std::vector<std::uint32_t> Sorted(std::vector<std::uint32_t> rows, int column,
                                    SortDirection direction = SortDirection::Ascending) {
    SortRows(store, rows, column, direction, context);
    return rows;
  }

  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
  ListContext context;
};

// For every column: records set up so that their ascending order is the
// order they were added in. Sorting the reversed list must restore it, and
// the comparator must agree pair by pair.
TEST_F(ResultSortTest, EveryColumnsOrder) {
  struct Case {
    int column;
    std::vector<std::function<void(FoundFile&)>> ascending;
  };
  const auto mark = [](std::uint8_t FoundFile::*field) {
    return [field](FoundFile& r) { r.*field = 1; };
  };
  const auto set_checked = [](std::uint8_t FoundFile::*field) {
    return [field](FoundFile& r) {
      r.checked = 1;
      r.*field = 1;
    };
  };
  // Packed fields wider than a byte are set by name, never through member pointers.
  const auto modified = [](FileTime value) { return [value](FoundFile& r) { r.modified = value; }; };
  const auto created = [](FileTime value) { return [value](FoundFile& r) { r.created = value; }; };
  const auto accessed = [](FileTime value) { return [value](FoundFile& r) { r.accessed = value; }; };
  const auto name_of = [this](const char* name) {
    return [this, name](FoundFile& r) { r.name = name == nullptr ? kNoText : Text(name); };
  };
  const auto type_of = [this](const char* text) {
    return [this, text](FoundFile& r) { r.type_description = Text(text); };
  };
  const auto path_of = [this](const char* text) {
    return [this, text](FoundFile& r) { r.path = Text(text); };
  };
  const auto condition = [](std::uint8_t value) { return [value](FoundFile& r) { r.condition = value; }; };
  const auto size = [](std::int64_t value) { return [value](FoundFile& r) { r.size = value; }; };
  const auto start = [](std::uint64_t value) { return [value](FoundFile& r) { r.start = value; }; };
  const auto overlaps = [](std::uint32_t value) {
    return [value](FoundFile& r) { r.overlap_count = value; };
  };
  const auto status = [](bool renamed, bool saved, bool active) {
    return [=](FoundFile& r) {
      r.renamed = renamed;
      r.saved = saved;
      r.active = active;
    };
  };
  const FileTime kHuge = FileTime{1} << 63;  // negative as a signed number
  const Case cases[] = {
      {kCheckColumn,
       {mark(&FoundFile::skip), mark(&FoundFile::save_failed), mark(&FoundFile::saved),
        set_checked(&FoundFile::checked), [](FoundFile&) {}}},
      {kNameColumn,
       {name_of(nullptr), name_of(""), name_of("File2"), name_of("file3"), name_of("file9"),
        name_of("file10"), name_of("File10a")}},
      {kTypeColumn, {type_of("\xC3\xA9"), type_of("Adobe PDF"), type_of("bitmap"), type_of("BITMAPS")}},
      {kConditionColumn,
       {condition(0xFF), condition(kConditionUnknown), condition(kConditionPoor),
        condition(kConditionModerate), condition(kConditionExcellent)}},
      {kFolderColumn, {path_of("\\"), path_of("\\a"), path_of("\\A\\b"), path_of("\\b")}},
      {kStatusColumn,
       {status(false, false, true), status(false, false, false), status(false, true, true),
        status(false, true, false), status(true, false, true), status(true, true, false)}},
      {kSizeColumn, {size(0), size(1023), size(1024), size(1'000'000'000'000)}},
      {kModifiedColumn, {modified(kHuge), modified(0), modified(5)}},
      {kCreatedColumn, {created(kHuge), created(0), created(5)}},
      {kAccessedColumn, {accessed(kHuge), accessed(0), accessed(5)}},
      {kStartSectorColumn,
       {start(0xFFFF'FFFF'0000'0001), start(7), start(0xFFFF'FFFF), start(0x1'0000'0000)}},
      {kCommentColumn, {overlaps(0), overlaps(1), overlaps(0x8000'0000)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ListHeaders()[static_cast<std::size_t>(c.column)]);
    store.BeginScan(ScanLimits{1'000'000, 512, false});
    std::vector<std::uint32_t> expected;
    for (const auto& set : c.ascending) {
      const std::uint32_t index = Add();
      set(At(index));
      expected.push_back(index);
    }
    std::vector<std::uint32_t> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(Sorted(reversed, c.column), expected);
    EXPECT_EQ(Sorted(reversed, c.column, SortDirection::Reversed), reversed);
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
      EXPECT_LT(CompareRecords(store, At(expected[i]), At(expected[i + 1]), c.column, context), 0)
          << "positions " << i << " and " << i + 1;
      EXPECT_GT(CompareRecords(store, At(expected[i + 1]), At(expected[i]), c.column, context), 0);
    }
  }
}

// Marks beyond a file's first one do not count: two skipped files are
// equal whatever else they carry, and equal rows keep their order, both
// ways round.
TEST_F(ResultSortTest, EqualRowsKeepTheirOrder) {
  const std::uint32_t a = Add("a"), b = Add("b"), c = Add("c");
  At(a).skip = 1;
  At(b).skip = 1;
  At(b).saved = 1;
  At(b).checked = 1;
  EXPECT_EQ(CompareRecords(store, At(a), At(b), kCheckColumn, context), 0);
  EXPECT_EQ(Sorted({b, c, a}, kCheckColumn), (std::vector<std::uint32_t>{b, a, c}));
  EXPECT_EQ(Sorted({a, c, b}, kCheckColumn), (std::vector<std::uint32_t>{a, b, c}));
  // Reversed is the ascending order turned around, equal rows included.
  EXPECT_EQ(Sorted({a, c, b}, kCheckColumn, SortDirection::Reversed),
            (std::vector<std::uint32_t>{c, b, a}));
}

// The start sector column sorts by the extent's sector once the scan has
// ended, and by the start field while it runs (the extent table is the scan
// worker's then).
TEST_F(ResultSortTest, StartSectorUsesTheScaledExtent) {
  FoundFileInput input;
  input.name = "clusters.doc";
  input.size = 4096;
  input.start = 100;
  input.condition = kConditionModerate;  // one extent at cluster 100
  store.AddFoundFile(input);
  const std::uint32_t extent = 0;
  const std::uint32_t bare = Add();  // start 50, no extent
  At(bare).start = 500;
  context.sectors_per_cluster = 8;
  EXPECT_EQ(StartSectorSortKey(store, At(extent), context), 800);
  EXPECT_EQ(StartSectorSortKey(store, At(bare), context), 500);
  EXPECT_EQ(Sorted({extent, bare}, kStartSectorColumn), (std::vector<std::uint32_t>{bare, extent}));
  context.scan_running = true;
  EXPECT_EQ(StartSectorSortKey(store, At(extent), context), 100);
}

// The sort works on keys taken from the records (the first bytes of the
// texts, the numbers): it must give exactly the order a plain stable sort
// with the comparator gives, also for high bytes, digits and long texts.
TEST_F(ResultSortTest, SortAgreesWithTheComparator) {
  std::mt19937 random(7);
  const std::string pieces[] = {"a", "B", "file", "0", "01", "9", "10", "\x80", "\xC3\xA9", ".", "_",
                                "zz", "123456789", "000000000000000000042", "\\Users\\someone\\", ""};
  std::vector<std::uint32_t> rows;
  for (int i = 0; i < 1500; ++i) {
    std::string name, type, path = "\\";
    const auto compose = [&](std::string& text) {
      for (int k = static_cast<int>(random() % 5); k >= 0; --k) text += pieces[random() % std::size(pieces)];
    };
    compose(name);
    compose(type);
    compose(path);
    const std::uint32_t index = Add();
    At(index).name = random() % 20 == 0 ? kNoText : Text(name);
    At(index).type_description = Text(type);
    At(index).path = Text(path);
    At(index).size = static_cast<std::int64_t>(random() % 4);
    rows.push_back(index);
  }
  for (const int column : {kNameColumn, kTypeColumn, kFolderColumn, kSizeColumn}) {
    SCOPED_TRACE(column);
    std::vector<std::uint32_t> expected = rows;
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t x, std::uint32_t y) {
      return CompareRecords(store, At(x), At(y), column, context) < 0;
    });
    EXPECT_EQ(Sorted(rows, column), expected);
  }
}

}  // namespace
}  // namespace qm
