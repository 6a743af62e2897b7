#pragma once
// Conversions for FILETIME values: 100-ns units since 1601-01-01, the time
// representation of NTFS and of every record the program keeps.
#include <cstdint>
#include <ctime>

namespace qm {

inline constexpr std::uint64_t kFileTimeTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01, in FILETIME ticks.
inline constexpr std::uint64_t kUnixEpochAsFileTime = 116'444'736'000'000'000;

constexpr std::uint64_t FileTimeFromUnixSeconds(std::int64_t seconds) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(kUnixEpochAsFileTime) +
                                    seconds * static_cast<std::int64_t>(kFileTimeTicksPerSecond));
}

// Seconds to add to UTC for the local wall-clock time at this moment.
std::int64_t LocalUtcOffsetSeconds();

// The current local wall-clock time expressed as a FILETIME without any
// zone conversion, the way FAT stores times.
std::uint64_t LocalNowAsFileTime();

}  // namespace qm
