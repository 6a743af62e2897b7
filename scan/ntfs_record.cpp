/*
 * Restores a raw FILE record in the caller's buffer, then walks its attribute headers to the end
 * mark. The order matters: a header crossing a stride's end would otherwise be read with sequence
 * bytes in it.
 */
#include "scan/ntfs_record.h"

#include <cstring>

#include "common/le_reader.h"

namespace qm {
namespace {

// The update sequence covers every 512 bytes of a record, whatever the
// sector size of the volume.
constexpr std::size_t kStride = 512;
constexpr std::size_t kMaxAttributeOffset = 0x4000;

void ApplyFixup(std::span<std::uint8_t> record, std::size_t array_offset, std::size_t count) {
  array_offset &= ~std::size_t{1};
  for (std::size_t i = 1; i < count; ++i) {
    // Entry 0 is the sequence number itself. For i = 1 the entry at array_offset + 2 goes back to
    // bytes 510 and 511.
    const std::size_t target = i * kStride - 2;
    const std::size_t source = array_offset + 2 * i;
    if (target + 2 > record.size() || source + 2 > record.size()) return;
    std::memcpy(&record[target], &record[source], 2);
  }
}

}  // namespace

bool CheckFileRecord(std::span<std::uint8_t> record) {
  LeReader r(record);
  if (!r.Has(0, 24) || std::memcmp(record.data(), "FILE", 4) != 0) return false;
  const std::size_t array_offset = r.U16(4);
  if (array_offset / 2 > 4096) return false;
  const std::size_t count = r.U16(6);
  if (array_offset >= 2) ApplyFixup(record, array_offset, count);

  std::size_t offset = r.U16(20);
  while (offset > 0 && offset < kMaxAttributeOffset) {
    if (!r.Has(offset, 8)) return false;
    if (r.U32(offset) == 0xFFFFFFFF) return true;
    const std::uint32_t length = r.U32(offset + 4);
    // A zero length would keep the walk on this attribute forever.
    if (length == 0) return false;
    offset += length;
  }
  return false;
}

}  // namespace qm
