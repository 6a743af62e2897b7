/*
 * Reads the system clock and shifts it by the zone offset in force at that moment, daylight saving
 * included.
 */
#include "common/file_time.h"

namespace qm {

std::int64_t LocalUtcOffsetSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_gmtoff;
}

std::uint64_t LocalNowAsFileTime() {
  return FileTimeFromUnixSeconds(static_cast<std::int64_t>(std::time(nullptr)) +
                                 LocalUtcOffsetSeconds());
}

}  // namespace qm
