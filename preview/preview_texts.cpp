#include "preview/preview_texts.h"

#include <algorithm>

namespace qm {

std::string_view PreviewExplanation(PreviewKind kind, bool truncated) {
  switch (kind) {
    case PreviewKind::None:
      return "No preview is available\nfor this type of file.";
    case PreviewKind::NotAvailable:
      return truncated ? "Preview Not Available\nThe file is larger than the part of it\n"
                         "a preview reads, and that part could not be shown."
                       : "Preview Not Available\nFile data may be corrupted.";
    case PreviewKind::SpreadsheetProtected:
      return "No Preview Available\nPassword protected or unsupported\nversion of Excel used to create file.";
    case PreviewKind::WordProtected:
      return "No Preview Available\nPassword protected or unsupported\nversion of Word used to create file.";
    case PreviewKind::Suspended:
      return "Previews are temporarily suspended.\n"
             "They will be available later in the scan,\nor when the scan has completed.";
    case PreviewKind::PdfWithoutText:
      return "This PDF file holds no text\nthat can be shown.";
    case PreviewKind::ProtectedAudio:
      return "Protected audio\nThis file plays only in the program it was bought for.";
    case PreviewKind::Media:
      return "Sound or video\nThis file cannot be played in the preview.";
    case PreviewKind::MediaClosing:
      return "Closing the media preview...";
    case PreviewKind::MediaUnplayable:
      return "This sound or video file cannot be played.\n"
             "Its data may be damaged, or it needs a decoder\nthat is not installed.";
    case PreviewKind::MediaCodecMissing:
      return "No decoder can play this file.\n"
             "The decoders for most audio and video come in the packages\n"
             "gstreamer1.0-libav, gstreamer1.0-plugins-good,\n"
             "gstreamer1.0-plugins-bad and gstreamer1.0-plugins-ugly.\n\n"
             "Click here for the command that installs them.";
    default:
      return {};
  }
}

std::string PaneExplanation(PreviewKind kind, bool truncated) {
  std::string text = "\r\n\r\n";
  for (const char c : PreviewExplanation(kind, truncated)) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

std::string HexPaneText(std::span<const std::uint8_t> data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t count = std::min(data.size(), kHexPaneBytes);
  // Filling with tabs leaves only the digits to write: 0x4F becomes a tab and "4F".
  std::string text(count * 3, '\t');
  for (std::size_t i = 0; i < count; ++i) {
    text[i * 3 + 1] = kDigits[data[i] >> 4];
    text[i * 3 + 2] = kDigits[data[i] & 0x0F];
  }
  return text;
}

std::string RawPaneText(std::span<const std::uint8_t> data) {
  const std::size_t count = std::min(data.size(), kRawTextBytes);
  std::string text(count, ' ');
  for (std::size_t i = 0; i < count; ++i)
    if (data[i] >= 0x20 && data[i] < 0x80) text[i] = static_cast<char>(data[i]);
  return text;
}

std::string PlainPaneText(std::span<const std::uint8_t> data) {
  const std::size_t count = std::min(data.size(), kTextPaneChars);
  std::string text(count, ' ');
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = data[i];
    // A tab byte is outside these ranges and becomes a space.
    if (byte == '\r' || byte == '\n' || (byte >= 0x20 && byte < 0x7F)) text[i] = static_cast<char>(byte);
  }
  return text;
}

}  // namespace qm
