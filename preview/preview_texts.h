#pragma once
// The text and hex panes' contents and the preview's own messages.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qm {

inline constexpr std::size_t kHexPaneBytes = 32'000;
inline constexpr std::size_t kRawTextBytes = 31'999;
inline constexpr std::size_t kTextPaneChars = 50'000;

inline constexpr std::string_view kPreviewNotAvailableText =
    "\r\n\r\nPreview Not Available\r\nFile data may be corrupted";
inline constexpr std::string_view kPreviewsSuspendedText =
    "\r\n\r\nPreviews are currently unavailable.\r\nTo ensure integrity of the file preview, the previews are "
    "temporarily suspended.\r\nPreviews will be available later in the scan, or when the scan has completed.";
inline constexpr std::string_view kWordProtectedText =
    "\r\n\r\nNo Preview Available\r\nPassword protected or unsupported\r\nversion of Word used to create file.";
inline constexpr std::string_view kSpreadsheetProtectedText =
    "\r\n\r\nNo Preview Available\r\nPassword protected or unsupported\r\nversion of Excel used to create file.";

// A tab and two upper-case hex digits for each of the first kHexPaneBytes.
std::string HexPaneText(std::span<const std::uint8_t> data);
// The first kRawTextBytes, control bytes and bytes from 0x80 up as spaces.
std::string RawPaneText(std::span<const std::uint8_t> data);
// A text file's (or an extracted document's) text for the text pane: line
// ends and printable ASCII kept, every other byte a space, at most
// kTextPaneChars characters.
std::string PlainPaneText(std::span<const std::uint8_t> data);

}  // namespace qm
