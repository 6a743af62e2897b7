/*
 * Checks what a row of the result list displays: its cell texts, check picture and background
 * colour, along with the selection totals over the shown rows. Fixture tests add a record through
 * the scan interface and then overwrite its fields, which gives direct control over combinations
 * of marks. ListContext holds what the record itself doesn't know, such as the cluster size and
 * whether a scan or another operation is running. Tests change it between calls, so the same
 * record can yield different texts.
 */
#include "browser/list_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "browser/selection.h"
#include "common/file_time.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

// 2012-03-05 09:04:07, shown as stored.
constexpr FileTime kSomeTime = FileTimeFromUnixSeconds(1330938247);

class ListTextsTest : public ::testing::Test {
 protected:
  ListTextsTest() { store.BeginScan(ScanLimits{1'000'000, 512, false}); }

  // Returns a reference into the store. The selection test holds six of these across later calls,
  // so it relies on records staying where they are while others are added.
  FoundFile& Add(std::string_view name = "report.doc", std::uint8_t condition = kConditionUnknown,
                 std::int64_t size = 4096) {
    FoundFileInput input;
    input.name = name;
    input.path = "\\Docs";
    input.size = size;
    input.start = 100;
    // The condition also decides about extents: in the start sector test a Moderate file has one
    // at its first cluster, an Unknown file none.
    input.condition = condition;
    // Taken before the call, because the new record lands at the old count. The check after it
    // matters for the loops below, which add identical files and need a separate record for each.
    const std::uint32_t slot = store.Count();
    store.AddFoundFile(input);
    EXPECT_EQ(store.Count(), slot + 1);
    FoundFile& record = store.MutableRecord(slot);
    record.modified = record.created = record.accessed = kSomeTime;
    return record;
  }
  std::string Cell(const FoundFile& record, int column) {
    return ListCellText(store, record, column, context);
  }

  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
  ListContext context;
};

TEST(ListHeaders, AreTheTwelveColumns) {
  const auto& headers = ListHeaders();
  EXPECT_EQ(std::string(headers[kCheckColumn]), "");
  EXPECT_EQ(std::string(headers[kNameColumn]), "File Name");
  EXPECT_EQ(std::string(headers[kCreatedColumn]), "Creation Date");
  EXPECT_EQ(std::string(headers[kAccessedColumn]), "Accessed Date");
  EXPECT_EQ(std::string(headers[kStartSectorColumn]), "Start Sector");
  EXPECT_EQ(std::string(headers[kCommentColumn]), "Comment");
}

