/*
 * Writes small NTFS master file tables into memory and checks what the reader makes of them. A
 * builder assembles one FILE record at a time, the fixture keeps the records by number, and a scan
 * lays them out on an in-memory disk and walks them into the result store, from which they are
 * looked up by name. Most tests hand the reader a finished layout; one has it derive the runs from
 * record 0 instead, and another passes record bytes straight to the parser with no table at all.
 * Records must be put in place before a scan, since the highest number decides where the disk
 * ends.
 */
#include "scan/ntfs_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/file_time.h"
#include "common/le_reader.h"
#include "scan/ntfs_record.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kRecordSize = 1024;
constexpr std::uint64_t kMftCluster = 4;  // clusters of 2 sectors: one record each
constexpr FileTime kWhen = FileTimeFromUnixSeconds(1'600'000'000);
// NTFS keeps the root directory in record 5, so a parent reference of 5 ends a path.
constexpr std::uint64_t kRoot = 5;

// Builds a FILE record attribute by attribute (no update sequence).
class RecordBuilder {
 public:
  // Flag 1 means in use and 2 means folder, so 0 is a deleted file and 3 a folder in use. Byte 20
  // holds the offset of the first attribute, byte 28 the allocated size and byte 44 the record's
  // own number.
  RecordBuilder(std::uint32_t number, std::uint16_t flags) : bytes_(kRecordSize, 0) {
    std::memcpy(bytes_.data(), "FILE", 4);
    PutLe(&bytes_[4], 48, 2);
    PutLe(&bytes_[20], 56, 2);
    PutLe(&bytes_[22], flags, 2);
    PutLe(&bytes_[28], kRecordSize, 4);
    PutLe(&bytes_[44], number, 4);
  }
  // Sets the four $STANDARD_INFORMATION times to the same moment. Leaving this call out gives a
  // record whose only times are those in its $FILE_NAME.
  RecordBuilder& Times(FileTime when) {
    const std::size_t at = Begin(kAttrStandardInformation, 24 + 72);
    for (const std::size_t field : {0, 8, 16, 24}) PutLe(&bytes_[at + 24 + field], when, 8);
    return *this;
  }
  // Can be called more than once for a file with several names; name space 1 is Win32 and 2 is
  // DOS. The parent takes six bytes, the record number part of a file reference. The length field
  // is one byte, so a name has at most 255 characters.
  RecordBuilder& Name(std::uint64_t parent, std::u16string_view name, std::uint8_t name_space = 1,
                      bool directory = false, std::uint64_t size = 0) {
    // Attribute lengths are rounded up to a multiple of 8: "gone.txt" needs 24 + 66 + 16 = 106
    // bytes and takes 112.
    const std::size_t length = (24 + 66 + 2 * name.size() + 7) & ~std::size_t{7};
    const std::size_t at = Begin(kAttrFileName, length);
    const std::size_t content = at + 24;
    PutLe(&bytes_[content], parent, 6);
    for (const std::size_t field : {8, 16, 24, 32}) PutLe(&bytes_[content + field], kWhen, 8);
    PutLe(&bytes_[content + 48], size, 8);
    PutLe(&bytes_[content + 56], directory ? kFileNameDirectoryFlag : 0x20, 4);
    bytes_[content + 64] = static_cast<std::uint8_t>(name.size());
    bytes_[content + 65] = name_space;
    for (std::size_t i = 0; i < name.size(); ++i) PutLe(&bytes_[content + 66 + 2 * i], name[i], 2);
    return *this;
  }
  // The size is only declared: the attribute has room for 8 content bytes whatever is passed,
  // which lets a test claim more than a record can hold.
  RecordBuilder& Resident(std::uint32_t size) {
    const std::size_t at = Begin(kAttrData, 24 + 8);
    PutLe(&bytes_[at + 16], size, 4);
    return *this;
  }
  RecordBuilder& NonResident(const Bytes& runs, std::uint64_t size) {
    // The extra byte leaves a zero after the runs, which ends the run list. Three run bytes give
    // 64 + 3 + 1 = 68, rounded up to 72.
    const std::size_t at = Begin(kAttrData, (64 + runs.size() + 1 + 7) & ~std::size_t{7});
    bytes_[at + 8] = 1;
    PutLe(&bytes_[at + 32], 64, 2);
    PutLe(&bytes_[at + 48], size, 8);
    std::memcpy(&bytes_[at + 64], runs.data(), runs.size());
    return *this;
  }
  Bytes Done() {
    // The type 0xFFFFFFFF ends the attribute list. The bytes are returned as a copy, so the result
    // outlives a builder that was a temporary.
    PutLe(&bytes_[next_], 0xFFFFFFFF, 4);
    return bytes_;
  }

 private:
  // Starts an attribute at the current end and returns its offset. The lengths passed for one
  // record must add up to no more than 964, which is 1024 less the 56-byte header and the 4-byte
  // end marker.
  std::size_t Begin(std::uint32_t type, std::size_t length) {
    const std::size_t at = next_;
    PutLe(&bytes_[at], type, 4);
    PutLe(&bytes_[at + 4], length, 4);
    PutLe(&bytes_[at + 20], 24, 2);
    next_ += length;
    return at;
  }
  Bytes bytes_;
  // Must equal the first-attribute offset that the constructor stores at byte 20.
  std::size_t next_ = 56;
};

class NtfsReaderTest : public ::testing::Test {
 protected:
  // A second record with the same number replaces the first, which lets a test vary one record
  // between scans.
  void Put(std::uint32_t number, Bytes record) { records_[number] = std::move(record); }
  void Folder(std::uint32_t number, std::uint64_t parent, std::u16string_view name,
              std::uint16_t flags = 3) {
    Put(number, RecordBuilder(number, flags).Times(kWhen).Name(parent, name, 1, true).Done());
  }

  // Lays the records out as an MFT at cluster 4 and scans it.
  static NtfsReaderOptions Utc() {
    // Set rather than left empty, so that the machine's own time zone cannot shift the expected
    // times.
    NtfsReaderOptions options;
    options.bias_minutes = 0;
    return options;
  }

  // Puts the records on a disk that ends with the last of them; their count.
  std::uint32_t LayOutMft() {
    // The map is ordered, so its last key is the highest number; at least one record must have
    // been put. Numbers that were skipped stay as zeros, without a FILE signature.
    const std::uint32_t count = records_.rbegin()->first + 1;
    // Record 19 begins at byte (4 + 19) * 1024 = 23552.
    Bytes disk((kMftCluster + count) * kRecordSize, 0);
    for (const auto& [number, record] : records_)
      std::memcpy(&disk[(kMftCluster + number) * kRecordSize], record.data(), kRecordSize);
    source_ = test::OpenMemorySource(std::move(disk));
    return count;
  }

  void Scan(NtfsReaderOptions options = Utc()) {
    const std::uint32_t count = LayOutMft();
    NtfsLayout layout;
    layout.sectors_per_cluster = 2;
    // Far larger than the disk in memory, so that clusters such as 100 and 200 in the run lists
    // lie inside the stated volume.
    layout.total_sectors = 1'000'000;
    layout.mft_start_cluster = kMftCluster;
    layout.mft_runs = {{kMftCluster, count, false}};
    layout.mft_size = std::uint64_t{count} * kRecordSize;
    // Begun anew for each scan, so that a test scanning several times compares only the latest
    // results.
    store.BeginScan(ScanLimits{layout.total_sectors, 512, false});
    reader_ = std::make_unique<NtfsReader>(*source_, layout, store, flags, nullptr, options);
    reader_->MftScan();
  }

  // Records by name.
  std::map<std::string, const FoundFile*> Found() {
    // Records of the same name collapse into the last one. Looking up a missing name with []
    // yields a null pointer, hence the checks before use.
    std::map<std::string, const FoundFile*> found;
    for (std::uint32_t i = 0; i < store.Count(); ++i)
      found[store.Text(store.Record(i).name)] = &store.Record(i);
    return found;
  }
  std::string Path(const FoundFile* record) { return store.PathText(*record); }

  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  // Built from the two members above, which must therefore stay declared before it.
  ResultStore store{front_end, flags, nullptr};
  std::unique_ptr<NtfsReader> reader_;
  std::unique_ptr<SectorSource> source_;

 private:
  std::map<std::uint32_t, Bytes> records_;
};

TEST_F(NtfsReaderTest, RecordsDeletedFilesAndRecycleBinContents) {
  Folder(5, 5, u".");
  Folder(16, kRoot, u"$RECYCLE.BIN");
  Folder(17, 16, u"S-1-5-21-1000");
  // In use, yet recorded, because it lies in a recycle bin.
  Put(18, RecordBuilder(18, 1).Times(kWhen).Name(17, u"$RABC12.txt").Resident(300).Done());
  // The DOS name comes first, but the long name is the one that must be recorded.
  Put(19, RecordBuilder(19, 0).Times(kWhen).Name(kRoot, u"GONELO~1.TXT", 2)
              .Name(kRoot, u"gone long name.txt", 1).Resident(40).Done());
  Put(20, RecordBuilder(20, 0).Times(kWhen).Name(kRoot, u"DOSONLY.TXT", 2).Resident(40).Done());
  Put(21, RecordBuilder(21, 0).Times(kWhen).Name(kRoot, u"$Secret").Resident(40).Done());
  // 9000 resident bytes cannot fit in a 1024-byte record, so this one is left out.
  Put(22, RecordBuilder(22, 0).Times(kWhen).Name(kRoot, u"big.bin").Resident(9000).Done());
  // Three clusters at 100, two sparse clusters, then two clusters 100 further on, at 200. The
  // sparse run has no position and adds no extent.
  Put(23, RecordBuilder(23, 0).Times(kWhen).Name(kRoot, u"caf\u00e9.dat")
              .NonResident({0x11, 0x03, 0x64, 0x01, 0x02, 0x11, 0x02, 0x64}, 7000).Done());
  // Parent 40 lies beyond the last record, 29, so the file goes to \Lost but keeps its parent
  // number.
  Put(24, RecordBuilder(24, 0).Times(kWhen).Name(40, u"orphan.txt").Resident(10).Done());
  Put(25, RecordBuilder(25, 1).Times(kWhen).Name(kRoot, u"active.txt").Resident(10).Done());
  // Deleted itself, but its record still names the folder for the file inside.
  Folder(26, kRoot, u"deleted folder", 2);
  Put(27, RecordBuilder(27, 0).Times(kWhen).Name(26, u"inside.txt").Resident(10).Done());
  Put(28, RecordBuilder(28, 0).Name(kRoot, u"no times.txt").Resident(10).Done());  // FN times only
  Put(29, RecordBuilder(29, 1).Times(kWhen).Name(kRoot, u"kept.bin")
              .NonResident({0x11, 0x04, 0x32}, 9000).Done());
  Scan();

  auto found = Found();
  ASSERT_EQ(found.size(), 6u);
  const FoundFile* bin = found["$RABC12.txt"];
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(Path(bin), "\\$RECYCLE.BIN\\S-1-5-21-1000\\");
  EXPECT_EQ(bin->active, 1);
  EXPECT_EQ(bin->condition, kConditionExcellent);

  const FoundFile* gone = found["gone long name.txt"];
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(Path(gone), "\\");
  EXPECT_EQ(+gone->start, 19u);
  EXPECT_EQ(+gone->size, 40);
  EXPECT_EQ(gone->active, 0);
  ASSERT_EQ(+gone->extent_count, 1);
  // Resident data is located by the sectors of its record, counted from the start of the MFT: 19 *
  // 2 = 38.
  EXPECT_EQ(+store.Extents()[static_cast<std::size_t>(gone->first_extent)].start, 38u);
  EXPECT_EQ(+store.Extents()[static_cast<std::size_t>(gone->first_extent)].length, 2u);

  const FoundFile* runs = found["caf\xC3\xA9.dat"];
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(runs->condition, kConditionModerate);
  EXPECT_EQ(+runs->size, 7000);
  ASSERT_EQ(+runs->extent_count, 2);
  const Extent& first = store.Extents()[static_cast<std::size_t>(runs->first_extent)];
  const Extent& second = store.Extents()[static_cast<std::size_t>(runs->first_extent) + 1];
  EXPECT_EQ(+first.start, 100u);
  EXPECT_EQ(+first.length, 3u);
  EXPECT_EQ(+first.in_clusters, kExtentInClusters);
  EXPECT_EQ(+second.start, 200u);
  EXPECT_EQ(+second.owner, +runs->index);

  EXPECT_EQ(Path(found["orphan.txt"]), "\\Lost");
  EXPECT_EQ(+found["orphan.txt"]->parent_ref, 40u);
  EXPECT_EQ(Path(found["inside.txt"]), "\\deleted folder\\");
  EXPECT_EQ(+found["no times.txt"]->modified, kWhen);
  // One extent per resident file, one per run; the active kept.bin's run,
  // decoded while its record was read, is dropped with it.
  EXPECT_EQ(store.Extents().Count(), 7u);
}

// A damaged record 0 can give the MFT a sparse run, or a run that goes on
// past the end of the source, where every read gives zeros: the walk would
// read them for ever. The MFT's runs end where its records can lie.
TEST_F(NtfsReaderTest, TheMftEndsAtItsFirstSparseRunAndAtTheEndOfTheSource) {
  constexpr std::uint64_t kRecords = 20;  // the disk ends with record 19
  const struct {
    const char* what;
    // In a run's first byte the low digit counts the length bytes and the high digit the offset
    // bytes. 0x04 thus has a four-byte length and no offset, which makes it sparse, while 0x14 has
    // a four-byte length and a one-byte offset.
    Bytes runs;
  } cases[] = {
      {"the records, then a sparse run of 2^30 clusters", {0x11, kRecords, kMftCluster, 0x04, 0, 0, 0, 0x40}},
      {"one run of 2^30 clusters", {0x14, 0, 0, 0, 0x40, kMftCluster}},
  };
  for (const auto& [what, runs] : cases) {
    SCOPED_TRACE(what);
    Put(0, RecordBuilder(0, 1).Times(kWhen).Name(kRoot, u"$MFT").NonResident(runs, kRecords * kRecordSize).Done());
    Put(7, RecordBuilder(7, 0).Times(kWhen).Name(kRoot, u"gone.txt").Resident(10).Done());
    // Being the highest number, this record fixes the end of the disk at cluster 24; finding it
    // shows that the runs were not cut too short.
    Put(kRecords - 1, RecordBuilder(kRecords - 1, 0).Times(kWhen).Name(kRoot, u"last.txt").Resident(10).Done());
    LayOutMft();
    NtfsLayout layout;
    layout.sectors_per_cluster = 2;
    layout.mft_start_cluster = kMftCluster;
    store.BeginScan(ScanLimits{1'000'000, 512, false});
    NtfsReader reader(*source_, layout, store, flags, nullptr, Utc());
    // Fills in the MFT's runs from record 0; the layout above gives only the starting cluster.
    ASSERT_TRUE(reader.LoadMftLayout());
    ASSERT_EQ(reader.Layout().mft_runs.size(), 1u);
    EXPECT_EQ(reader.Layout().mft_runs[0].start_cluster, kMftCluster);
    ASSERT_EQ(reader.Layout().mft_runs[0].length, kRecords);
    reader.MftScan();
    const auto found = Found();
    EXPECT_EQ(found.size(), 2u);
    EXPECT_TRUE(found.contains("gone.txt"));
    EXPECT_TRUE(found.contains("last.txt"));
  }
}

TEST_F(NtfsReaderTest, PathsFollowEveryParentToTheRootAndRestrictionsPickAFolder) {
  Folder(5, 5, u".");
  // d01 in the root, d02 in d01, ... d28 in d27: 28 levels.
  std::string whole = "\\";
  for (std::uint32_t level = 1; level <= 28; ++level) {
    const std::string name = (level < 10 ? "d0" : "d") + std::to_string(level);
    // Level n is record 19 + n, so d01 is record 20 and d28 is record 47, the parent of deep.txt.
    Folder(19 + level, level == 1 ? kRoot : 18 + level, std::u16string(name.begin(), name.end()));
    whole += name + "\\";
  }
  Put(50, RecordBuilder(50, 0).Times(kWhen).Name(47, u"deep.txt").Resident(5).Done());
  Put(51, RecordBuilder(51, 1).Times(kWhen).Name(20, u"active in d01.txt").Resident(5).Done());
  Put(52, RecordBuilder(52, 0).Times(kWhen).Name(kRoot, u"root.txt").Resident(5).Done());
  Scan();
  auto found = Found();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(Path(found["deep.txt"]), whole);
  EXPECT_EQ(Path(found["root.txt"]), "\\");

  const struct {
    const char* restriction;
    std::vector<std::string> names;
  } cases[] = {
      {"D01\\d02", {"deep.txt"}},  // the folder's first levels count too
      {"d01", {"active in d01.txt", "deep.txt"}},  // files in use count, the root's do not
      {"d02", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.restriction);
    NtfsReaderOptions restricted = Utc();
    restricted.folder_restriction = c.restriction;
    Scan(restricted);
    std::vector<std::string> names;
    // The map yields names in sorted order, so the expected lists must be sorted too.
    for (const auto& [name, record] : Found()) names.push_back(name);
    EXPECT_EQ(names, c.names);
  }
}

// A path that is too long, or whose parents never reach the root, keeps the
// folders nearest the file behind a mark, so that it cannot pass for a path
// from the root.
TEST_F(NtfsReaderTest, PathsThatCannotBeShownWholeAreMarkedAsCut) {
  Folder(5, 5, u".");
  // 20 levels of 20-character names: 421 characters in all. Behind the
  // five-character mark, the 12 nearest folders fit in 259.
  std::string nearest = "\\...\\";
  for (std::uint32_t level = 1; level <= 20; ++level) {
    const std::string name = "L" + std::string(level < 10 ? "0" : "") + std::to_string(level) +
                             std::string(17, 'x');
    Folder(99 + level, level == 1 ? kRoot : 98 + level, std::u16string(name.begin(), name.end()));
    // Each folder takes 21 characters with its backslash. Levels 9 to 20 give 5 + 12 * 21 = 257; a
    // thirteenth folder would make 278.
    if (level >= 9) nearest += name + "\\";
  }
  Put(130, RecordBuilder(130, 0).Times(kWhen).Name(119, u"long.txt").Resident(5).Done());
  // Two folders that are each other's parent, and one that is its own.
  Folder(140, 141, u"loop a");
  Folder(141, 140, u"loop b");
  // The way up goes from loop a to loop b and back to loop a, so each folder is shown once.
  Put(142, RecordBuilder(142, 0).Times(kWhen).Name(140, u"looped.txt").Resident(5).Done());
  // The root is its own parent as well; only its number, 5, tells it from this folder.
  Folder(143, 143, u"self");
  Put(144, RecordBuilder(144, 0).Times(kWhen).Name(143, u"self.txt").Resident(5).Done());
  // A folder whose parent record holds a file: the way up is lost there.
  Put(145, RecordBuilder(145, 1).Times(kWhen).Name(kRoot, u"plain.bin").Resident(5).Done());
  Folder(146, 145, u"under a file");
  Put(147, RecordBuilder(147, 0).Times(kWhen).Name(146, u"broken.txt").Resident(5).Done());
  Scan();

  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"long.txt", nearest},
      {"looped.txt", "\\...\\loop b\\loop a\\"},
      {"self.txt", "\\...\\self\\"},
      {"broken.txt", "\\...\\under a file\\"},
  };
  auto found = Found();
  ASSERT_EQ(nearest.size(), 257u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(found[c.name], nullptr);
    EXPECT_EQ(Path(found[c.name]), c.path);
  }
}

