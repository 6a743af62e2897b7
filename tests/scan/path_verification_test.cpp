#include "scan/path_verification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/le_reader.h"
#include "scan/fat_layout.h"
#include "scan/fat_reader.h"
#include "scan/ntfs_reader.h"
#include "support/fixtures.h"
#include "support/listing.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

constexpr std::uint32_t kSectorSize = 512;

struct Folder {
  std::uint32_t key;
  const char* name;
  std::uint32_t parent;
};

struct Case {
  std::uint32_t parent_ref;
  const char* path;
};

class LogLines : public LogSink {
 public:
  void AppendLogLine(std::string_view message) override { lines.emplace_back(message); }
  std::vector<std::string> lines;
};

class Viewer : public RecordViewer {
 public:
  void RecordsRewriting() override { ++rewriting; }
  void RecordsRewritten() override { ++rewritten; }
  int rewriting = 0;
  int rewritten = 0;
};

// A store of files found by a deep scan, each under a parent folder only.
class PathVerificationTest : public ::testing::Test {
 protected:
  PathVerificationTest() { store.BeginScan(ScanLimits{1'000'000, kSectorSize, false}); }

  void AddFile(std::uint32_t parent_ref) {
    FoundFileInput input;
    const std::string name = "file" + std::to_string(store.Count()) + ".txt";
    input.name = name;
    input.start = 100 + store.Count();
    input.parent_ref = parent_ref;
    const std::uint32_t before = store.Count();
    store.AddFoundFile(input);
    ASSERT_EQ(store.Count(), before + 1);
  }
  static DirectoryQueue Table(const std::vector<Folder>& folders) {
    DirectoryQueue table;
    for (const Folder& folder : folders)
      table.QueueDirectory({folder.key, 0, folder.name, 0, folder.parent});
    return table;
  }
  std::string Path(std::uint32_t i) const { return store.PathText(store.Record(i)); }
  std::string Name(std::uint32_t i) const { return store.Text(store.Record(i).name); }

  // Adds one file per case, verifies, and compares each file's path.
  template <typename Verify>
  void ExpectPaths(Verify verify, const DirectoryQueue& table, const std::vector<Case>& cases) {
    for (const Case& c : cases) AddFile(c.parent_ref);
    verify(store, table, &front_end.progress, flags, nullptr);
    ASSERT_EQ(store.Count(), cases.size());
    for (std::uint32_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(Name(i), "file" + std::to_string(i) + ".txt");  // still in their order
      EXPECT_EQ(Path(i), cases[i].path) << "parent " << cases[i].parent_ref;
    }
  }

  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
};

