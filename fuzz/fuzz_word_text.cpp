// Arbitrary bytes as the data of a Word document and of a Word template:
// the block search, the text copy and the object pool runs must stay inside
// the data and end. The first byte picks the sector size.
#include <cstddef>
#include <cstdint>
#include <span>

#include "preview/word_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::uint32_t kSectors[] = {512, 1024, 2048, 4096, 0, 1, 3, 64};
  const std::uint32_t sector = kSectors[data[0] % 8];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const qm::WordText text = qm::WordDocumentText(bytes, sector);
  if (text.kind == qm::PreviewKind::PlainText && text.text.empty()) __builtin_trap();
  qm::WordTemplateText(bytes);
  return 0;
}
