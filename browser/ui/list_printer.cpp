/*
 * Draws the result listing and plain text lines on a QPrinter. Both print functions take the same
 * path: a QPainter starts the job, page and font are measured in device units, and a PageFlow
 * gives each line its top and says when to turn the page. The printer must be set up before either
 * runs, so the command wrapper chooses it first. Copies are repeated passes over the same lines
 * within one job.
 */
#include "browser/ui/list_printer.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "common/ui/qt_text.h"

namespace qm {
namespace {

// One line of text in a box one line high, cut at its right edge.
void DrawClipped(QPainter& painter, int left, int right, int top, int line_height,
                 const QString& text) {
  // A column whose left edge reaches its clip edge, such as left 500 and right 480, has no room
  // and stays blank.
  if (right <= left) return;
  painter.drawText(QRect(left, top, right - left, line_height),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

}  // namespace

PrintPage PrintPageOf(const QPrinter& printer) {
  const QPageLayout layout = printer.pageLayout();
  const int resolution = printer.resolution();
  // Both rectangles are in pixels at the printer's own resolution. The offsets are relative to the
  // sheet: a printable area starting at 150 on a sheet starting at 0 gives 150.
  const QRect sheet = layout.fullRectPixels(resolution);
  const QRect printable = layout.paintRectPixels(resolution);
  return PrintPage{sheet.width(), sheet.height(), printable.left() - sheet.left(),
                   printable.top() - sheet.top()};
}

QFont ListingFont(QPrinter& printer, const PrintPage& page) {
  const int target = ListingCharacterWidth(page);
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  // Arial has no thin face, so asking the font mapper for a thin weight has
  // always given its regular one; asking for Thin here would pick an
  // extra-light face where a stand-in has one, too faint on paper.
  font.setWeight(QFont::Normal);
  // Measure at a first guess and scale: character width follows pixel size.
  int pixels = std::max(1, target * 2);
  // With a target of 50 the first guess is 100 pixels; if that measures 44, the next size is 100 *
  // 50 / 44, rounded to 114. The round limit ends the search where rounding keeps it from
  // settling.
  for (int round = 0; round < 3; ++round) {
    font.setPixelSize(pixels);
    const int measured = QFontMetrics(font, &printer).averageCharWidth();
    // A measured width of zero must stop here, as it is the divisor below.
    if (measured <= 0 || measured == target) break;
    const int next = std::max(1, static_cast<int>(std::lround(1.0 * pixels * target / measured)));
    if (next == pixels) break;
    pixels = next;
  }
  return font;
}

int ListingLineHeight(QPrinter& printer) {
  const QFont font = ListingFont(printer, PrintPageOf(printer));
  return std::max(1, QFontMetrics(font, &printer).lineSpacing());
}

int CopiesToPrint(const QPrinter& printer) {
  // A printer that copies by itself already multiplies the job: with a count of 3, three passes
  // here would give nine copies.
  return printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
}

bool ChoosePrinter(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  return dialog.exec() == QDialog::Accepted;
}

int PrintTextLines(QPrinter& printer, std::span<const std::string_view> lines, const QFont* font) {
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  if (font) painter.setFont(*font);
  const int line_height = std::max(1, painter.fontMetrics().lineSpacing());
  const PrintPage page = PrintPageOf(printer);
  const int left = page.offset_x;
  // Text ends four offsets short of the sheet's width: 5000 wide with an offset of 100 gives lines
  // from 100 to 4600.
  const int right = page.width - 4 * page.offset_x;
  PageFlow flow(page, line_height);
  const int copies = CopiesToPrint(printer);
  for (int copy = 0; copy < copies; ++copy) {
    flow.BreakPage();
    for (const std::string_view line : lines) {
      const PageFlow::Place place = flow.Next();
      // The page must turn before drawing, or the line would land on the old sheet. Empty lines
      // also take a place, which keeps the spacing.
      if (place.new_page) printer.newPage();
      if (right > left && !line.empty()) {
        painter.drawText(QRect(left, place.top, right - left, line_height),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FromUtf8(line));
      }
    }
  }
  painter.end();
  // A job that was started counts as at least one page even without lines, so 0 keeps meaning that
  // the printer could not start.
  return std::max(1, flow.Pages());
}

int PrintListing(const ResultStore& store, QPrinter& printer, const ListingOptions& options,
                 std::span<const std::uint32_t> order) {
  printer.setDocName(FromUtf8(kListingDocumentName));
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  const PrintPage page = PrintPageOf(printer);
  const QFont font = ListingFont(printer, page);
  painter.setFont(font);
  const int line_height = std::max(1, QFontMetrics(font, &printer).lineSpacing());
  const auto columns = ListingColumns(page);
  const int right_edge = columns.back().clip_right;

  const QString title = FromUtf8(ListingTitle(options.drive_text));
  QStringList headers;
  for (const std::string_view header : ListingHeaders()) headers << FromUtf8(header);
  const std::uint32_t count = store.Count();
  const std::uint32_t files = ListedFileCount(store, options.filter_on);
  // The store index of the n-th listed file.
  const auto listed = [&](std::size_t n) { return order.empty() ? static_cast<std::uint32_t>(n) : order[n]; };
  const std::size_t lines = order.empty() ? files : order.size();

  PageFlow flow(page, line_height);
  // The next line's top, on a new page when the flow says so.
  const auto next_line = [&] {
    const PageFlow::Place place = flow.Next();
    if (place.new_page) printer.newPage();
    return place.top;
  };
  const int copies = CopiesToPrint(printer);
  for (int copy = 0; copy < copies; ++copy) {
    flow.BreakPage();
    // Title and header come once per copy, not on each page. The title takes the first line, the
    // second stays blank, the header is third and the files follow.
    DrawClipped(painter, columns[0].left, right_edge, next_line(), line_height, title);
    next_line();  // the header goes two lines lower
    const int header_top = next_line();
    for (std::size_t c = 0; c < kListingColumnCount; ++c)
      DrawClipped(painter, columns[c].left, columns[c].clip_right, header_top, line_height,
                  headers[static_cast<qsizetype>(c)]);
    for (std::size_t n = 0; n < lines; ++n) {
      const std::uint32_t index = listed(n);
      // Skipping comes before a line is taken from the flow, so an index past the store's end
      // leaves no gap on paper.
      if (index >= count) continue;
      const auto row = ListingRow(store, store.Record(index), options);
      const int top = next_line();
      for (std::size_t c = 0; c < kListingColumnCount; ++c)
        DrawClipped(painter, columns[c].left, columns[c].clip_right, top, line_height,
                    FromUtf8(row[c]));
    }
  }
  painter.end();
  return flow.Pages();
}

bool PrintListingCommand(QWidget* parent, FrontEnd& front_end, const ResultStore& store,
                         const ListingOptions& options, std::span<const std::uint32_t> order,
                         const std::function<bool(QPrinter&)>& choose_printer) {
  // This tests the whole store, not the filter: if the filter hides every file, the title and
  // header are still printed.
  if (store.Count() == 0) {
    front_end.ShowMessage(
        {"List contains no files!  Please scan for files before trying to print the results.",
         "Nothing to print", Icon::None});
    return false;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(FromUtf8(kListingDocumentName));
  const bool chosen = choose_printer ? choose_printer(printer) : ChoosePrinter(printer, parent);
  if (!chosen) return false;
  return PrintListing(store, printer, options, order) > 0;
}

}  // namespace qm
