#include "preview/word_text.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "common/le_reader.h"

namespace qm {
namespace {

// A Word document's text starts 1024 bytes after its file information block.
// A block found near the start with a NUL there is taken for one whose text
// lies at the fixed offset 2560 of the data instead.
constexpr std::size_t kTextAfterBlock = 1024;
constexpr std::size_t kFixedTextStart = 2560;
constexpr std::size_t kBlockFarEnough = 1536;
// Non-zero bytes here mark a document Word encrypted or wrote in a version
// whose text does not follow at 1024.
constexpr std::size_t kProtectionBytes = 78;
// A template's text follows its compound file header and tables.
constexpr std::size_t kTemplateTextStart = 2560;
constexpr std::uint32_t kFallbackSector = 512;

std::optional<std::size_t> FindInformationBlock(std::span<const std::uint8_t> data, std::uint32_t bytes_per_sector) {
  const std::size_t step = bytes_per_sector ? bytes_per_sector : kFallbackSector;
  for (std::size_t at = 0; at < data.size() && data.size() - at >= 2; at += step)
    if (data[at] == 0xEC && data[at + 1] == 0xA5) return at;
  return std::nullopt;
}

// The text up to its first NUL; UTF-16 text, recognised by a NUL second
// byte, keeps only its low bytes. Copying stops at the NUL, so a short text
// at the start of a large buffer costs no more than the text.
std::string TextUpToNul(std::span<const std::uint8_t> text) {
  const bool utf16 = text.size() >= 2 && text[1] == 0;
  const std::size_t step = utf16 ? 2 : 1;
  std::string out;
  for (std::size_t i = 0; i < text.size() && text[i] != 0; i += step) out += static_cast<char>(text[i]);
  return out;
}

// Word writes a manual line break as 0B; a pair of them is shown as a line end.
void LineBreaksAsCrLf(std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\x0B' && text[i + 1] == '\x0B') {
      text[i] = '\r';
      text[i + 1] = '\n';
      ++i;
    }
  }
}

bool StartsWithUtf16(std::span<const std::uint8_t> data, std::string_view ascii) {
  if (data.size() < ascii.size() * 2) return false;
  for (std::size_t i = 0; i < ascii.size(); ++i)
    if (data[2 * i] != static_cast<std::uint8_t>(ascii[i])) return false;
  return true;
}

// An object pool holds the embedded objects' names, each after the marker
// C8 19 and up to a NUL: they are all the text such a template shows.
std::string ObjectCaptions(std::span<const std::uint8_t> data) {
  std::string out;
  std::size_t at = 0;
  while (at + 2 <= data.size()) {
    if (data[at] != 0xC8 || data[at + 1] != 0x19) {
      ++at;
      continue;
    }
    at += 2;
    const auto end = std::find(data.begin() + static_cast<std::ptrdiff_t>(at), data.end(), 0);
    out.append(data.begin() + static_cast<std::ptrdiff_t>(at), end);
    at = static_cast<std::size_t>(end - data.begin());
  }
  return out;
}

}  // namespace

WordText WordDocumentText(std::span<const std::uint8_t> data, std::uint32_t bytes_per_sector) {
  const std::optional<std::size_t> block = FindInformationBlock(data, bytes_per_sector);
  if (!block) return {PreviewKind::NotAvailable, {}};
  LeReader reader(data);
  if (reader.U8(*block + kProtectionBytes) != 0 || reader.U8(*block + kProtectionBytes + 1) != 0)
    return {PreviewKind::WordProtected, {}};

  WordText result{PreviewKind::PlainText, {}};
  const std::size_t after_block = *block + kTextAfterBlock;
  if (after_block < data.size()) {
    const std::size_t start =
        (*block >= kBlockFarEnough || data[after_block] != 0) ? after_block : kFixedTextStart;
    if (start < data.size()) result.text = TextUpToNul(data.subspan(start));
  }
  LineBreaksAsCrLf(result.text);
  if (result.text.empty()) result.kind = PreviewKind::NotAvailable;
  return result;
}

std::string WordTemplateText(std::span<const std::uint8_t> data) {
  if (data.size() <= kTemplateTextStart) return {};
  const std::span<const std::uint8_t> rest = data.subspan(kTemplateTextStart);
  if (StartsWithUtf16(rest, "ObjectPool")) return ObjectCaptions(rest);
  return TextUpToNul(rest);
}

}  // namespace qm
