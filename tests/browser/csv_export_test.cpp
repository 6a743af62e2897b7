/*
 * Checks the text of the CSV export, from the header and single rows to whole exports written to a
 * string stream. The fixture has no catalogues, so its Add puts a file into the store and then
 * sets the type and times on the record directly; tests change further fields and compare the row
 * built from them. Plain builds the expected row for an ordinary file, and whole exports are the
 * header followed by such rows. One test installs a small filter to see which files are written
 * and in what order.
 */
#include "browser/csv_export.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/file_time.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

// 2012-03-05 09:04:07, shown as stored.
constexpr FileTime kSomeTime = FileTimeFromUnixSeconds(1330938247);
// The day has no leading zero, while hours, minutes and seconds have two digits.
constexpr char kSomeTimeText[] = "5 Mar 2012 - 09:04:07";

// Shows only files whose names begin with "keep", moving them to the front.
class KeepFilter : public RecordHooks {
 public:
  void CreateRoots() override {}
  void Classify(FoundFile&) override {}
  // Tells the store that a filter is on, so added files are put to PassesFilter.
  bool FiltersEnabled() const override { return true; }
  bool PassesFilter(const FoundFile& record) override {
    return std::string_view(store->Text(record.name)).starts_with("keep");
  }
  void CatalogueAddFile(FoundFile&) override {}
  void CountsChanged(std::uint32_t, std::uint32_t) override {}
  // Must point to the store before the first file is added, as PassesFilter reads the names
  // through it.
  const ResultStore* store = nullptr;
};

class ExportCsvTest : public ::testing::Test {
 protected:
  ExportCsvTest() { store.BeginScan(ScanLimits{1'000'000, 512, false}); }

  // Adds a file and returns its record (where it was added: use only without
  // a filter), with the fields the catalogues would have filled set directly.
  FoundFile& Add(std::string_view name, std::string_view path = "\\Docs",
                 std::uint8_t condition = kConditionModerate) {
    FoundFileInput input;
    input.name = name;
    input.path = path;
    input.size = 4096;
    input.start = 100;
    input.condition = condition;
    // Read before the file is added: without a filter the new record lands in exactly this slot.
    // The check after the call makes sure that a record was added before its fields are filled in.
    const std::uint32_t slot = store.Count();
    store.AddFoundFile(input);
    EXPECT_EQ(store.Count(), slot + 1);
    FoundFile& record = store.MutableRecord(slot);
    record.type_description = store.Pool().PoolAddText("Word document", false, false);
    record.modified = record.created = record.accessed = kSomeTime;
    return record;
  }
  TextRef Text(std::string_view text) { return store.Pool().PoolAddText(text, false, false); }
  std::string Row(const FoundFile& record, std::int64_t sectors_per_cluster = 0) {
    // With the default of 0 sectors per cluster the start is written as it stands, which is why
    // the plain rows say 100.
    return CsvRow(store, record, CsvOptions{false, sectors_per_cluster});
  }
  // The row of a Moderate, deleted \Docs file with every time at kSomeTime
  // and the given start sector and comment.
  static std::string Plain(std::string_view name, std::string_view start,
                           std::string_view comment = "No Overlaps") {
    // The pieces are joined without any quoting, so this fits just names and comments that hold no
    // comma, quote or line break.
    const std::string time = kSomeTimeText;
    return std::string(name) + ",Word document,Moderate,\\Docs,Deleted,4096," + time + "," + time +
           "," + time + "," + std::string(start) + "," + std::string(comment) + "\r\n";
  }

  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
};

TEST(ExportCsvHeader, IsTheExactFirstLine) {
  EXPECT_EQ(CsvHeader(),
            "File Name,File Type,Condition,Folder,Status,Size,Modified,Creation Date,"
            "Accessed Date,Starting Sector,Comment\r\n");
}

TEST_F(ExportCsvTest, RowWithEveryPiece) {
  FoundFile& record = Add("report.doc", "\\Docs\\Work", kConditionPoor);
  record.active = 1;
  // Larger than 32 bits can hold, so a size cut to 32 bits would show here.
  record.size = 123'456'789'012;
  record.modified = FileTimeFromUnixSeconds(946684799);  // 1999-12-31 23:59:59
  record.created = 0;
  record.accessed = FileTimeFromUnixSeconds(951782400);  // 2000-02-29 00:00:00
  record.overlap_count = 2;
  record.overlap_name = Text("movie.avi");
  // The start is cluster 100 at 8 sectors per cluster, hence 800. The Poor file is called
  // Overwritten because it has overlaps, and the creation time of 0 becomes Unknown.
  EXPECT_EQ(Row(record, 8),
            "report.doc,Word document,Overwritten,\\Docs\\Work,Active,123456789012,"
            "31 Dec 1999 - 23:59:59,Unknown,29 Feb 2000 - 00:00:00,800,"
            "2 Overlaps - movie.avi is the largest overlapping file\r\n");
}

