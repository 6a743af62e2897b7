// The Fast scan over FAT and NTFS volumes: the options it takes from the
// program's option word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scan/fast_scan.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

// The names of the files a Fast scan records with the option word.
std::multiset<std::string> ScannedNames(std::vector<std::uint8_t> image, std::uint32_t options) {
  const std::unique_ptr<SectorSource> source = test::OpenMemorySource(std::move(image));
  if (source == nullptr) {
    ADD_FAILURE() << "the image could not be opened";
    return {};
  }
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  ScanSettings settings;
  settings.progress_options = options;
  FastScan scan(*source, store, flags, nullptr, front_end, settings, "image");
  EXPECT_EQ(scan.Run(), FastScanOutcome::Completed);
  std::multiset<std::string> names;
  for (std::uint32_t i = 0; i < store.Count(); ++i) names.insert(store.Text(store.Record(i).name));
  return names;
}

// A FAT12 image with two deleted files, one of them of no length. Deleting
// a file leaves its first cluster in the entry; a zero length with a cluster
// is what an interrupted write leaves (an empty file has no cluster, and a
// record needs one), so the entry's size is cleared after the fact.
std::vector<std::uint8_t> FatWithEmptyDeletedFile() {
  std::vector<std::uint8_t> image = test::MakeFat12Image(
      "printf x > f && mcopy -i \"$IMG\" f ::/KEEP.BIN && mcopy -i \"$IMG\" f ::/ZERO.BIN && "
      "mdel -i \"$IMG\" ::/KEEP.BIN ::/ZERO.BIN");
  const std::string_view name = "ERO    BIN";
  std::vector<std::uint8_t> entry{0xE5};
  entry.insert(entry.end(), name.begin(), name.end());
  const auto at = std::search(image.begin(), image.end(), entry.begin(), entry.end());
  if (at == image.end()) return {};
  std::fill(at + 28, at + 32, std::uint8_t{0});
  return image;
}

TEST(FastScanOptions, FilesOfNoLengthAreLeftOutOnlyWhenTheOptionSaysSo) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> image;
    std::string empty;  // the deleted file of no length
    std::string other;  // a deleted file with data
  } cases[] = {
      {"FAT12", FatWithEmptyDeletedFile(), "?ERO.BIN", "?EEP.BIN"},
      {"NTFS", test::ReadGzFixture("ntfs.img.gz"), "empty.txt", "report.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.image.empty()) {
      ADD_FAILURE() << "no image (the FAT one needs mkfs.fat and mtools)";
      continue;
    }
    const std::multiset<std::string> all = ScannedNames(c.image, 0);
    EXPECT_EQ(all.count(c.empty), 1u);
    EXPECT_EQ(all.count(c.other), 1u);
    // The option word holds other bits too; only this one counts here.
    std::multiset<std::string> skipped = ScannedNames(c.image, kOptionSkipZeroLength | 0x22D8);
    EXPECT_EQ(skipped.count(c.empty), 0u);
    skipped.insert(c.empty);
    EXPECT_EQ(skipped, all);
  }
}

}  // namespace
}  // namespace qm
