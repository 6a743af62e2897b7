// Arbitrary bytes as a rich-text document: groups, control words, hex
// escapes and binary runs must stay inside the data and end.
#include <cstddef>
#include <cstdint>
#include <span>

#include "preview/preview_texts.h"
#include "preview/rtf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qm::RtfText(std::span(data, size), qm::kTextPaneChars);
  return 0;
}
