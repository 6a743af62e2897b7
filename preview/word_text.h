#pragma once
// The running text of Word documents and templates for the preview, taken
// from the data's first bytes by looking for known markers: the data of a
// deleted file may be incomplete, so no structure is followed.
#include <cstdint>
#include <span>
#include <string>

#include "preview/preview_kind.h"

namespace qm {

struct WordText {
  PreviewKind kind = PreviewKind::NotAvailable;
  // 8-bit text (of UTF-16 text only the low bytes), line breaks as CR LF.
  std::string text;
};

// A Word document: the file information block (EC A5) is looked for at the
// start of each sector; its text follows 1024 bytes later. PlainText with
// the text, NotAvailable (no block, or no text) or WordProtected.
WordText WordDocumentText(std::span<const std::uint8_t> data, std::uint32_t bytes_per_sector);

// A Word template: the text after its first 2560 bytes, or the embedded
// objects' captions when an object pool comes first.
std::string WordTemplateText(std::span<const std::uint8_t> data);

}  // namespace qm
