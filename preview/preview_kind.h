#pragma once
// What kind of preview fits a found file: chosen from its extension first,
// then from the first bytes of its data. The numbers are kept because the
// pane's explanatory pictures are chosen by them.
#include <cstdint>
#include <span>
#include <string_view>

namespace qm {

enum class PreviewKind : std::uint8_t {
  None = 0,  // no other kind applies: the raw text and hex panes only
  Picture = 1,
  CsvGrid = 3,
  SpreadsheetGrid = 4,
  PlainText = 5,
  ZipListing = 6,
  WordDocument = 7,
  CabListing = 8,
  NotAvailable = 9,  // data missing or failing validation
  WordTemplate = 10,
  RichText = 11,
  SpreadsheetProtected = 12,
  Pdf = 13,
  WordProtected = 14,
  Suspended = 15,
  Media = 17,
  MediaUnplayable = 19,  // the decoders are installed, yet this file cannot be played
  PdfWithoutText = 20,
  MediaClosing = 21,
  MediaCodecMissing = 22,  // the decoders that play most audio and video are not installed
  ProtectedAudio = 23,
  PictureDecoderMissing = 24,
  Nothing = 255,  // no file focused
};

// The pane's tabs, in their order.
enum class PreviewTab : std::uint8_t { Image = 0, Text = 1, Hex = 2, Map = 3 };

// What a preview asks of the tab in automatic mode.
enum class TabChoice : std::uint8_t { Keep, Image, Text };

// The kind a file's name gives (its extension compared whole and without
// regard to case); None when the extension names no preview.
PreviewKind KindByExtension(std::string_view file_name);
// True for ".m4a": the media preview plays it as audio only.
bool IsAudioOnlyExtension(std::string_view file_name);

// The kind after looking at the data's first bytes (more than 50 of them
// read), given the kind the extension chose. `file_size` is the file's whole
// size, which the JPEG check needs to know whether the data holds its end.
// `tab` is set to what a signature asks of the tab, left alone otherwise.
PreviewKind KindBySignature(PreviewKind by_extension, std::span<const std::uint8_t> data,
                            std::uint64_t file_size, TabChoice& tab);

// The tab a preview of `kind` selects in automatic mode once its panes are
// filled; `has_data` is false when nothing could be read.
TabChoice DefaultTab(PreviewKind kind, bool has_data);

}  // namespace qm
