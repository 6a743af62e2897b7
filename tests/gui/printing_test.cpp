// Printing the event log and the result listing to PDF: no printer needed,
// and the page count shows whether the page breaks follow the layout.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPrinter>
#include <QRegularExpression>
#include <fstream>
#include <sstream>

#include "browser/listing_layout.h"
#include "browser/ui/list_printer.h"
#include "common/file_time.h"
#include "shell/ui/event_log_window.h"
#include "support/pdf_pages.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using test::PdfPages;

// Printers write PDF files into the fixture's folder, so a test can compare the page count a print
// function returns with the pages in the file.
class PrintingTest : public ::testing::Test {
 protected:
  // A PDF printer writing into the test's folder.
  std::unique_ptr<QPrinter> Printer(const std::string& name, int copies = 1) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(dir.File(name).string()));
    printer->setCopyCount(copies);
    return printer;
  }

  test::TempDir dir;
  test::ScriptedFrontEnd front_end;
};

TEST_F(PrintingTest, LogPagesFollowTheLineHeightAndCopies) {
  EventLog log(dir.path() / "state");
  EXPECT_EQ(PrintLog(log, *Printer("off.pdf")), 0);  // logging off: nothing at all
  EXPECT_FALSE(std::filesystem::exists(dir.File("off.pdf")));

  log.EnableLogging(front_end);
  const int lines = 400;
  // The loop starts at 1 and appends 399 lines, while the flow below advances 400 times: the sum
  // holds because EnableLogging puts a line in the log itself.
  for (int i = 1; i < lines; ++i) log.AppendLogLine("Recovered \\Docs\\file.doc\r\n");

  auto printer = Printer("log.pdf");
  // The printout uses the printer's default font.
  const int line_height = QFontMetrics(QFont(), printer.get()).lineSpacing();
  // Replays the layout without printing, with the page and line height of the same printer, to get
  // the page count that PrintLog must reach. The assertion after it makes sure that at least one
  // page break is put to the test.
  PageFlow flow(PrintPageOf(*printer), line_height);
  for (int i = 0; i < lines; ++i) flow.Next();
  ASSERT_GT(flow.Pages(), 1);

  const int pages = PrintLog(log, *printer);
  EXPECT_EQ(pages, flow.Pages());
  EXPECT_EQ(PdfPages(dir.File("log.pdf")), pages);
  EXPECT_EQ(printer->docName(), "Quillmend Listing");

  // Each copy starts on a page of its own.
  EXPECT_EQ(PrintLog(log, *Printer("two.pdf", 2)), 2 * pages);
  // The copies are written out in the file itself, so both the returned count and the PDF double.
  EXPECT_EQ(PdfPages(dir.File("two.pdf")), 2 * pages);
}

class ListingPrintTest : public PrintingTest {
 protected:
  ListingPrintTest() { store.BeginScan(ScanLimits{1'000'000, 512, false}); }

  // Gives the records different names, sizes and starts: number 3 is file3.doc with 1003 bytes at
  // 103. The check at the end compares with the whole store, so the store must be empty before the
  // call.
  void AddFiles(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "file" + std::to_string(i) + ".doc";
      FoundFileInput input;
      input.name = name;
      input.path = "\\Docs";
      input.size = 1000 + i;
      input.start = 100 + static_cast<std::uint64_t>(i);
      input.condition = kConditionExcellent;
      input.modified = FileTimeFromUnixSeconds(1330938247);
      store.AddFoundFile(input);
    }
    ASSERT_EQ(store.Count(), static_cast<std::uint32_t>(count));
  }

  // Stands before the store because members are built in the order of declaration and the store's
  // initializer takes the flags.
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
};

TEST_F(ListingPrintTest, PagesMatchTheLayoutForEveryCopy) {
  const int files = 400;
  AddFiles(files);
  auto printer = Printer("list.pdf");
  // The layout functions give the count for one copy; PrintListing must reach it by really
  // printing.
  const int per_copy =
      ListingPageCount(PrintPageOf(*printer), ListingLineHeight(*printer), files);
  ASSERT_GT(per_copy, 1);

  const ListingOptions options{"/dev/sdb1 USBSTICK", false, 8, false};
  EXPECT_EQ(PrintListing(store, *printer, options), per_copy);
  EXPECT_EQ(PdfPages(dir.File("list.pdf")), per_copy);

  EXPECT_EQ(PrintListing(store, *Printer("copies.pdf", 2), options), 2 * per_copy);
  EXPECT_EQ(PdfPages(dir.File("copies.pdf")), 2 * per_copy);

  // The font is sized to put 240 characters across the page.
  const PrintPage page = PrintPageOf(*printer);
  const int width = QFontMetrics(ListingFont(*printer, page), printer.get()).averageCharWidth();
  // Fonts come in whole steps, so the width may be off by one plus a tenth: for a wanted width of
  // 20 that is 3 either way.
  EXPECT_NEAR(width, ListingCharacterWidth(page), 1 + ListingCharacterWidth(page) / 10);
}

TEST_F(ListingPrintTest, CommandWithAnEmptyListOnlySaysSo) {
  bool asked = false;
  // The callback stands in for the print dialog. It notes the call and accepts, so a command that
  // got past the empty list would be noticed.
  EXPECT_FALSE(PrintListingCommand(nullptr, front_end, store, ListingOptions{}, {},
                                   [&](QPrinter&) { return asked = true; }));
  EXPECT_FALSE(asked);
  ASSERT_EQ(front_end.messages.size(), 1u);
  EXPECT_EQ(front_end.messages[0].caption, "Nothing to print");
  EXPECT_EQ(front_end.messages[0].text,
            "List contains no files!  Please scan for files before trying to print the results.");

  // With files, a cancelled print dialog prints nothing.
  AddFiles(3);
  EXPECT_FALSE(PrintListingCommand(nullptr, front_end, store, ListingOptions{}, {},
                                   [&](QPrinter&) { return false; }));
  // Still the one message from the empty list: cancelling adds none.
  EXPECT_EQ(front_end.messages.size(), 1u);
}

}  // namespace
}  // namespace qm