TEST_F(ListTextsTest, EveryColumnOfARow) {
  // 123,456 / 1,024 = 120.5625, shown as 120.56 KB. In this list the Poor condition reads
  // "Overwritten".
  FoundFile& record = Add("report.doc", kConditionPoor, 123'456);
  record.type_description = store.Pool().PoolAddText("Word document", false, false);
  record.active = 1;
  record.overlap_count = 2;
  record.overlap_name = store.Pool().PoolAddText("movie.avi", false, false);
  record.created = 0;
  // Turns the start cluster into a sector: 100 * 8 gives the 800 expected below.
  context.sectors_per_cluster = 8;
  const char* expected[kListColumnCount] = {
      "", "report.doc", "Word document", "Overwritten", "\\Docs", "Active", "120.56 KB",
      "05 Mar 2012 - 09:04", "Unknown", "05 Mar 2012 - 09:04", "800",
      "2 Overlaps - movie.avi is the largest overlapping file"};
  for (int column = 0; column < kListColumnCount; ++column)
    EXPECT_EQ(Cell(record, column), expected[column]) << "column " << column;
}

// The unit is chosen before rounding: 1,048,575 is still below 1,024 * 1,024, so it stays in KB
// although 1023.999 rounds to 1024.00.
TEST(ListSizeText, StepsAt1024) {
  const struct {
    std::int64_t size;
    const char* text;
  } cases[] = {{0, "0 Bytes"},
               {1023, "1023 Bytes"},
               {1024, "1.00 KB"},
               {1048575, "1024.00 KB"},
               {1048576, "1.00 MB"},
               {1073741824, "1.00 GB"},
               {1'000'000'000'000, "931.32 GB"}};
  for (const auto& c : cases) EXPECT_EQ(ListSizeText(c.size), c.text) << c.size;
}

// Seconds are cut off, not rounded: 23:59:59 on the leap day stays 23:59 of that day. Zero means
// no date, while 1, a single 100 ns tick later, is already a real one.
TEST(ListDateText, DayMonthYearHourMinute) {
  const struct {
    FileTime time;
    const char* text;
  } cases[] = {
      {0, "Unknown"},
      {1, "01 Jan 1601 - 00:00"},
      {kSomeTime, "05 Mar 2012 - 09:04"},
      {FileTimeFromUnixSeconds(951782400 + 86399), "29 Feb 2000 - 23:59"},
      {FileTime{1} << 63, "Unknown"},  // no time at all
  };
  for (const auto& c : cases) EXPECT_EQ(ListDateText(c.time), c.text) << c.time;
}

TEST_F(ListTextsTest, ConditionAndCommentWhileOperationsRun) {
  FoundFile& record = Add("a.txt", kConditionUnknown);
  EXPECT_EQ(Cell(record, kConditionColumn), "Unknown");
  EXPECT_EQ(Cell(record, kCommentColumn), "No Overlaps");
  context.scan_running = true;
  // Both flags are set because a scan is an operation too. The condition text depends on the scan
  // flag, the comment text on the operation flag, as the next steps show by clearing just the
  // first.
  context.operation_running = true;
  EXPECT_EQ(Cell(record, kConditionColumn), "Checking");
  EXPECT_EQ(Cell(record, kCommentColumn), "N/A");
  // Decompressing an image is no scan: conditions are final.
  context.scan_running = false;
  EXPECT_EQ(Cell(record, kConditionColumn), "Unknown");
  EXPECT_EQ(Cell(record, kCommentColumn), "N/A");
  record.condition = kConditionExcellent;
  EXPECT_EQ(Cell(record, kConditionColumn), "Excellent");
}

TEST_F(ListTextsTest, StatusAndCheckPicture) {
  struct Case {
    bool checked, saved, save_failed, renamed, skip, active;
    const char* status;
    CheckPicture picture;
    bool unreadable = false;  // saved with sectors that read as zeros
  };
  // Saved and renamed show in the status just while the file is checked; otherwise it falls back
  // to Active or Deleted. For the picture, unchecked comes first, then a failed save beats skip,
  // and skip beats saved.
  const Case cases[] = {
      {false, false, false, false, false, true, "Active", CheckPicture::Unticked},
      {false, false, false, false, false, false, "Deleted", CheckPicture::Unticked},
      {true, false, false, false, false, false, "Deleted", CheckPicture::Ticked},
      {true, true, false, false, false, false, "Recovered", CheckPicture::Saved},
      {true, true, false, true, false, false, "Renamed", CheckPicture::Saved},
      {false, true, false, true, false, true, "Active", CheckPicture::Unticked},  // saved, since unchecked
      {true, false, true, false, false, true, "Save Failed", CheckPicture::SaveFailed},
      {true, false, true, false, true, true, "Save Failed", CheckPicture::SaveFailed},
      {true, true, false, false, true, true, "Recovered", CheckPicture::Skip},
      {true, true, false, false, false, false, "Recovered - Damaged", CheckPicture::Saved, true},
      {true, true, false, true, false, false, "Renamed - Damaged", CheckPicture::Saved, true},
      {false, true, false, false, false, false, "Deleted", CheckPicture::Unticked, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    FoundFile& record = Add();
    // Marks are written directly, since SetChecked would clear saved, save_failed and renamed and
    // make several of these rows impossible.
    record.checked = c.checked;
    record.saved = c.saved;
    record.save_failed = c.save_failed;
    record.renamed = c.renamed;
    record.skip = c.skip;
    record.active = c.active;
    record.unreadable = c.unreadable;
    EXPECT_EQ(Cell(record, kStatusColumn), c.status);
    EXPECT_EQ(CheckPictureOf(record), c.picture);
  }
}

TEST_F(ListTextsTest, RowBackgrounds) {
  struct Case {
    bool renamed, save_failed, highlighted, saved, checked, active;
    RowColour even, odd;
  };
  // Each of the first rows drops the mark that won before it, which proves the priority: renamed,
  // save failed, highlighted, then saved. Saved counts just while checked, so the fifth row shows
  // the Active colours.
  const Case cases[] = {
      {true, true, true, true, true, true, RowColour::Renamed, RowColour::Renamed},
      {false, true, true, true, true, true, RowColour::SaveFailed, RowColour::SaveFailed},
      {false, false, true, true, true, true, RowColour::Highlighted, RowColour::Highlighted},
      {false, false, false, true, true, false, RowColour::SavedEven, RowColour::SavedOdd},
      {false, false, false, true, false, true, RowColour::ActiveEven, RowColour::ActiveOdd},
      {false, false, false, false, true, false, RowColour::DeletedEven, RowColour::DeletedOdd},
  };
  for (const Case& c : cases) {
    FoundFile& record = Add();
    record.renamed = c.renamed;
    record.save_failed = c.save_failed;
    record.saved = c.saved;
    record.checked = c.checked;
    record.active = c.active;
    // Rows 0 and 7 stand for even and odd. The first three colours ignore the stripe, the others
    // alternate.
    EXPECT_EQ(RowBackground(record, 0, c.highlighted), c.even);
    EXPECT_EQ(RowBackground(record, 7, c.highlighted), c.odd);
  }
  const Rgb deleted_odd = RowColourRgb(RowColour::DeletedOdd);
  EXPECT_EQ(deleted_odd.red, 240);
  EXPECT_EQ(deleted_odd.green, 240);
  EXPECT_EQ(deleted_odd.blue, 255);
  EXPECT_EQ(RowColourRgb(RowColour::Renamed).red, 139);
}

TEST_F(ListTextsTest, StartSector) {
  // A Moderate file has one extent at its first cluster, still in clusters.
  FoundFile& clusters = Add("c.doc", kConditionModerate);
  EXPECT_EQ(ListStartSector(store, clusters, context), 100);  // cluster size not known
  context.sectors_per_cluster = 8;
  EXPECT_EQ(ListStartSector(store, clusters, context), 800);
  // The sector is a 32-bit number: it wraps, and a negative one is shown positive.
  Extent& extent = store.Extents()[static_cast<std::size_t>(+clusters.first_extent)];
  // 0x2000'0000 * 8 needs 33 bits, and the low 32 are all zero.
  extent.start = 0x2000'0000;  // 0x1'0000'0000 sectors
  EXPECT_EQ(ListStartSector(store, clusters, context), 0);
  // As a signed 32-bit number 0x8000'0008 is -2,147,483,640; without its sign that is 0x7FFF'FFF8.
  extent.start = 0x1000'0001;  // 0x8000'0008 sectors
  EXPECT_EQ(ListStartSector(store, clusters, context), 0x7FFF'FFF8);
  extent.start = 100;
  // While the scan runs the extent table is not read.
  context.scan_running = true;
  // The plain start field gives 100. Reading the extent would give 800, as the cluster size is
  // still 8.
  EXPECT_EQ(ListStartSector(store, clusters, context), 100);
  context.scan_running = false;

  FoundFile& bare = Add("b.doc", kConditionUnknown);
  // The unary plus makes a plain int copy, because the test macro binds its arguments by reference
  // and a packed field can't be bound that way.
  ASSERT_EQ(+bare.first_extent, -1);
  const struct {
    std::uint64_t start;
    std::int64_t shown;
  } cases[] = {
      {0x1'0000'0005, 5},                // the low half only
      {0xFFFF'FFFF, -1},                 // a signed 32-bit number
      {0xFFFF'FFFF'0000'0005, -5},       // negated: the high half is negative
      {0xFFFF'FFFF'FFFF'FFFB, 5},
  };
  // No extent means no scaling, even with 8 sectors per cluster set. The low half is read as
  // signed, then negated if the high half is negative: in the last case -5 becomes 5.
  for (const auto& c : cases) {
    bare.start = c.start;
    EXPECT_EQ(ListStartSector(store, bare, context), c.shown) << std::hex << c.start;
    EXPECT_EQ(Cell(bare, kStartSectorColumn), std::to_string(c.shown));
  }
}

TEST_F(ListTextsTest, CheckingClearsRecoveryMarksAndUncheckingAlsoSkip) {
  FoundFile& record = Add();
  const auto mark_all = [&] {
    record.saved = record.save_failed = record.renamed = record.skip = 1;
  };
  mark_all();
  SetChecked(record, true);
  EXPECT_EQ(+record.checked, 1);
  // The marks are unsigned bytes that add up as ints, so a sum of zero means that each one is
  // zero.
  EXPECT_EQ(record.saved + record.save_failed + record.renamed, 0);
  EXPECT_EQ(+record.skip, 1);
  mark_all();
  SetChecked(record, false);
  EXPECT_EQ(record.checked + record.saved + record.save_failed + record.renamed + record.skip, 0);
}

TEST_F(ListTextsTest, SelectionCountAndState) {
  // An empty list is neither None nor All, so callers must be ready for Partial with no files.
  EXPECT_EQ(ShownSelectionState(store, 0), SelectionState::Partial);  // empty
  EXPECT_EQ(SelectionStatusText(CountSelection(store, 0)), "0 Files 0 Bytes Selected");

  // Each size is double the one before, so a byte total shows exactly which files were counted.
  FoundFile& plain = Add("plain", kConditionUnknown, 1000);
  FoundFile& saved = Add("saved", kConditionUnknown, 2000);
  FoundFile& skipped = Add("skipped", kConditionUnknown, 4000);
  FoundFile& failed = Add("failed", kConditionUnknown, 8000);
  FoundFile& unchecked = Add("unchecked", kConditionUnknown, 16000);
  FoundFile& hidden = Add("past the shown files", kConditionUnknown, 32000);
  EXPECT_EQ(ShownSelectionState(store, 5), SelectionState::None);
  // hidden is checked too but sits at index 5, past the five rows counted, so its 32,000 bytes
  // must not appear in the total.
  for (FoundFile* record : {&plain, &saved, &skipped, &failed, &hidden}) record->checked = 1;
  saved.saved = 1;
  skipped.skip = 1;
  failed.save_failed = 1;

  const SelectionCount count = CountSelection(store, 5);
  // Just plain is left: files already saved, skipped or failed are checked but don't count as
  // selected.
  EXPECT_EQ(count.files, 1u);
  EXPECT_EQ(count.bytes, 1000u);
  EXPECT_EQ(count.skipped, 1u);
  EXPECT_EQ(count.unchecked, 1u);
  EXPECT_EQ(SelectionStatusText(count), "1 File 1000 Bytes Selected");
  EXPECT_EQ(ShownSelectionState(store, 5), SelectionState::Partial);
  unchecked.checked = 1;
  // The state looks at the check marks alone, so saved, skipped and failed files count towards
  // All. The totals still leave them out: 1,000 + 16,000 = 17,000 bytes, or 16.60 KB.
  EXPECT_EQ(ShownSelectionState(store, 5), SelectionState::All);
  EXPECT_EQ(SelectionStatusText(CountSelection(store, 5)), "2 Files 16.60 KB Selected");
}

}  // namespace
}  // namespace qm
