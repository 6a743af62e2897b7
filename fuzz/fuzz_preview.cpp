// Arbitrary bytes as a found file under an arbitrary name, previewed as the
// preview pane has it built: the kind its name gives, the kind its first
// bytes give (with the GIF and JPEG checks), the tab choice, then the panes
// and whatever document text, grid or listing that kind extracts. The file
// is read back through the engine's file reader as a carved file from the
// first sector of an in-memory image.
//
//   name, a NUL, then the file's bytes (the name alone when there is no NUL)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "common/silent_front_end.h"
#include "disk/sector_source.h"
#include "disk/source_opening.h"
#include "preview/preview_builder.h"
#include "preview/preview_kind.h"

namespace {

constexpr std::size_t kSector = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* nul = std::find(data, data + size, 0);
  const std::string name(data, nul);
  const std::span<const std::uint8_t> bytes(nul == data + size ? nul : nul + 1, data + size);
  qm::IsAudioOnlyExtension(name);
  const qm::PreviewKind by_name = qm::KindByExtension(name);
  qm::TabChoice tab = qm::TabChoice::Keep;
  const qm::PreviewKind by_bytes = qm::KindBySignature(by_name, bytes, bytes.size(), tab);
  // A few bytes say too little to change the name's choice.
  if (bytes.size() <= 50 && (by_bytes != by_name || tab != qm::TabChoice::Keep)) std::abort();
  qm::DefaultTab(by_bytes, !bytes.empty());
  if (bytes.empty()) return 0;

  // The image ends on a whole sector; the file's size says where its data ends.
  std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
  image.resize((image.size() + kSector - 1) / kSector * kSector);
  static qm::SilentFrontEnd front_end;
  qm::SectorSource source(qm::MemoryOpener(std::move(image)));
  if (OpenScanImage(source, "fuzz.img", front_end) != qm::OpenOutcome::Opened) return 0;

  qm::PreviewRequest request;
  request.record.attributes = qm::kCarvedAttributes;
  request.record.condition = qm::kConditionModerate;
  request.record.size = static_cast<std::int64_t>(bytes.size());
  request.record.first_extent = -1;
  request.name = name;
  request.from.source = &source;
  request.from.bytes_per_sector = source.BytesPerSector();
  // One builder for every input, as the pane keeps one for every preview.
  static qm::PreviewBuilder builder;
  const qm::PreviewContent content = builder.Build(request);
  if (content.data_length > bytes.size()) std::abort();
  return 0;
}
