#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/le_reader.h"
#include "disk/medium.h"
#include "scan/ntfs_record.h"
#include "scan/ntfs_runs.h"
#include "support/fixtures.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A FILE record of `size` bytes whose update sequence array sits at 48 and
// whose attributes are just the end mark at 56.
Bytes EmptyRecord(std::size_t size) {
  Bytes record(size, 0);
  std::memcpy(record.data(), "FILE", 4);
  PutLe(&record[4], 48, 2);
  PutLe(&record[6], 1 + size / 512, 2);
  PutLe(&record[20], 56 + 2 * (size / 512), 2);
  PutLe(&record[56 + 2 * (size / 512)], 0xFFFFFFFF, 4);
  return record;
}

TEST(NtfsFileRecord, FixesUpEveryStrideOfALargeRecord) {
  Bytes record = EmptyRecord(4096);
  PutLe(&record[48], 0x0007, 2);  // the sequence number
  for (std::size_t i = 1; i <= 8; ++i) {
    PutLe(&record[48 + 2 * i], 0x1100 + i, 2);     // the saved words
    PutLe(&record[i * 512 - 2], 0x0007, 2);        // the stride ends as written to disk
  }
  ASSERT_TRUE(CheckFileRecord(record));
  for (std::size_t i = 1; i <= 8; ++i) EXPECT_EQ(LeReader(record).U16(i * 512 - 2), 0x1100 + i) << i;

  // A stale sequence number is accepted: deleted records often carry one.
  Bytes stale = EmptyRecord(1024);
  PutLe(&stale[510], 0x9999, 2);
  EXPECT_TRUE(CheckFileRecord(stale));
}

TEST(NtfsFileRecord, RefusesWhatIsNotAUsableRecord) {
  struct Case {
    const char* what;
    void (*change)(Bytes&);
  };
  const Case cases[] = {
      {"not FILE", [](Bytes& r) { r[0] = 'B'; }},
      {"update sequence offset too large", [](Bytes& r) { PutLe(&r[4], 8194, 2); }},
      {"attribute of length 0",
       [](Bytes& r) {
         PutLe(&r[20], 64, 2);
         PutLe(&r[64], 0x10, 4);
       }},
      {"no end mark inside the record", [](Bytes& r) { PutLe(&r[20], 1020, 2); }},
  };
  for (const Case& c : cases) {
    Bytes record = EmptyRecord(1024);
    c.change(record);
    EXPECT_FALSE(CheckFileRecord(record)) << c.what;
  }
  Bytes tiny(16, 0);
  std::memcpy(tiny.data(), "FILE", 4);
  EXPECT_FALSE(CheckFileRecord(tiny));
}

TEST(NtfsRuns, DecodesRelativeSignedAndSparseRuns) {
  // 0x20 clusters at 0x1000; 0x10 at 0x1000 - 0x100; 8 sparse; 4 at 0xF00 + 0x200.
  const Bytes list = {0x21, 0x20, 0x00, 0x10, 0x21, 0x10, 0x00, 0xFF,
                      0x01, 0x08, 0x21, 0x04, 0x00, 0x02, 0x00};
  const auto runs = DecodeRuns(list);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 4u);
  EXPECT_EQ((*runs)[0].start_cluster, 0x1000u);
  EXPECT_EQ((*runs)[1].start_cluster, 0xF00u);
  EXPECT_EQ((*runs)[1].length, 0x10u);
  EXPECT_TRUE((*runs)[2].sparse);
  EXPECT_EQ((*runs)[3].start_cluster, 0x1100u);

  EXPECT_FALSE(DecodeRuns(Bytes{0x21, 0x20, 0x00}));        // cut short
  EXPECT_FALSE(DecodeRuns(Bytes{0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0}));  // 9-byte length field
  Bytes endless;
  for (int i = 0; i < 400; ++i) endless.insert(endless.end(), {0x11, 0x01, 0x01});
  endless.push_back(0);
  EXPECT_FALSE(DecodeRuns(endless));  // longer than any real run list
}

TEST(NtfsRuns, ReadsThroughRunsWithHolesAsZeros) {
  // Clusters of 2 sectors; each sector holds its own number in every byte.
  Bytes disk(64 * 512);
  for (std::size_t s = 0; s < 64; ++s) std::memset(&disk[s * 512], static_cast<int>(s), 512);
  const auto source = test::OpenMemorySource(disk);
  ASSERT_NE(source, nullptr);
  const std::vector<DataRun> runs = {{10, 2, false}, {0, 1, true}, {4, 1, false}};
  // The file: sectors 20-23, a 2-sector hole, sectors 8-9.
  Bytes out(8 * 512, 0xAA);
  ASSERT_TRUE(ReadThroughRuns(*source, runs, 0, out, 512, 2));
  const int expected[] = {20, 21, 22, 23, 0, 0, 8, 9};
  for (std::size_t s = 0; s < 8; ++s) EXPECT_EQ(out[s * 512 + 7], expected[s]) << s;

  Bytes middle(600);  // from inside sector 21 across into sector 22
  ASSERT_TRUE(ReadThroughRuns(*source, runs, 700, middle, 512, 2));
  EXPECT_EQ(middle[0], 21);
  EXPECT_EQ(middle[599], 22);

  Bytes too_far(9 * 512);
  EXPECT_FALSE(ReadThroughRuns(*source, runs, 0, too_far, 512, 2));
}

}  // namespace
}  // namespace qm
