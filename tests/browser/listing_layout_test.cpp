#include "browser/listing_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_time.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

// A small page whose numbers are easy to follow: lines 100 high, offsets 50.
constexpr PrintPage kPage{10'000, 1'000, 100, 50};

TEST(ListingColumns, SharesOfThePrintableWidthWithOnePercentGaps) {
  const auto columns = ListingColumns(kPage);
  // W = 9,800: a gap is 98, the first column 980 wide.
  EXPECT_EQ(columns[0].left, 0);
  EXPECT_EQ(columns[0].clip_right, 980 - 98);
  EXPECT_EQ(columns[1].left, 980 + 98);
  EXPECT_EQ(columns[2].left, 980 + 98 + 882 + 98);  // File Type takes 9 %
  const int shares[] = {10, 9, 5, 10, 7, 8, 8, 8, 8, 9, 8};
  for (std::size_t i = 0; i < kListingColumnCount; ++i) {
    EXPECT_EQ(columns[i].clip_right - columns[i].left, 9'800 * shares[i] / 100 - 98) << i;
  }
  // The columns and their gaps fill the printable width exactly.
  EXPECT_EQ(columns[10].clip_right + 98, 9'800);
  EXPECT_EQ(ListingCharacterWidth(kPage), (10'000 - 400) / 240);
  EXPECT_EQ(ListingCharacterWidth(PrintPage{100, 100, 40, 0}), 1);
}

// The pages and tops a run of lines gets.
std::vector<PageFlow::Place> Flow(const PrintPage& page, int line_height, int lines) {
  PageFlow flow(page, line_height);
  std::vector<PageFlow::Place> places;
  for (int i = 0; i < lines; ++i) places.push_back(flow.Next());
  return places;
}

TEST(PageFlow, BreaksBeforeALineWhoseBottomWouldPassTheLimit) {
  // The position starts at 50; a line's bottom may reach 1,000 - 2 * 50.
  const auto places = Flow(kPage, 100, 15);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(places[i].page, 0);
    EXPECT_EQ(places[i].top, 150 + 100 * i);
    EXPECT_FALSE(places[i].new_page);
  }
  EXPECT_EQ(places[6].top + 100, 850);  // the next line would end at 950
  // The next page goes on from twice the offset.
  EXPECT_TRUE(places[7].new_page);
  EXPECT_EQ(places[7].page, 1);
  EXPECT_EQ(places[7].top, 200);
  EXPECT_EQ(places[13].page, 1);
  EXPECT_EQ(places[13].top, 800);
  EXPECT_EQ(places[14].page, 2);

  // Three head lines, then seven lines a page.
  const struct {
    std::uint32_t files;
    int pages;
  } cases[] = {{0, 1}, {4, 1}, {5, 2}, {11, 2}, {12, 3}, {1'000, 144}};
  for (const auto& c : cases) EXPECT_EQ(ListingPageCount(kPage, 100, c.files), c.pages) << c.files;
}

TEST(PageFlow, EveryPageTakesALineAndCopiesStartAfresh) {
  // Lines taller than the page: one a page, never an empty page.
  const auto tall = Flow(PrintPage{1'000, 100, 10, 10}, 500, 3);
  EXPECT_EQ(tall[2].page, 2);
  EXPECT_EQ(ListingPageCount(PrintPage{1'000, 100, 10, 10}, 500, 0), 3);

  PageFlow flow(kPage, 100);
  flow.BreakPage();  // nothing printed yet: no blank page
  EXPECT_EQ(flow.Next().page, 0);
  EXPECT_EQ(flow.Pages(), 1);
  flow.BreakPage();
  const PageFlow::Place second = flow.Next();
  EXPECT_TRUE(second.new_page);
  EXPECT_EQ(second.page, 1);
  EXPECT_EQ(second.top, 150);  // a new copy starts where the first one did
  EXPECT_EQ(flow.Pages(), 2);
  EXPECT_EQ(PageFlow(kPage, 100).Pages(), 0);
}

TEST(ListingTexts, TitleHeadersAndSizes) {
  EXPECT_EQ(ListingTitle("/dev/sdb1 USBSTICK (7.45 GB)"),
            "Quillmend - /dev/sdb1 USBSTICK (7.45 GB) Scan results.");
  EXPECT_EQ(ListingHeaders()[9], "Start Sector");
  EXPECT_EQ(ListingHeaders()[7], "Created");
  const struct {
    std::int64_t size;
    const char* text;
  } sizes[] = {{0, "0 B"},
               {1023, "1023 B"},
               {1024, "1.00 KB"},
               {1536, "1.50 KB"},
               {1048575, "1024.00 KB"},
               {1048576, "1.00 MB"},
               {1073741824, "1.00 GB"},
               {5'000'000'000, "4.66 GB"},
               {-5, "-5 B"}};
  for (const auto& c : sizes) EXPECT_EQ(ListingSizeText(c.size), c.text) << c.size;
}

TEST(ListingTexts, DatesKeepTheirCalendarDateBefore1981) {
  const struct {
    FileTime time;
    const char* modified;
    const char* date;
  } cases[] = {
      {FileTimeFromUnixSeconds(1330938247), "5 Mar 2012 - 09:04:07", "05 Mar 2012 - 09:04"},
      {FileTimeFromUnixSeconds(157766399), "31 Dec 1974 - 23:59:59", "31 Dec 1974 - 23:59"},
      {0, "1 Jan 1601 - 00:00:00", "01 Jan 1601 - 00:00"},
      {FileTimeFromUnixSeconds(-2203891200), "1 Mar 1900 - 00:00:00", "01 Mar 1900 - 00:00"},  // no 29 Feb
      {FileTimeFromUnixSeconds(4354819199), "31 Dec 2107 - 23:59:59", "31 Dec 2107 - 23:59"},
      {FileTime{INT64_MAX}, "14 Sep 30828 - 02:48:05", "14 Sep 30828 - 02:48"},  // the last time
      {~FileTime{0}, "Unknown", "Invalid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListingModifiedText(c.time), c.modified);
    EXPECT_EQ(ListingDateText(c.time), c.date);
  }
}

class ListingRowTest : public ::testing::Test {
 protected:
  ListingRowTest() { store.BeginScan(ScanLimits{1'000'000, 512, false}); }

  FoundFile& Add(std::string_view name) {
    FoundFileInput input;
    input.name = name;
    input.path = "\\Docs";
    input.size = 4096;
    input.start = 100;
    input.condition = kConditionModerate;
    const std::uint32_t slot = store.Count();
    store.AddFoundFile(input);
    EXPECT_EQ(store.Count(), slot + 1);
    FoundFile& record = store.MutableRecord(slot);
    record.type_description = store.Pool().PoolAddText("Word document", false, false);
    record.modified = record.created = record.accessed = FileTimeFromUnixSeconds(1330938247);
    return record;
  }

  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
};

TEST_F(ListingRowTest, EveryColumn) {
  FoundFile& record = Add("report.doc");
  record.condition = kConditionPoor;
  record.overlap_count = 2;
  record.overlap_name = store.Pool().PoolAddText("movie.avi", false, false);
  record.active = 1;
  const auto row = ListingRow(store, record, ListingOptions{"sdb1", false, 8, false});
  const std::array<std::string, kListingColumnCount> expected = {
      "report.doc", "Word document", "Poor",  // never "Overwritten" on paper
      "\\Docs", "Active", "4.00 KB", "5 Mar 2012 - 09:04:07", "05 Mar 2012 - 09:04",
      "05 Mar 2012 - 09:04", "800", "2 Overlaps - movie.avi is the largest overlapping file"};
  EXPECT_EQ(row, expected);
  // While a scan runs the comments are not final.
  EXPECT_EQ(ListingRow(store, record, ListingOptions{"sdb1", false, 8, true})[10], "N/A");
}

TEST_F(ListingRowTest, StatusConditionAndStartSector) {
  FoundFile& record = Add("a.doc");
  const struct {
    std::uint8_t saved, checked, renamed;
    const char* status;
  } marks[] = {{0, 0, 0, "Deleted"}, {1, 0, 1, "Deleted"}, {1, 1, 0, "Recovered"},
               {1, 1, 1, "Renamed"}};
  for (const auto& m : marks) {
    record.saved = m.saved;
    record.checked = m.checked;
    record.renamed = m.renamed;
    EXPECT_EQ(ListingRow(store, record, {})[4], m.status);
  }
  const std::pair<std::uint8_t, const char*> conditions[] = {
      {0, "Unknown"}, {1, "Poor"}, {2, "Moderate"}, {3, "Excellent"}, {9, "Unknown"}};
  for (const auto& [condition, text] : conditions) {
    record.condition = condition;
    EXPECT_EQ(ListingRow(store, record, {})[2], text);
  }
  // The extent's start, scaled only when the cluster size is known; without
  // an extent the low half of the start field, as a signed number.
  EXPECT_EQ(ListingRow(store, record, {})[9], "100");
  record.first_extent = -1;
  record.start = 0x1'FFFF'FFFE;
  EXPECT_EQ(ListingRow(store, record, ListingOptions{"", false, 8, false})[9], "-2");
}

}  // namespace
}  // namespace qm
