#pragma once
// The printed result listing: the texts of its lines, where its columns sit
// on the page and on which page each line lands. All figures are in the
// printer's device units, so the printing code and the tests share them; no
// drawing happens here.
//
// The listing is a title line, a blank line, a header line and one line per
// listed file. Its columns take fixed shares of the printable width. The same
// line placement (PageFlow) serves the event log's printout.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scan/result_store.h"

namespace qm {

inline constexpr std::string_view kListingDocumentName = "Quillmend Listing";
inline constexpr std::size_t kListingColumnCount = 11;
// Lines above the first file: the title, a blank line and the header.
inline constexpr int kListingHeadLines = 3;

// A printer page in device units: the physical sheet and the offsets of the
// printable area from its left and top edges. Positions computed here are in
// the printer's drawing coordinates, whose origin is the top-left corner of
// the printable area (not of the sheet). The page-break test compares them
// with the sheet's height less twice the top offset, which is where the
// printable area ends when its top and bottom margins match.
struct PrintPage {
  int width = 0;
  int height = 0;
  int offset_x = 0;
  int offset_y = 0;
};

// One column of the listing: its text starts at `left` and is cut at `clip_right`.
struct ListingColumn {
  int left = 0;
  int clip_right = 0;
};

// The columns across the printable width W = width - 2 * offset_x, from the
// printable area's left edge. Each takes its share of W (10, 9, 5, 10, 7, 8,
// 8, 8, 8, 9 and 8 per cent), the next one starts 1 % of W after its end, and
// its text stops 1 % of W before its end; the gaps make up the last 10 %.
std::array<ListingColumn, kListingColumnCount> ListingColumns(const PrintPage& page);

// The average character width asked of the listing's font: 240 characters
// across the page less four times the left offset. At least 1.
int ListingCharacterWidth(const PrintPage& page);

// Places successive lines on pages. Before each line the position moves down
// one line height and the line's top goes there. A page ends before a line
// whose bottom plus twice the top offset would pass the page height; the
// next page starts from twice the top offset. The event log's printout uses
// the same rule, so no line is ever placed below the printable area, where a
// printer would drop it. A page always takes at least one line, so a line
// taller than the page cannot make blank pages.
class PageFlow {
 public:
  struct Place {
    int page = 0;  // from 0
    int top = 0;
    bool new_page = false;  // the line starts a page other than the first
  };

  PageFlow(const PrintPage& page, int line_height);

  Place Next();
  // Ends the page: the next line starts a new one (the next copy), at the
  // top offset as the first page did.
  void BreakPage();
  // Pages begun so far.
  int Pages() const { return lines_on_page_ > 0 ? page_ + 1 : 0; }

 private:
  long long height_;
  long long offset_y_;
  long long line_height_;
  long long position_;
  int page_ = 0;
  int lines_on_page_ = 0;
  bool forced_break_ = false;
};

// Pages one copy of the listing takes for `files` listed files.
int ListingPageCount(const PrintPage& page, int line_height, std::uint32_t files);

struct ListingOptions {
  // The drive selector's text, named in the title.
  std::string drive_text;
  // A filter is on: only the files that pass it are listed.
  bool filter_on = false;
  // Learned by the scan; scales extent starts still counted in clusters.
  std::int64_t sectors_per_cluster = 0;
  // A scan or other disk operation runs: the comments are not final yet.
  bool operation_running = false;
};

std::string ListingTitle(std::string_view drive_text);
const std::array<std::string_view, kListingColumnCount>& ListingHeaders();
// The files listed: the first ones of the store in its current order.
std::uint32_t ListedFileCount(const ResultStore& store, bool filter_on);
std::array<std::string, kListingColumnCount> ListingRow(const ResultStore& store,
                                                        const FoundFile& record,
                                                        const ListingOptions& options);

// Column texts that stand on their own.
std::string ListingSizeText(std::int64_t size);
// "5 Mar 2012 - 09:04:07", or "Unknown" for a value that is no date.
std::string ListingModifiedText(FileTime time);
// "05 Mar 2012 - 09:04", or "Invalid" for a value that is no date.
std::string ListingDateText(FileTime time);

}  // namespace qm
