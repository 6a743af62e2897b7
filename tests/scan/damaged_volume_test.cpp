// Real volumes with the damage disks really take. Sizes a damaged entry or
// record claims beyond what the file's data can hold: files whose size
// fields took a bit error are listed with the size their clusters hold,
// graded Poor and named in the log, and the files around them as before.
// Unreadable sectors of the first FAT: its copy stands in for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/le_reader.h"
#include "scan/deep_scan.h"
#include "scan/fast_scan.h"
#include "scan/file_data.h"
#include "support/fixtures.h"
#include "support/log_lines.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Listed {
  std::int64_t size = 0;
  int condition = 0;
  bool operator==(const Listed&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Listed& listed) {
    return out << listed.size << " bytes, condition " << listed.condition;
  }
};

// A scan of the image through the core: its records by path and name, and its log.
struct Scanned {
  explicit Scanned(Bytes image, const std::vector<test::ByteRange>& unreadable = {})
      : source(test::OpenMemorySource(std::move(image), unreadable)) {}

  void Fast() {
    FastScan scan(*source, store, flags, &log, front_end, ScanSettings{}, "image");
    ASSERT_EQ(scan.Run(), FastScanOutcome::Completed);
    volume = scan.TakeVolume();
  }
  void Complete() {
    ScanSettings settings;
    settings.type = ScanType::Complete;
    DeepScan scan(*source, store, flags, &log, front_end, settings, "image");
    scan.Run();
  }
  std::map<std::string, Listed> Files() const {
    std::map<std::string, Listed> files;
    for (std::uint32_t i = 0; i < store.Count(); ++i) {
      const FoundFile& record = store.Record(i);
      files[std::string(store.PathText(record)) + store.Text(record.name)] = {record.size, record.condition};
    }
    return files;
  }
  const FoundFile* Find(std::string_view name) const {
    for (std::uint32_t i = 0; i < store.Count(); ++i)
      if (store.Text(store.Record(i).name) == name) return &store.Record(i);
    return nullptr;
  }

  std::unique_ptr<SectorSource> source;
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  test::LogLines log;
  ResultStore store{front_end, flags, &log};
  std::unique_ptr<Volume> volume;
};

// The 32-byte directory entry whose first eleven bytes are `short_name`.
std::uint8_t* Entry(Bytes& image, const char (&short_name)[12]) {
  for (std::size_t at = 0; at + 32 <= image.size(); at += 32)
    if (std::memcmp(&image[at], short_name, 11) == 0) return &image[at];
  return nullptr;
}

// A floppy made by mkfs.fat and mtools. ALPHA.TXT (1000 bytes, clusters 2
// and 3) and BETA.TXT are deleted; RECYCLED\R.TXT (700 bytes) keeps its
// two-cluster chain. ALPHA's size takes a bit error in bit 30, R's becomes
// 0x7FFFFFFF.
Bytes FloppyWithBadSizes(Bytes* intact) {
  Bytes image = test::MakeFat12Image(
      "head -c 1000 /dev/zero | tr '\\0' a > a && head -c 700 /dev/zero | tr '\\0' r > r && printf b > b && "
      "mcopy -i \"$IMG\" a ::/ALPHA.TXT && mmd -i \"$IMG\" ::/RECYCLED && "
      "mcopy -i \"$IMG\" r ::/RECYCLED/R.TXT && mcopy -i \"$IMG\" b ::/BETA.TXT && "
      "mdel -i \"$IMG\" ::/ALPHA.TXT ::/BETA.TXT");
  if (image.empty()) return {};
  if (intact != nullptr) *intact = image;
  std::uint8_t* const alpha = Entry(image, "\xE5LPHA   TXT");
  std::uint8_t* const r = Entry(image, "R       TXT");
  if (alpha == nullptr || r == nullptr || LeReader(std::span(alpha, 32)).U16(26) != 2) return {};
  alpha[28 + 3] ^= 0x40;
  PutLe(r + 28, 0x7FFFFFFF, 4);
  return image;
}

