#pragma once
// NTFS file records ("FILE" records of the MFT) and their attributes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/le_reader.h"

namespace qm {

inline constexpr std::uint32_t kAttrStandardInformation = 0x10;
inline constexpr std::uint32_t kAttrFileName = 0x30;
inline constexpr std::uint32_t kAttrData = 0x80;
inline constexpr std::uint32_t kAttrEnd = 0xFFFFFFFF;
inline constexpr std::uint8_t kNamespaceDos = 2;
inline constexpr std::uint32_t kFileNameDirectoryFlag = 0x10000000;

// True when the buffer holds a usable FILE record. Applies the update
// sequence fix-up in place to every 512-byte stride inside the buffer; a
// stale sequence number is accepted (deleted records often carry one).
bool CheckFileRecord(std::span<std::uint8_t> record);

enum class AttributeWalk { EndMark, Malformed, Stopped };

// Visits each attribute (type, offset, length) of a fixed-up record from its
// first-attribute offset up to the end mark. The walk is malformed when an
// attribute has length 0, reaches past `limit` bytes, or there are more than
// `max_attributes`; it stops early when the visitor returns false.
template <typename Visit>
AttributeWalk WalkAttributes(std::span<const std::uint8_t> record, std::size_t limit,
                             int max_attributes, Visit&& visit) {
  LeReader r(record);
  limit = limit < record.size() ? limit : record.size();
  std::size_t offset = r.U16(20);
  for (int count = 0;; ++count) {
    if (offset + 8 > limit) return AttributeWalk::Malformed;
    const std::uint32_t type = r.U32(offset);
    if (type == kAttrEnd) return AttributeWalk::EndMark;
    const std::uint32_t length = r.U32(offset + 4);
    if (count >= max_attributes || length == 0 || length > limit - offset)
      return AttributeWalk::Malformed;
    if (!visit(type, offset, std::size_t{length})) return AttributeWalk::Stopped;
    offset += length;
  }
}

}  // namespace qm
