#pragma once
// Printing the result listing, and the printer set-up that the event log's
// printout shares. The layout (columns, lines, page breaks) comes from
// browser/listing_layout.h; this file only measures the printer and draws.
#include <QFont>
#include <functional>
#include <span>
#include <string_view>

#include "browser/listing_layout.h"
#include "common/front_end.h"
#include "scan/result_store.h"

class QPrinter;
class QWidget;

namespace qm {

// The printer's sheet and printable offsets in its device units.
PrintPage PrintPageOf(const QPrinter& printer);

// The listing's font: Arial (or the font that stands in for it) sized so
// that its average character is ListingCharacterWidth wide.
QFont ListingFont(QPrinter& printer, const PrintPage& page);
// The height of one listing line on this printer (font height plus leading).
int ListingLineHeight(QPrinter& printer);

// Copies the program prints itself: the printer's copy count unless the
// printer makes the copies on its own.
int CopiesToPrint(const QPrinter& printer);

// The print dialog: no page ranges, no selection. False when cancelled.
bool ChoosePrinter(QPrinter& printer, QWidget* parent);

// Prints `lines` top to bottom once per copy, each copy on new pages, in
// `font` (the printer's default font when null), one line per line height.
// Returns the number of pages printed; 0 when the printer could not start.
int PrintTextLines(QPrinter& printer, std::span<const std::string_view> lines, const QFont* font = nullptr);

// Prints the listed files of the store, once per copy, each copy on new
// pages. Returns the number of pages printed; 0 when the printer could not
// start.
// `order` holds the store indexes in the list's order (those past the
// store's count are left out); empty: the store's own order.
int PrintListing(const ResultStore& store, QPrinter& printer, const ListingOptions& options,
                 std::span<const std::uint32_t> order = {});

// The main window's Print command: says so when there is nothing to print,
// lets the user choose the printer (choose_printer; the print dialog by
// default), then prints. True when something was printed.
bool PrintListingCommand(QWidget* parent, FrontEnd& front_end, const ResultStore& store,
                         const ListingOptions& options, std::span<const std::uint32_t> order,
                         const std::function<bool(QPrinter&)>& choose_printer = {});

}  // namespace qm