// Seven folders L1 (in the root) to L7, and L8 inside L7, keyed 51 to 58.
std::vector<Folder> EightLevels() {
  static const char* const names[] = {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"};
  std::vector<Folder> folders;
  for (std::uint32_t level = 0; level < 8; ++level)
    folders.push_back({51 + level, names[level], level == 0 ? 2 : 50 + level});
  return folders;
}

TEST_F(PathVerificationTest, FatPathsFollowTheTableUpToTheRootOrAsFarAsItLeads) {
  std::vector<Folder> folders = {
      {10, "Docs", 0},     // found in the FAT12/16 root area
      {11, "Work", 10},    //
      {12, "Pics", 2},     // found in the FAT32 root cluster
      {20, "Orphan", 99},  // its parent was never found
      {30, "A", 31},       // A and B inside each other
      {31, "B", 30},       //
      {40, "Self", 40},    //
  };
  const std::vector<Folder> levels = EightLevels();
  folders.insert(folders.end(), levels.begin(), levels.end());
  ExpectPaths(VerifyFatPaths, Table(folders),
              {
                  {11, "\\Docs\\Work\\"},
                  {12, "\\Pics\\"},
                  {2, "\\"},
                  {0, "\\Lost"},   // recorded before any "." entry told its folder
                  {77, "\\Lost"},  // a folder the scan never saw
                  {20, "\\...\\Orphan\\"},
                  {30, "\\...\\B\\A\\"},
                  {40, "\\...\\Self\\"},
                  {57, "\\L1\\L2\\L3\\L4\\L5\\L6\\L7\\"},
                  {58, "\\...\\L2\\L3\\L4\\L5\\L6\\L7\\L8\\"},
              });
}

TEST_F(PathVerificationTest, NtfsPathsFollowTheTableUpToRecordFive) {
  std::vector<Folder> folders = {{64, "Docs", 5}, {65, "Work", 64}, {70, "Orphan", 99}};
  // Thirteen folders D1 (in the root) to D13, records 101 to 113.
  static const char* const names[] = {"D1", "D2", "D3", "D4",  "D5",  "D6", "D7",
                                      "D8", "D9", "D10", "D11", "D12", "D13"};
  for (std::uint32_t level = 0; level < 13; ++level)
    folders.push_back({101 + level, names[level], level == 0 ? 5 : 100 + level});
  ExpectPaths(VerifyNtfsPaths, Table(folders),
              {
                  {65, "\\Docs\\Work\\"},
                  {5, "\\"},
                  {3, "\\Lost"},  // a volume file's record, no folder
                  {66, "\\Lost"},
                  {70, "\\...\\Orphan\\"},
                  {112, "\\D1\\D2\\D3\\D4\\D5\\D6\\D7\\D8\\D9\\D10\\D11\\D12\\"},
                  {113, "\\...\\D2\\D3\\D4\\D5\\D6\\D7\\D8\\D9\\D10\\D11\\D12\\D13\\"},
              });
}

// The texts grow by one path per folder, not per file.
TEST_F(PathVerificationTest, FilesOfOneFolderShareOnePathText) {
  const DirectoryQueue table = Table({{10, "Docs", 0}, {11, "Work", 10}});
  for (const std::uint32_t parent : {11, 10, 11, 11}) AddFile(parent);
  VerifyFatPaths(store, table, nullptr, flags, nullptr);
  EXPECT_EQ(Path(0), "\\Docs\\Work\\");
  EXPECT_EQ(Path(1), "\\Docs\\");
  // Copies: the packed record's fields cannot be bound to references.
  const TextRef first = store.Record(0).path;
  EXPECT_EQ(first, TextRef{store.Record(2).path});
  EXPECT_EQ(first, TextRef{store.Record(3).path});
}

// Gives the store its first 20,000 records, then no more memory.
void* ReallocOnlyOnce(void* block, std::size_t bytes) {
  return block == nullptr ? std::realloc(block, bytes) : nullptr;
}

// Progress runs to 20 (linking and the overlap check follow), or to 100
// when the store ran out of memory and they will be skipped.
TEST(PathVerificationProgress, CaptionLogLineAndRange) {
  for (const bool out_of_memory : {false, true}) {
    SCOPED_TRACE(out_of_memory);
    test::ScriptedFrontEnd front_end;
    OperationFlags flags;
    ResultStore store(front_end, flags, nullptr, out_of_memory ? &ReallocOnlyOnce : nullptr);
    store.BeginScan(ScanLimits{1'000'000, kSectorSize, false});
    // Enough files to run the store out of memory (it keeps 19,996 of them), or 5.
    const int files = out_of_memory ? 20'000 : 5;
    for (int i = 0; i < files; ++i) {
      FoundFileInput input;
      input.name = "f.txt";
      input.start = 100;
      input.parent_ref = 2;
      store.AddFoundFile(input);
    }
    ASSERT_EQ(store.OutOfMemory(), out_of_memory);
    LogLines log;
    VerifyNtfsPaths(store, DirectoryQueue{}, &front_end.progress, flags, &log);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Verifying directory structures\r\n"});
    EXPECT_EQ(front_end.progress.Caption(), "Verifying directory structures...");
    // The last record is at 4 x 100 / 5 = 80 % of the work, or 19,995 x 100 / 19,996.
    EXPECT_DOUBLE_EQ(front_end.progress.percent.load(), out_of_memory ? 99.0 : 16.0);
  }
}

// Held at its first record, the verification changes nothing until it is
// let go; cancelled there, it leaves every record as it was, in its place.
TEST_F(PathVerificationTest, WaitsWhileHeldAndLeavesTheRecordsWhenCancelled) {
  const DirectoryQueue table = Table({{10, "Docs", 0}});
  Viewer viewer;
  store.AddViewer(viewer);
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    store.BeginScan(ScanLimits{1'000'000, kSectorSize, false});
    for (int i = 0; i < 3; ++i) AddFile(10);
    front_end.progress.SetCaption({});
    flags.hold = true;
    std::thread worker([&] { VerifyFatPaths(store, table, &front_end.progress, flags, nullptr); });
    while (front_end.progress.Caption().empty()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string held_path = Path(0);
    if (cancel) {
      flags.cancel = true;
    } else {
      flags.hold = false;
    }
    worker.join();
    flags.hold = false;
    flags.cancel = false;

    EXPECT_EQ(held_path, "\\Lost");
    for (std::uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(Name(i), "file" + std::to_string(i) + ".txt");
      EXPECT_EQ(Path(i), cancel ? "\\Lost" : "\\Docs\\");
    }
  }
  // Each run was a rewrite phase, closed on the way out of a cancel too.
  EXPECT_EQ(viewer.rewriting, 2);
  EXPECT_EQ(viewer.rewritten, 2);
  store.RemoveViewer(viewer);
}

// The (path, name) of every record, in store order.
std::vector<std::string> PathRows(const ResultStore& store) {
  std::vector<std::string> rows;
  for (std::uint32_t i = 0; i < store.Count(); ++i) {
    const FoundFile& record = store.Record(i);
    rows.push_back(std::string(store.PathText(record)) + "\t" + store.Text(record.name));
  }
  return rows;
}

// The first two columns of a listing's rows.
std::vector<std::string> PathColumns(const std::vector<std::string>& rows) {
  std::vector<std::string> paths;
  for (const std::string& row : rows)
    paths.push_back(row.substr(0, row.find('\t', row.find('\t') + 1)));
  return paths;
}

// The (path, name) rows of a whole FAT image swept as the deep scans sweep a
// disk, before and after the paths are rebuilt.
struct SweptRows {
  std::vector<std::string> before;
  std::vector<std::string> after;
};

SweptRows SweepFat(const std::vector<std::uint8_t>& bytes, FileSystemKind kind) {
  SweptRows rows;
  const std::optional<FatLayout> layout =
      ReadFatLayout(std::span(bytes).first(kSectorSize), kSectorSize, kind);
  const std::unique_ptr<SectorSource> source = test::OpenMemorySource(bytes);
  if (!layout || source == nullptr) {
    ADD_FAILURE() << "the image could not be opened";
    return rows;
  }
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  store.BeginScan(ScanLimits{layout->total_sectors, kSectorSize, false});
  FatReader reader(*source, *layout, store, flags, nullptr);
  EXPECT_TRUE(reader.FatParseDeep(bytes, 0));
  rows.before = PathRows(store);
  VerifyFatPaths(store, reader.Queue(), nullptr, flags, nullptr);
  rows.after = PathRows(store);
  return rows;
}

// Nested folders, one of them seven deep and one eight; a deleted file.
// Docs, the first folder made, lies in cluster 2, where FAT32 keeps its root.
TEST(FatImagePaths, FilesInNestedFoldersOfARealImage) {
  std::string fill = "printf x > f && mmd -i \"$IMG\" ::Docs ::Docs/Work";
  std::string folder;
  for (const char* level : {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"}) {
    folder += level;
    fill += " ::" + folder;
    folder += "/";
  }
  for (const char* file : {"Docs/Work/a.txt", "Docs/gone.txt", "L1/L2/L3/L4/L5/L6/L7/seven.txt",
                           "L1/L2/L3/L4/L5/L6/L7/L8/eight.txt"})
    fill += std::string(" && mcopy -i \"$IMG\" f ::") + file;
  fill += " && mdel -i \"$IMG\" ::Docs/gone.txt";
  const std::vector<std::uint8_t> image = test::MakeFat12Image(fill);
  if (image.empty()) GTEST_SKIP() << "mkfs.fat and mtools are needed";

  const SweptRows rows = SweepFat(image, FileSystemKind::Fat12);
  test::ExpectSameRows(rows.after, {"\\Docs\\Work\\\ta.txt", "\\Docs\\\t?one.txt",
                                    "\\L1\\L2\\L3\\L4\\L5\\L6\\L7\\\tseven.txt",
                                    "\\...\\L2\\L3\\L4\\L5\\L6\\L7\\L8\\\teight.txt"});
}

// Every deleted file the FAT16 fixture's listing places in a folder is found
// with that folder's path, and the records keep their order. (The listing's
// files in the root are not placed: the root has no "." entry to name it.
// Each folder of this image fits in one cluster; a folder's later clusters
// carry no "." entry either.)
TEST(FatImagePaths, DeletedFilesOfTheFixtureGetTheFoldersItHolds) {
  const SweptRows rows = SweepFat(test::ReadGzFixture("fat16.img.gz"), FileSystemKind::Fat16);
  std::vector<std::string> expected;
  for (const std::string& row : PathColumns(test::ReadListing("fat16.expected.tsv")))
    if (!row.starts_with("\\\t")) expected.push_back(row);
  ASSERT_GE(expected.size(), 10u);
  for (const std::string& row : expected)
    EXPECT_NE(std::ranges::find(rows.after, row), rows.after.end()) << row;
  ASSERT_EQ(rows.after.size(), rows.before.size());
  for (std::size_t i = 0; i < rows.after.size(); ++i) {
    const auto name = [](const std::string& row) { return row.substr(row.find('\t')); };
    EXPECT_EQ(name(rows.after[i]), name(rows.before[i]));
  }
}

// Every file record of the NTFS fixture, deleted or in use, handed over as
// the deep scans hand over records found anywhere on the disk.
TEST(NtfsImagePaths, DeepFilesGetTheFoldersTheImageHolds) {
  std::vector<std::uint8_t> bytes = test::ReadGzFixture("ntfs.img.gz");
  ASSERT_FALSE(bytes.empty());
  const std::optional<NtfsLayout> layout =
      ReadNtfsBootSector(std::span(bytes).first(kSectorSize), kSectorSize);
  ASSERT_TRUE(layout);
  const std::unique_ptr<SectorSource> source = test::OpenMemorySource(bytes);
  ASSERT_NE(source, nullptr);
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  store.BeginScan(ScanLimits{layout->total_sectors, kSectorSize, false});
  NtfsReaderOptions options;
  options.bias_minutes = 0;
  NtfsReader reader(*source, *layout, store, flags, nullptr, options);
  const std::size_t record_size = layout->mft_record_size;
  for (std::size_t at = 0; at + record_size <= bytes.size(); at += record_size) {
    const std::span<std::uint8_t> record(bytes.data() + at, record_size);
    if (std::string_view(reinterpret_cast<const char*>(record.data()), 4) == "FILE")
      reader.ParseFileRecord(record, LeReader(record).U32(44), true);
  }

  VerifyNtfsPaths(store, reader.Directories(), nullptr, flags, nullptr);

  // Without their folder's path, the deep scan cannot tell recycle-bin files
  // from the volume's own '$' files, and leaves them out.
  std::vector<std::string> expected;
  for (const char* listing : {"ntfs.expected.tsv", "ntfs.active.tsv"}) {
    for (std::string row : PathColumns(test::ReadListing(listing))) {
      if (row.substr(row.find('\t') + 1).starts_with('$')) continue;
      // The 25 folders of Deep01 to Deep25: the twelve nearest are kept.
      if (row.starts_with("\\Deep01\\"))
        row = "\\...\\Deep14\\Deep15\\Deep16\\Deep17\\Deep18\\Deep19\\Deep20\\Deep21\\Deep22\\"
              "Deep23\\Deep24\\Deep25\\" + row.substr(row.find('\t'));
      expected.push_back(row);
    }
  }
  ASSERT_GE(expected.size(), 25u);
  test::ExpectSameRows(PathRows(store), expected);
}

}  // namespace
}  // namespace qm