TEST(FatSizeBounds, ASizeBeyondTheClustersIsCutToThemAndGradedPoor) {
  Bytes intact;
  Bytes image = FloppyWithBadSizes(&intact);
  if (image.empty()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  Scanned before(std::move(intact));
  before.Fast();
  Scanned scanned(std::move(image));
  scanned.Fast();

  std::map<std::string, Listed> files = scanned.Files();
  // The floppy's 2847 clusters of 512 bytes, less the folder and R.TXT's
  // two: every one from ALPHA's first cluster on is free.
  EXPECT_EQ(files["\\?LPHA.TXT"], (Listed{2844 * 512, kConditionPoor}));
  // An existing file holds its chain.
  EXPECT_EQ(files["\\RECYCLED\\R.TXT"], (Listed{1024, kConditionPoor}));
  EXPECT_EQ(scanned.log.CountContaining("\\?LPHA.TXT: recorded size 1073742824 bytes is more than its "
                                        "clusters hold - 1456128 bytes kept"),
            1u);
  EXPECT_EQ(scanned.log.CountContaining("\\RECYCLED\\R.TXT: recorded size 2147483647 bytes is more than its "
                                        "clusters hold - 1024 bytes kept"),
            1u);
  // Every other file is listed as on the undamaged volume.
  std::map<std::string, Listed> others = before.Files();
  ASSERT_EQ(others.size(), 3u);
  others.erase("\\?LPHA.TXT");
  others.erase("\\RECYCLED\\R.TXT");
  files.erase("\\?LPHA.TXT");
  files.erase("\\RECYCLED\\R.TXT");
  EXPECT_EQ(files, others);

  // What the cut size reads back is the chain's: R's bytes, then its slack.
  const FoundFile* r = scanned.Find("R.TXT");
  ASSERT_NE(r, nullptr);
  const auto data = LoadFoundFileData(*r, scanned.volume->Data(), UINT64_MAX);
  ASSERT_TRUE(data.has_value());
  ASSERT_EQ(data->size(), 1024u);
  EXPECT_EQ(std::count(data->begin(), data->begin() + 700, 'r'), 700);
}

// On a larger table the free clusters are counted stretch by stretch: a
// FAT16 volume of one-sector clusters whose only file, deleted, began at
// the first cluster, and whose size became 0x7FFFFFFF.
TEST(FatSizeBounds, ADeletedFileFromTheFirstClusterIsCutToEveryClusterOfTheVolume) {
  Bytes image = test::MakeFatImage("-F 16 -s 1", 8192,
                                   "printf x > a && mcopy -i \"$IMG\" a ::/ALPHA.TXT && mdel -i \"$IMG\" ::/ALPHA.TXT");
  if (image.empty()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  std::uint8_t* const alpha = Entry(image, "\xE5LPHA   TXT");
  ASSERT_NE(alpha, nullptr);
  ASSERT_EQ(LeReader(std::span(alpha, 32)).U16(26), 2);
  PutLe(alpha + 28, 0x7FFFFFFF, 4);
  LeReader boot(image);
  const std::uint64_t data_start =
      boot.U16(14) + std::uint64_t{boot.U8(16)} * boot.U16(22) + boot.U16(17) * 32 / 512;
  const std::uint64_t clusters = (boot.U32(32) != 0 ? boot.U32(32) : boot.U16(19)) - data_start;
  Scanned scanned(std::move(image));
  scanned.Fast();
  EXPECT_EQ(scanned.Files()["\\?LPHA.TXT"], (Listed{static_cast<std::int64_t>(clusters * 512), kConditionPoor}));
}

TEST(NtfsSizeBounds, ARealSizeBeyondTheRunsIsCutToThemInTheFastAndTheCompleteScan) {
  Bytes image = test::NtfsWithBadReportSize();
  ASSERT_FALSE(image.empty()) << "report.pdf's data attribute is not where the fixture had it";
  Scanned before(test::ReadGzFixture("ntfs.img.gz"));
  before.Fast();
  Scanned fast(image);
  fast.Fast();

  // Its runs map five clusters of 4 KiB.
  std::map<std::string, Listed> files = fast.Files();
  EXPECT_EQ(files["\\report.pdf"], (Listed{5 * 4096, kConditionPoor}));
  EXPECT_EQ(fast.log.CountContaining("\\report.pdf: recorded size 17179889184 bytes is more than its "
                                     "clusters hold - 20480 bytes kept"),
            1u);
  std::map<std::string, Listed> others = before.Files();
  EXPECT_EQ(others["\\report.pdf"], (Listed{20000, kConditionModerate}));
  others.erase("\\report.pdf");
  files.erase("\\report.pdf");
  EXPECT_EQ(files, others);

  // The sweep meets the record before it knows the cluster size: the
  // source (16 MiB) bounds it.
  Scanned complete(std::move(image));
  complete.Complete();
  const FoundFile* report = complete.Find("report.pdf");
  ASSERT_NE(report, nullptr);
  EXPECT_LE(+report->size, 16 << 20);
  EXPECT_EQ(+report->condition, kConditionPoor);
  EXPECT_EQ(complete.log.CountContaining("report.pdf: recorded size 17179889184 bytes"), 1u);
}

// A FAT16 volume of one-sector clusters with three folders of twenty
// deleted files each, long names and all: every folder spans clusters
// linked in the first sector of the FAT.
Bytes Fat16WithFoldersOfDeletedFiles() {
  return test::MakeFatImage(
      "-F 16 -s 1", 8192,
      "for d in Alpha Beta Gamma; do mkdir $d; for i in $(seq -w 1 20); do printf \"$d $i\" > \"$d/File number $i.txt\"; "
      "done; done && mcopy -s -i \"$IMG\" Alpha Beta Gamma ::/ && "
      "mdel -i \"$IMG\" '::/Alpha/*' '::/Beta/*' '::/Gamma/*'");
}

TEST(FatCopies, UnreadableSectorsOfTheFirstFatAreTakenFromTheSecondAndLogged) {
  const Bytes image = Fat16WithFoldersOfDeletedFiles();
  if (image.empty()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  const std::uint64_t first_fat = LeReader(image).U16(14);
  const std::uint64_t fat_sectors = LeReader(image).U16(22);
  Scanned intact(image);
  intact.Fast();
  ASSERT_EQ(intact.store.Count(), 60u);

  const struct {
    const char* what;
    std::vector<test::ByteRange> unreadable;
    std::string line;
    bool all_listed;  // else the folders' chains that sector held are lost
  } cases[] = {
      {"the first FAT's first two sectors", {{first_fat * 512, 1024}},
       "Sectors " + std::to_string(first_fat) + " to " + std::to_string(first_fat + 1) +
           " of the allocation table could not be read - taken from its copy",
       true},
      {"its first sector in both copies", {{first_fat * 512, 512}, {(first_fat + fat_sectors) * 512, 512}},
       "Sectors " + std::to_string(first_fat) + " to " + std::to_string(first_fat) +
           " of the allocation table could not be read - 1 of them in no copy",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scanned damaged(image, c.unreadable);
    damaged.Fast();
    EXPECT_EQ(damaged.log.CountContaining(c.line), 1u);
    if (c.all_listed) {
      EXPECT_EQ(damaged.Files(), intact.Files());
    } else {
      EXPECT_LT(damaged.store.Count(), 60u);
    }
  }
}

}  // namespace
}  // namespace qm
