// Names, paths, sizes, starts and times as a corrupt directory could hand
// them over: the store must reject or clamp, never read or write outside
// its records and texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/le_reader.h"
#include "common/silent_front_end.h"
#include "scan/result_store.h"

namespace {

// Each record: a 48-byte header of numbers, then a name and a path of the
// lengths it gives.
constexpr std::size_t kHeader = 48;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One store for every input, emptied by each new scan as the program's is.
  static qm::SilentFrontEnd front_end;
  static qm::OperationFlags flags;
  static qm::ResultStore store(front_end, flags, nullptr);
  store.BeginScan(qm::ScanLimits{1'000'000, 512, (size & 1) != 0});
  std::size_t at = 0;
  while (at + kHeader <= size) {
    qm::LeReader r(data + at, size - at);
    const std::size_t name_length = r.U16(0) % 600;
    const std::size_t path_length = r.U16(2) % 600;
    if (at + kHeader + name_length + path_length > size) break;
    if (r.U8(4) & 0x80) store.Extents().AddExtent(r.U32(5), r.U32(9), r.U8(4) & 1, 0);
    qm::FoundFileInput input;
    const char* text = reinterpret_cast<const char*>(data + at + kHeader);
    input.name = std::string_view(text, name_length);
    if (r.U8(4) & 2) input.path = std::string_view(text + name_length, path_length);
    input.size = static_cast<std::int64_t>(r.U64(13));
    input.start = r.U32(21);
    input.modified = r.U64(25);
    input.created = r.U64(33);
    input.accessed = r.U32(41);
    input.attributes = r.U8(45);
    input.condition = r.U8(46) & 3;
    input.first_extent = (r.U8(47) & 1) ? r.U8(47) >> 1 : -1;
    input.extent_count = (r.U8(47) & 0x80) ? 1 : -1;
    store.AddFoundFile(input);
    at += kHeader + name_length + path_length;
  }
  for (std::uint32_t i = 0; i < store.Count(); ++i) {
    const qm::FoundFile& record = store.Record(i);
    volatile std::size_t touched = std::string_view(store.Text(record.name)).size() +
                                   std::string_view(store.PathText(record)).size();
    (void)touched;
  }
  return 0;
}
