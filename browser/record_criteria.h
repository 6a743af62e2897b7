#pragma once
// What the filter and the recovery settings' file selection both look at in
// a record: one of its three times, and a size range given in kilobytes.
#include <cstdint>

#include "common/checked_math.h"
#include "scan/found_file.h"

namespace qm {

// Which of a record's times a date range looks at.
enum FilterDateField : int { kFilterCreated = 1, kFilterModified = 2, kFilterAccessed = 3 };

// The record's time that `field` names (modified for any other value).
inline std::int64_t ChosenTime(const FoundFile& record, int field) {
  FileTime time = 0;
  switch (field) {
    case kFilterCreated:
      time = record.created;
      break;
    case kFilterAccessed:
      time = record.accessed;
      break;
    default:
      time = record.modified;
      break;
  }
  return static_cast<std::int64_t>(time);
}

// Kilobytes as bytes; bounds too large for 64 bits end at its limits.
inline std::int64_t KilobytesToBytes(std::int64_t kb) { return SaturatingMul(kb, std::int64_t{1024}); }

}  // namespace qm