TEST_F(ExportCsvTest, ConditionWordsAndComments) {
  // Poor turns into Overwritten as soon as there is one overlap, while Moderate stays Moderate. A
  // value outside the known conditions, such as 7, reads Unknown. Without the name of the
  // overlapping file the comment stops after the count, and a count of 1 takes the singular.
  const struct {
    std::uint8_t condition;
    std::uint32_t overlaps;
    const char* overlap_name;  // null: none
    const char* word;
    const char* comment;
  } cases[] = {
      {kConditionExcellent, 0, nullptr, "Excellent", "No Overlaps"},
      {kConditionModerate, 1, "a.jpg", "Moderate", "1 Overlap - a.jpg is the largest overlapping file"},
      {kConditionPoor, 0, nullptr, "Poor", "No Overlaps"},
      {kConditionPoor, 1, nullptr, "Overwritten", "1 Overlap"},
      {kConditionPoor, 3, nullptr, "Overwritten", "3 Overlaps"},
      {kConditionUnknown, 0, nullptr, "Unknown", "No Overlaps"},
      {7, 0, nullptr, "Unknown", "No Overlaps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    FoundFile& record = Add("f.doc");
    // Set on the record after it was added as Moderate, so the row is built from exactly this
    // value, even from 7.
    record.condition = c.condition;
    record.overlap_count = c.overlaps;
    if (c.overlap_name != nullptr) record.overlap_name = Text(c.overlap_name);
    std::string expected = Plain("f.doc", "100", c.comment);
    // Replaces the first Moderate in the row, the one in the condition column; its length is 8.
    expected.replace(expected.find("Moderate"), 8, c.word);
    EXPECT_EQ(Row(record), expected);
  }
}

TEST_F(ExportCsvTest, TimesFrom1981OnAndUnknownBefore) {
  // The limit is the first second of 1981: 347155200 is written as a date, and 347155199, one
  // second less, as Unknown. The other cases test leap days, the end of a month, afternoon hours
  // on a 24-hour clock and a day with two digits.
  const struct {
    FileTime time;
    const char* text;
  } cases[] = {
      {0, "Unknown"},
      {FileTimeFromUnixSeconds(347155199), "Unknown"},  // 1980-12-31 23:59:59
      {FileTimeFromUnixSeconds(315532800), "Unknown"},  // 1980-01-01, the first FAT time
      {FileTimeFromUnixSeconds(347155200), "1 Jan 1981 - 00:00:00"},
      {FileTimeFromUnixSeconds(1709251199), "29 Feb 2024 - 23:59:59"},
      {FileTimeFromUnixSeconds(4354819199), "31 Dec 2107 - 23:59:59"},  // the last FAT time
      {FileTimeFromUnixSeconds(1330938247), "5 Mar 2012 - 09:04:07"},
      {FileTimeFromUnixSeconds(1719878400 + 13 * 3600 + 5 * 60 + 9), "2 Jul 2024 - 13:05:09"},
      {FileTimeFromUnixSeconds(1727740800 - 1), "30 Sep 2024 - 23:59:59"},
      {FileTimeFromUnixSeconds(1733011200 + 12 * 86400), "13 Dec 2024 - 00:00:00"},
      {~FileTime{0}, "Unknown"},  // not a time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FoundFile& record = Add("t.doc");
    // All three times get the same value, so each case checks the three date columns at once.
    record.modified = record.created = record.accessed = c.time;
    const std::string t = c.text;
    EXPECT_EQ(Row(record), "t.doc,Word document,Moderate,\\Docs,Deleted,4096," + t + "," + t + "," +
                               t + ",100,No Overlaps\r\n");
  }
}

TEST_F(ExportCsvTest, StartingSector) {
  // A Moderate file has one extent at its first cluster, still in clusters.
  FoundFile& listed = Add("listed.doc");
  EXPECT_EQ(Row(listed, 8), Plain("listed.doc", "800"));
  // Zero or a negative number of sectors per cluster means no scaling, so the cluster number
  // itself is written.
  EXPECT_EQ(Row(listed, 0), Plain("listed.doc", "100"));
  EXPECT_EQ(Row(listed, -1), Plain("listed.doc", "100"));
  // Once the overlap check has scaled it, it is not scaled again.
  Extent& extent = store.Extents()[static_cast<std::size_t>(+listed.first_extent)];
  extent.start = 800;
  // With the mark cleared, 800 already counts sectors; scaling it again by 8 would give 6400.
  extent.in_clusters = 0;
  EXPECT_EQ(Row(listed, 8), Plain("listed.doc", "800"));

  // Without an extent: the low 32 bits of the start, signed.
  FoundFile& bare = Add("bare.doc", "\\Docs", kConditionUnknown);
  ASSERT_EQ(+bare.first_extent, -1);
  // Added as Unknown, the file got no extent. The condition is changed afterwards so that the row
  // matches what Plain builds, without giving it one.
  bare.condition = kConditionModerate;
  // The low 32 bits are 5. The start is not multiplied by the 8 sectors per cluster, as there is
  // no extent to say that it counts clusters.
  bare.start = 0x1'0000'0005;
  EXPECT_EQ(Row(bare, 8), Plain("bare.doc", "5"));
  bare.start = 0xFFFF'FFFF;
  EXPECT_EQ(Row(bare, 8), Plain("bare.doc", "-1"));
}

TEST_F(ExportCsvTest, QuotesFieldsThatHoldCommasQuotesOrLineBreaks) {
  FoundFile& record = Add("say \"hi\", bye.doc", "\\Mine, yours");
  // The comma in the overlapping file's name forces quotes around the whole comment, not just
  // around the name.
  record.overlap_count = 1;
  record.overlap_name = Text("a,b.jpg");
  EXPECT_EQ(Row(record),
            "\"say \"\"hi\"\", bye.doc\",Word document,Moderate,\"\\Mine, yours\",Deleted,4096," +
                std::string(kSomeTimeText) + "," + kSomeTimeText + "," + kSomeTimeText +
                ",100,\"1 Overlap - a,b.jpg is the largest overlapping file\"\r\n");

  FoundFile& broken = Add("x.doc", "\\line\r\nbreak");
  broken.type_description = Text("\"quoted\"");
  // The line break stays in the field as it is, inside the quotes, so one row can span two lines
  // of the output. The quotes within the type are doubled, and the enclosing pair makes three in a
  // row at each end.
  const std::string row = Row(broken);
  EXPECT_NE(row.find(",\"\"\"quoted\"\"\",Moderate,\"\\line\r\nbreak\",Deleted,"), std::string::npos)
      << row;
}

TEST_F(ExportCsvTest, ExportsEveryFileOrOnlyThoseThatPassTheFilter) {
  KeepFilter filter;
  filter.store = &store;
  // From here on a passing file trades places with the first hidden one. After drop1, keep1 the
  // order is keep1, drop1; after drop2, keep2 it is keep1, keep2, drop2, drop1, the order expected
  // below.
  store.SetHooks(&filter);
  Add("drop1.doc");
  Add("keep1.doc");
  Add("drop2.doc");
  Add("keep2.doc");
  ASSERT_EQ(store.FilesShown(), 2u);
  // The filter moved the added records; fill in what Add set on each again.
  for (std::uint32_t i = 0; i < store.Count(); ++i) {
    FoundFile& record = store.MutableRecord(i);
    record.type_description = Text("Word document");
    record.modified = record.created = record.accessed = kSomeTime;
  }
  const struct {
    bool filter_on;
    std::string rows;
  } cases[] = {
      {true, Plain("keep1.doc", "100") + Plain("keep2.doc", "100")},
      {false, Plain("keep1.doc", "100") + Plain("keep2.doc", "100") + Plain("drop2.doc", "100") +
                  Plain("drop1.doc", "100")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter_on);
    std::ostringstream out;
    // The flag limits the export to the files shown; without it the hidden ones follow in the
    // store's order.
    ExportCsv(store, out, CsvOptions{c.filter_on, 0});
    EXPECT_EQ(out.str(), CsvHeader() + c.rows);
  }
}

TEST_F(ExportCsvTest, FollowsTheListsOrder) {
  Add("first.doc");
  Add("second.doc");
  const std::uint32_t order[] = {1, 0, 7};  // 7: past the store's records
  std::ostringstream out;
  // The list holds record numbers and sets the order of the rows. Number 7 has no record among the
  // two in the store and is passed over without a row.
  ExportCsv(store, out, CsvOptions{}, order);
  EXPECT_EQ(out.str(), CsvHeader() + Plain("second.doc", "100") + Plain("first.doc", "100"));
}

}  // namespace
}  // namespace qm
