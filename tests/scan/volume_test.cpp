#include "scan/volume.h"

#include <gtest/gtest.h>

#include "common/silent_front_end.h"
#include "support/fixtures.h"

namespace qm {
namespace {

// The figures of a retained-results file are untrusted: a damaged one must
// not describe a volume whose reads would size buffers from garbage.
TEST(ReopenVolume, RecordsNoFileSystemMakesAreRefusedOrMended) {
  const auto source = test::OpenMemorySource(test::ReadGzFixture("fat16.img.gz"));
  ASSERT_NE(source, nullptr);
  SilentFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  const VolumeContext context{*source, store, flags, nullptr, {}, nullptr};

  const struct {
    const char* what;
    FileSystemKind kind;
    std::uint32_t sectors_per_cluster;
    bool reopens;
  } cases[] = {
      {"FAT16, 4 sectors a cluster", FileSystemKind::Fat16, 4, true},
      {"no file system", FileSystemKind::None, 4, false},
      {"clusters of no size", FileSystemKind::Fat16, 0, false},
      {"2 MiB clusters", FileSystemKind::Ntfs, 4096, true},
      {"clusters beyond 2 MiB", FileSystemKind::Fat32, 4097, false},
      {"2^31 sectors a cluster", FileSystemKind::Ntfs, 1u << 31, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VolumeRecord record;
    record.file_system = c.kind;
    record.sectors_per_cluster = c.sectors_per_cluster;
    EXPECT_EQ(ReopenVolume(context, record) != nullptr, c.reopens);
  }

  // No MFT on this image, so the record's own size is what the reader keeps.
  for (const std::uint32_t size : {0u, 100u, 1000u, 0xFFFFFFFFu}) {
    VolumeRecord record;
    record.file_system = FileSystemKind::Ntfs;
    record.sectors_per_cluster = 8;
    record.mft_record_size = size;
    const auto volume = ReopenVolume(context, record);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->Record().mft_record_size, 1024u) << size;
  }
  VolumeRecord record;
  record.file_system = FileSystemKind::Ntfs;
  record.sectors_per_cluster = 8;
  record.mft_record_size = 4096;
  EXPECT_EQ(ReopenVolume(context, record)->Record().mft_record_size, 4096u);
}

}  // namespace
}  // namespace qm
