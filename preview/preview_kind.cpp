#include "preview/preview_kind.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "common/picture_checks.h"
#include "common/picture_extensions.h"
#include "common/text.h"

namespace qm {
namespace {

// Entries carry the leading dot because ExtensionOf returns it with the extension.
constexpr std::string_view kTextExtensions[] = {".htm", ".html", ".txt", ".nfo", ".ini", ".log",
                                                ".cpp", ".h",    ".c",   ".xml", ".css", ".inf"};
constexpr std::string_view kMediaExtensions[] = {
    ".wav", ".qt",  ".3gp", ".avi", ".mpeg", ".mpg", ".mov", ".rmi", ".mid", ".midi", ".rm",  ".ra",  ".m4b",
    ".wmv", ".wma", ".m4a", ".mp3", ".mp4",  ".vob", ".flv", ".xvid", ".mo3", ".ape", ".ac3", ".aac"};
constexpr std::pair<std::string_view, PreviewKind> kOwnExtensions[] = {
    {".zip", PreviewKind::ZipListing},   {".cab", PreviewKind::CabListing},
    {".csv", PreviewKind::CsvGrid},      {".xls", PreviewKind::SpreadsheetGrid},
    {".doc", PreviewKind::WordDocument}, {".m4p", PreviewKind::ProtectedAudio},
    {".rtf", PreviewKind::RichText},     {".dot", PreviewKind::WordTemplate},
    {".pdf", PreviewKind::Pdf}};

// From the last dot on; empty when the name has none.
std::string_view ExtensionOf(std::string_view file_name) {
  // Only the last dot counts: "report.tar.zip" gives ".zip", and a name ending in a dot gives just
  // ".".
  const std::size_t dot = file_name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : file_name.substr(dot);
}

bool Listed(std::string_view extension, std::span<const std::string_view> list) {
  return std::any_of(list.begin(), list.end(), [&](std::string_view each) { return CompareText(each, extension) == 0; });
}

// The size is compared first, so std::equal does not read past data shorter than the signature.
bool Starts(std::span<const std::uint8_t> data, std::initializer_list<std::uint8_t> bytes) {
  return data.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), data.begin());
}

}  // namespace

PreviewKind KindByExtension(std::string_view file_name) {
  const std::string_view extension = ExtensionOf(file_name);
  if (extension.empty()) return PreviewKind::None;
  if (Listed(extension, kPictureExtensions)) return PreviewKind::Picture;
  if (Listed(extension, kTextExtensions)) return PreviewKind::PlainText;
  if (Listed(extension, kMediaExtensions)) return PreviewKind::Media;
  for (const auto& [listed, kind] : kOwnExtensions)
    if (CompareText(listed, extension) == 0) return kind;
  return PreviewKind::None;
}

bool IsAudioOnlyExtension(std::string_view file_name) { return CompareText(ExtensionOf(file_name), ".m4a") == 0; }

PreviewKind KindBySignature(PreviewKind by_extension, std::span<const std::uint8_t> data, std::uint64_t file_size,
                            TabChoice& tab) {
  // A few bytes say little: short files keep the kind of their name.
  if (data.size() <= 50) return by_extension;
  // The bytes win over the name: a .docx is a ZIP archive inside, so it gets a member listing.
  if (Starts(data, {0x50, 0x4B, 0x03, 0x04})) return PreviewKind::ZipListing;
  // These four bytes, "GIF8", cover both GIF87a and GIF89a. A failed check returns before `tab` is
  // set, so the caller's value stands.
  if (Starts(data, {0x47, 0x49, 0x46, 0x38})) {
    if (!GifCheckPasses(data)) return PreviewKind::NotAvailable;
    tab = TabChoice::Image;
    return PreviewKind::Picture;
  }
  if (Starts(data, {0x89, 0x50, 0x4E, 0x47})) {
    tab = TabChoice::Image;
    return PreviewKind::Picture;
  }
  if (Starts(data, {0x25, 0x50, 0x44, 0x46})) {
    tab = TabChoice::Text;
    return PreviewKind::Pdf;
  }
  if (Starts(data, {0x7B, 0x5C, 0x72, 0x74})) return PreviewKind::RichText;
  // The compound-file signature one byte on: a real compound file (D0 CF
  // 11 E0) does not match and keeps the kind its name gave (a .doc stays a
  // Word document, an .xls a spreadsheet).
  if (Starts(data, {0xCF, 0x11, 0xE0, 0xA1})) return PreviewKind::WordDocument;
  // The two forms differ in the first segment, APP0 or APP1. A JPEG that opens with another one,
  // such as FF D8 FF DB, keeps the kind of its name.
  if (Starts(data, {0xFF, 0xD8, 0xFF, 0xE0}) || Starts(data, {0xFF, 0xD8, 0xFF, 0xE1})) {
    if (!JpegCheckPasses(data, file_size)) return PreviewKind::NotAvailable;
    tab = TabChoice::Image;
    return PreviewKind::Picture;
  }
  return by_extension;
}

TabChoice DefaultTab(PreviewKind kind, bool has_data) {
  switch (kind) {
    case PreviewKind::None:
    case PreviewKind::NotAvailable:
      // A GIF that failed its check still has bytes to show as raw text; without data there is
      // only the message.
      return has_data ? TabChoice::Text : TabChoice::Image;
    case PreviewKind::PlainText:
    case PreviewKind::WordDocument:
    case PreviewKind::WordTemplate:
    case PreviewKind::RichText:
    case PreviewKind::Pdf:
      return TabChoice::Text;
    case PreviewKind::ZipListing:
    case PreviewKind::CabListing:
      // Whether an archive can be listed is known only once it has been read, so the choice is
      // left to that step.
      return TabChoice::Keep;
    default:
      return TabChoice::Image;
  }
}

}  // namespace qm