TEST_F(NtfsReaderTest, StandardInformationTimesTakeTheZoneBias) {
  Folder(5, 5, u".");
  Put(16, RecordBuilder(16, 0).Times(kWhen).Name(kRoot, u"a.txt").Resident(5).Done());
  NtfsReaderOptions options;
  options.bias_minutes = -330;  // five and a half hours east of UTC
  Scan(options);
  ASSERT_EQ(store.Count(), 1u);
  // Local time is UTC less the bias, so -330 minutes adds 19,800 seconds.
  EXPECT_EQ(+store.Record(0).modified, kWhen + 330 * 60 * kFileTimeTicksPerSecond);
}

TEST_F(NtfsReaderTest, DeepRecordsSkipPathsAndVoteForTheClusterSize) {
  store.BeginScan(ScanLimits{1'000'000, 512, false});
  NtfsLayout unknown_clusters;
  unknown_clusters.sectors_per_cluster = 0;
  // A single empty sector: the records are passed in directly, so there is no table in which to
  // look up a parent.
  const auto source = test::OpenMemorySource(Bytes(512, 0));
  NtfsReader deep(*source, unknown_clusters, store, flags, nullptr, Utc());
  // 320 sectors of data in 5 clusters: a vote for 64 sectors per cluster.
  Bytes in_root = RecordBuilder(6, 1).Times(kWhen).Name(kRoot, u"root file.bin")
                      .NonResident({0x11, 0x05, 0x40}, 163840).Done();
  Bytes lost = RecordBuilder(7, 0).Times(kWhen).Name(300, u"lost file.txt").Resident(5).Done();
  // This record is in use and outside a recycle bin, which a scan of the MFT would leave out; here
  // it is recorded.
  EXPECT_TRUE(deep.ParseFileRecord(in_root, 6, true));
  EXPECT_TRUE(deep.ParseFileRecord(lost, 7, true));
  auto found = Found();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(Path(found["root file.bin"]), "\\");
  EXPECT_EQ(found["root file.bin"]->active, 1);
  EXPECT_EQ(Path(found["lost file.txt"]), "\\Lost");
  // Votes are indexed by power of two: 163840 / 512 = 320 sectors over 5 clusters is 64, or 2^6.
  EXPECT_EQ(deep.ClusterSizeVotes()[6], 1u);
}

}  // namespace
}  // namespace qm
