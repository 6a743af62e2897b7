/*
 * Reads the typed fields of a manual override against a disk's last sector and applies the result
 * to scan settings. A table separates three outcomes: refused, accepted but inactive, and accepted
 * and active.
 */
#include "session/manual_override.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Sectors count from 0, so this is a disk of 20480 sectors and 20480 is the first number that is
// out of range.
constexpr std::uint64_t kDiskLast = 20479;

TEST(ManualOverrideTest, TheFieldsAreCheckedAsOkChecksThem) {
  struct Case {
    const char* what;
    const char* spc;
    const char* start;
    const char* last;
    FileSystemKind file_system;
    bool valid;
    bool active;
  };
  // An accepted override is active as soon as one field departs from the defaults: range 0 to
  // 20479, no file system, cluster size 0. The range has to be readable and rising, and equal ends
  // are refused, while an unreadable cluster size merely falls back to 0.
  const Case cases[] = {
      {"the defaults", "0", "0", "20479", FileSystemKind::None, true, false},
      {"a partition's range", "0", "2048", "10239", FileSystemKind::None, true, true},
      {"a file system alone", "0", "0", "20479", FileSystemKind::Fat32, true, true},
      {"a cluster size alone", "8", "0", "20479", FileSystemKind::None, true, true},
      {"an unreadable cluster size counts as 0", "x", "0", "20479", FileSystemKind::None, true, false},
      {"start after last", "0", "500", "400", FileSystemKind::None, false, false},
      {"start equal to last", "0", "400", "400", FileSystemKind::None, false, false},
      {"last one beyond the disk", "0", "0", "20480", FileSystemKind::None, false, false},
      {"an empty start", "0", "", "400", FileSystemKind::None, false, false},
      {"a negative start", "0", "-1", "400", FileSystemKind::None, false, false},
      {"more than 32 bits", "0", "0", "4294967296", FileSystemKind::None, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<ManualOverride> read = ReadManualOverride(c.spc, c.start, c.last, c.file_system, 3, kDiskLast);
    ASSERT_EQ(read.has_value(), c.valid);
    // A refused row has no value to look into, so reading on would be an error.
    if (!read) continue;
    EXPECT_EQ(read->active, c.active);
    EXPECT_EQ(read->partition_choice, 3);
  }
}

TEST(ManualOverrideTest, AnActiveOverrideLimitsTheScan) {
  const std::optional<ManualOverride> read = ReadManualOverride("4", "2048", "10239", FileSystemKind::Fat16, 2, kDiskLast);
  ASSERT_TRUE(read && read->active);
  ScanSettings settings;
  read->ApplyTo(settings);
  EXPECT_TRUE(settings.override_active);
  EXPECT_EQ(settings.override_file_system, FileSystemKind::Fat16);
  EXPECT_EQ(settings.override_sectors_per_cluster, 4u);
  ASSERT_TRUE(settings.override_range.has_value());
  EXPECT_EQ(settings.override_range->First(), 2048u);
  EXPECT_EQ(settings.override_range->Last(), 10239u);
  EXPECT_EQ(settings.override_choice, 2u) << "kept with the results";

  ScanSettings untouched;
  // A default-constructed override is inactive, and applying it must leave the settings as they
  // were.
  ManualOverride{}.ApplyTo(untouched);
  EXPECT_FALSE(untouched.override_active);
  EXPECT_FALSE(untouched.override_range.has_value());
}

}  // namespace
}  // namespace qm
