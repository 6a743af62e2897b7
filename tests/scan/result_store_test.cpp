#include "scan/result_store.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/file_time.h"
#include "session/event_log.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

// An exclusive bound: sector 999,999 is the last start a file may have, and 1,000,000 is already
// outside.
constexpr std::uint64_t kTotalSectors = 1'000'000;
// 2012-03-05 09:04:07 as a FILETIME.
constexpr FileTime kSomeTime = FileTimeFromUnixSeconds(1330938247);
constexpr FileTime kOneHour = 3600 * kFileTimeTicksPerSecond;

// These defaults pass every check of the store, so a test that changes one field knows which field
// caused the result. The 4096 bytes are 8 sectors of 512, the extent length expected further down.
FoundFileInput File(std::string_view name, std::uint64_t start = 100) {
  FoundFileInput input;
  input.name = name;
  input.size = 4096;
  input.start = start;
  input.modified = input.created = input.accessed = kSomeTime;
  input.condition = kConditionModerate;
  return input;
}

// The store keeps references to front_end and flags, so both are declared before it: members are
// built in this order and destroyed in reverse.
class ResultStoreTest : public ::testing::Test {
 protected:
  ResultStoreTest() { store.BeginScan(ScanLimits{kTotalSectors, 512, false}); }

  // Needs at least one record: with an empty store, Count() - 1 wraps around to the largest
  // unsigned value.
  const FoundFile& Last() { return store.Record(store.Count() - 1); }
  std::string Name(const FoundFile& record) { return store.Text(record.name); }

  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store{front_end, flags, nullptr};
};

// The cases share one store and rejected files leave no record, so each case compares the count
// with the one just before it instead of with a fixed number.
TEST_F(ResultStoreTest, RejectsImplausibleRecordsAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::function<void(FoundFileInput&)> change;
    bool added;
  };
  const Case cases[] = {
      {"plain file", [](FoundFileInput&) {}, true},
      {"tab in name", [](FoundFileInput& f) { f.name = "a\tb.txt"; }, false},
      {"0x1F in name", [](FoundFileInput& f) { f.name = "a\x1f.txt"; }, false},
      {"bytes above 0x7F", [](FoundFileInput& f) { f.name = "caf\xc3\xa9.txt"; }, true},
      {"exactly 10^12 bytes", [](FoundFileInput& f) { f.size = 1'000'000'000'000; }, true},
      {"10^12 + 1 bytes", [](FoundFileInput& f) { f.size = 1'000'000'000'001; }, false},
      {"start 0", [](FoundFileInput& f) { f.start = 0; }, false},
      {"start at the volume's end", [](FoundFileInput& f) { f.start = kTotalSectors; }, false},
      {"start just inside", [](FoundFileInput& f) { f.start = kTotalSectors - 1; }, true},
      {"extent index outside the table",
       [](FoundFileInput& f) {
         // Four files have been accepted by this point, each of moderate condition and so with one
         // extent, which fills indexes 0 to 3. Index 5 is outside only while that holds: two more
         // accepted cases placed earlier would make it valid.
         f.first_extent = 5;
         f.extent_count = 1;
       },
       false},
      {"zero length kept while the option is off", [](FoundFileInput& f) { f.size = 0; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint32_t before = store.Count();
    FoundFileInput input = File("file.txt");
    c.change(input);
    store.AddFoundFile(input);
    EXPECT_EQ(store.Count(), before + (c.added ? 1 : 0));
  }
}

// The file's own start stays at a valid 100, so the extent's start alone decides. The index comes
// from AddExtent, which keeps a case independent of what the earlier ones left in the table.
TEST_F(ResultStoreTest, ReaderExtentsMustStartInsideTheVolume) {
  const struct {
    std::uint32_t extent_start;
    bool added;
  } cases[] = {{0, false}, {static_cast<std::uint32_t>(kTotalSectors), false}, {500, true}};
  for (const auto& c : cases) {
    const std::int32_t first = store.Extents().AddExtent(c.extent_start, 8, true, 0);
    FoundFileInput input = File("runs.bin");
    input.first_extent = first;
    input.extent_count = 1;
    const std::uint32_t before = store.Count();
    store.AddFoundFile(input);
    EXPECT_EQ(store.Count(), before + (c.added ? 1 : 0)) << c.extent_start;
  }
}

TEST_F(ResultStoreTest, SkipsZeroLengthFilesWhenAsked) {
  // Starts the scan anew, because the fixture's constructor began one with the zero-length option
  // off.
  store.BeginScan(ScanLimits{kTotalSectors, 512, true});
  FoundFileInput empty = File("empty.txt");
  empty.size = 0;
  store.AddFoundFile(empty);
  store.AddFoundFile(File("full.txt"));
  ASSERT_EQ(store.Count(), 1u);
  EXPECT_EQ(Name(store.Record(0)), "full.txt");
}

TEST_F(ResultStoreTest, CancelledScanAddsNothing) {
  flags.cancel = true;
  store.AddFoundFile(File("late.txt"));
  EXPECT_EQ(store.Count(), 0u);
}

TEST_F(ResultStoreTest, FillsTheRecord) {
  FoundFileInput input = File("report.doc", 1234);
  input.size = -5;
  input.attributes = 0x20;
  input.active = 1;
  input.condition = kConditionPoor;
  store.AddFoundFile(input);
  store.AddFoundFile(File("second.doc"));
  store.AnnounceCounts();  // as a scan does once it has added its files
  const FoundFile& first = store.Record(0);
  EXPECT_EQ(Name(first), "report.doc");
  EXPECT_EQ(+first.size, 0);  // negative sizes are stored as 0
  EXPECT_EQ(+first.start, 1234u);
  EXPECT_EQ(+first.attributes, 0x20);
  EXPECT_EQ(+first.active, 1);
  EXPECT_EQ(+first.condition, kConditionPoor);
  EXPECT_EQ(+first.index, 0u);
  EXPECT_EQ(+store.Record(1).index, 1u);
  EXPECT_EQ(+store.Record(1).original_index, 1u);
  EXPECT_EQ(+first.overlap_count, 0u);
  EXPECT_EQ(+first.overlap_name, kNoText);
  EXPECT_EQ(store.BytesFound(), 4096u);
  EXPECT_EQ(front_end.files_found, "Files Found: 2");
  EXPECT_EQ(front_end.list_count, 2u);
}

TEST_F(ResultStoreTest, DeletionMarkBecomesQuestionMarkButUtf8NamesStay) {
  // The byte 0xE5 followed by the letter O is no valid UTF-8 sequence, so it is read as the
  // deletion mark. In the next name two continuation bytes follow it, and the three together form
  // one character.
  store.AddFoundFile(File("\xE5OTES.TXT"));
  store.AddFoundFile(File("\xE5\x9B\xBE.png"));  // U+56FE begins with the byte 0xE5
  ASSERT_EQ(store.Count(), 2u);
  EXPECT_EQ(Name(store.Record(0)), "?OTES.TXT");
  EXPECT_EQ(Name(store.Record(1)), "\xE5\x9B\xBE.png");
}

// The limit counts characters, not bytes, so 518 bytes of two-byte characters still fit. A name
// that is too long costs the file only its name: the record is added all the same.
TEST_F(ResultStoreTest, NamesLongerThan259CharactersAreStoredEmpty) {
  const std::string ascii259(259, 'a');
  const std::string ascii260(260, 'a');
  std::string accented259;
  for (int i = 0; i < 259; ++i) accented259 += "\xC3\xA9";  // 518 bytes, 259 characters
  store.AddFoundFile(File(ascii259));
  store.AddFoundFile(File(ascii260));
  store.AddFoundFile(File(accented259));
  ASSERT_EQ(store.Count(), 3u);
  EXPECT_EQ(Name(store.Record(0)), ascii259);
  EXPECT_EQ(Name(store.Record(1)), "");
  EXPECT_EQ(Name(store.Record(2)), accented259);
}

// A given path settles the folder, so parent_ref is cleared to 0 and a missing leading backslash
// is added. Without a path the file goes to \Lost and keeps its parent 77, from which the path can
// be rebuilt later. A carved file has no folder to look up, so its parent is dropped.
TEST_F(ResultStoreTest, FolderPathsAndParents) {
  FoundFileInput with_path = File("a.txt");
  with_path.path = "Docs\\Old";
  with_path.parent_ref = 77;
  FoundFileInput rooted = File("b.txt");
  rooted.path = "\\Docs";
  FoundFileInput lost = File("c.txt");
  lost.parent_ref = 77;
  FoundFileInput carved = File("Discovered_1.jpg");
  carved.attributes = kCarvedAttributes;
  carved.parent_ref = 77;
  for (const auto& input : {with_path, rooted, lost, carved}) store.AddFoundFile(input);

  ASSERT_EQ(store.Count(), 4u);
  EXPECT_STREQ(store.PathText(store.Record(0)), "\\Docs\\Old");
  EXPECT_EQ(+store.Record(0).parent_ref, 0u);
  EXPECT_STREQ(store.PathText(store.Record(1)), "\\Docs");
  EXPECT_STREQ(store.PathText(store.Record(2)), "\\Lost");
  EXPECT_EQ(+store.Record(2).parent_ref, 77u);
  EXPECT_STREQ(store.PathText(store.Record(3)), "\\Lost");
  EXPECT_EQ(+store.Record(3).parent_ref, 0u);
}

// A creation time after the modified time is lowered to it, and an access time before the creation
// time is raised to the modified time. In the second case access at T lies before creation at T +
// 1 h, so it becomes the modified T + 2 h. Unknown times stay 0.
TEST_F(ResultStoreTest, TimesAreOrdered) {
  const FileTime future = LocalNowAsFileTime() + 1000 * kOneHour;
  struct Case {
    const char* what;
    FileTime modified, created, accessed;
    FileTime want_modified, want_created, want_accessed;
  };
  const Case cases[] = {
      {"created after modified", kSomeTime, kSomeTime + kOneHour, kSomeTime + 2 * kOneHour,
       kSomeTime, kSomeTime, kSomeTime + 2 * kOneHour},
      {"accessed before created", kSomeTime + 2 * kOneHour, kSomeTime + kOneHour, kSomeTime,
       kSomeTime + 2 * kOneHour, kSomeTime + kOneHour, kSomeTime + 2 * kOneHour},
      // FAT's date-only access time: the write time of the same day survives.
      {"access date at midnight", kSomeTime, kSomeTime - kOneHour, kSomeTime - 9 * kOneHour,
       kSomeTime, kSomeTime - kOneHour, kSomeTime},
      {"all unknown", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FoundFileInput input = File(c.what);
    input.modified = c.modified;
    input.created = c.created;
    input.accessed = c.accessed;
    store.AddFoundFile(input);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(+Last().modified, c.want_modified);
    EXPECT_EQ(+Last().created, c.want_created);
    EXPECT_EQ(+Last().accessed, c.want_accessed);
  }

  FoundFileInput ahead = File("from the future");
  ahead.accessed = future;
  // The store replaces a future time with its own reading of the clock, which no test can predict
  // exactly. Readings taken before and after the call enclose it.
  const FileTime before = LocalNowAsFileTime();
  store.AddFoundFile(ahead);
  const FileTime after = LocalNowAsFileTime();
  EXPECT_GE(+Last().accessed, before);
  EXPECT_LE(+Last().accessed, after);
}

// With no extents from a reader, the store makes one from start, size and condition. Usually that
// is 4096 / 512 = 8 units from start 300; for resident data it is 2 sectors from 300 x 2 = 600. An
// unknown condition gives no extent unless the attributes mark the file as carved.
TEST_F(ResultStoreTest, OneExtentByCondition) {
  store.BeginScan(ScanLimits{kTotalSectors, 512, false});
  struct Case {
    const char* what;
    std::uint8_t condition, attributes;
    std::int64_t first_extent;
    bool has_extent;
    Extent want;
  };
  const Case cases[] = {
      {"carved", kConditionUnknown, kCarvedAttributes, -1, true, {300, 8, 0, 0}},
      {"resident data", kConditionExcellent, 0x20, -1, true, {600, 2, 0, 0}},
      {"moderate from start", kConditionModerate, 0x20, -1, true, {300, 8, 1, 0}},
      {"poor from the given first cluster", kConditionPoor, 0x20, 444, true, {444, 8, 1, 0}},
      {"unknown condition", kConditionUnknown, 0x20, -1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FoundFileInput input = File(c.what, 300);
    input.condition = c.condition;
    input.attributes = c.attributes;
    // Here first_extent carries a cluster number, not a table index, because extent_count is left
    // at its default. The 444 therefore takes the place of start 300.
    input.first_extent = c.first_extent;
    store.AddFoundFile(input);
    const FoundFile& record = Last();
    if (!c.has_extent) {
      EXPECT_EQ(+record.first_extent, -1);
      EXPECT_EQ(+record.extent_count, -1);
      continue;
    }
    ASSERT_GE(+record.first_extent, 0);
    EXPECT_EQ(+record.extent_count, 1);
    // In the stored record first_extent is an index into the extent table, whatever the input's
    // field meant.
    const Extent& extent = store.Extents()[static_cast<std::size_t>(record.first_extent)];
    EXPECT_EQ(+extent.start, +c.want.start);
    EXPECT_EQ(+extent.length, +c.want.length);
    EXPECT_EQ(+extent.in_clusters, +c.want.in_clusters);
    // Compared with the record's own index, which differs from case to case as the files pile up
    // in one store.
    EXPECT_EQ(+extent.owner, +record.index);
  }
}

// A reader adds the extents before the file, when the record's index is not yet known, and passes
// 0 as owner. AddFoundFile then has to write the new index, 1, into all three. The loop starts at
// first because the extents before it belong to the other file.
TEST_F(ResultStoreTest, ReaderFilledExtentsAreOwnedByTheRecord) {
  store.AddFoundFile(File("first.txt"));
  const std::int32_t first = store.Extents().AddExtent(700, 4, true, 0);
  store.Extents().AddExtent(900, 2, true, 0);
  store.Extents().AddExtent(950, 1, true, 0);
  FoundFileInput fragmented = File("fragmented.bin");
  fragmented.first_extent = first;
  fragmented.extent_count = 3;
  store.AddFoundFile(fragmented);
  const FoundFile& record = store.Record(1);
  EXPECT_EQ(+record.first_extent, first);
  EXPECT_EQ(+record.extent_count, 3);
  for (std::size_t i = static_cast<std::size_t>(first); i < store.Extents().Count(); ++i)
    EXPECT_EQ(+store.Extents()[i].owner, 1u);
}

// With room for 20,000, the first 19,996 files fit without a request. The next one finds only four
// places left and has the main thread enlarge the store by 10,000 before it is added.
TEST_F(ResultStoreTest, AsksForGrowthFourRecordsBeforeTheEnd) {
  ASSERT_EQ(store.Capacity(), 20'000u);
  for (int i = 0; i < 19'996; ++i) store.AddFoundFile(File("f.txt"));
  EXPECT_EQ(front_end.main_thread_calls, 0);
  EXPECT_EQ(store.Capacity(), 20'000u);
  store.AddFoundFile(File("f.txt"));
  EXPECT_EQ(front_end.main_thread_calls, 1);
  EXPECT_EQ(store.Capacity(), 30'000u);
  EXPECT_EQ(store.Count(), 19'997u);
}

// Gives the store its first 20,000 records, then no more memory.
void* ReallocOnlyOnce(void* block, std::size_t bytes) {
  // A null block means a first allocation, which realloc treats like malloc. Refusing later calls
  // leaves the old block untouched, as a failed realloc does, so the records already stored stay
  // readable.
  return block == nullptr ? std::realloc(block, bytes) : nullptr;
}

TEST(ResultStoreGrowth, OutOfMemoryIsLoggedOncePerScanAndRecordsAreDropped) {
  test::TempDir dir;
  EventLog log(dir.path());
  test::ScriptedFrontEnd front_end;
  log.EnableLogging(front_end);
  OperationFlags flags;
  ResultStore store(front_end, flags, &log, &ReallocOnlyOnce);
  store.BeginScan(ScanLimits{kTotalSectors, 512, false});
  // The last 14 calls all come after memory has run out, and together they may cause only one
  // status and one log line.
  for (int i = 0; i < 20'010; ++i) store.AddFoundFile(File("f.txt"));

  EXPECT_EQ(store.Count(), 19'996u);
  EXPECT_TRUE(store.OutOfMemory());
  ASSERT_EQ(front_end.statuses.size(), 1u);
  EXPECT_EQ(front_end.statuses[0], "Out of memory");
  // The byte counts are capacity times record size: 20,000 x 119 = 2,380,000 and 30,000 x 119 =
  // 3,570,000. A change to the size of FoundFile changes this text.
  const std::string text = log.Text();
  const std::string line =
      " - Out of memory at 19996 files (Increasing from 2380000 -> 3570000 Bytes Allocated)\r\n";
  const std::size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(line, at + 1), std::string::npos);

  // A new scan clears the out-of-memory state. The 19,997 files are one more than fit, just enough
  // to run into the limit again.
  store.BeginScan(ScanLimits{kTotalSectors, 512, false});
  EXPECT_FALSE(store.OutOfMemory());
  for (int i = 0; i < 19'997; ++i) store.AddFoundFile(File("f.txt"));
  EXPECT_EQ(front_end.statuses.size(), 2u);  // a new scan reports it again
}

// Passes records whose name begins with "pass".
class NameFilter : public RecordHooks {
 public:
  // A record holds only a reference to its name, so the filter needs the store to turn it into
  // text.
  explicit NameFilter(const ResultStore& store) : store_(store) {}
  void CreateRoots() override { ++roots_created; }
  void Classify(FoundFile&) override {}
  bool FiltersEnabled() const override { return true; }
  bool PassesFilter(const FoundFile& record) override {
    return std::strncmp(store_.Text(record.name), "pass", 4) == 0;
  }
  void CatalogueAddFile(FoundFile&) override { ++catalogued; }
  void CountsChanged(std::uint32_t found, std::uint32_t shown) override {
    last_found = found;
    last_shown = shown;
  }
  int roots_created = 0;
  int catalogued = 0;
  std::uint32_t last_found = 0, last_shown = 0;

 private:
  const ResultStore& store_;
};

TEST_F(ResultStoreTest, RecordsThatPassTheFilterStayInFront) {
  NameFilter filter(store);
  store.SetHooks(&filter);
  for (const char* name : {"fail1", "pass1", "fail2", "pass2"}) store.AddFoundFile(File(name));
  store.AnnounceCounts();  // as a scan does once it has added its files

  ASSERT_EQ(store.Count(), 4u);
  EXPECT_EQ(store.FilesShown(), 2u);
  // Each passing record swaps places with the first failing one.
  const char* expected[] = {"pass1", "pass2", "fail2", "fail1"};
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Name(store.Record(i)), expected[i]) << i;
    EXPECT_EQ(+store.Record(i).filtered_out, i < 2 ? 0 : 1) << i;
  }
  EXPECT_EQ(filter.roots_created, 1);
  EXPECT_EQ(filter.catalogued, 4);
  EXPECT_EQ(filter.last_found, 4u);
  EXPECT_EQ(filter.last_shown, 2u);
  EXPECT_EQ(front_end.list_count, 2u);
  EXPECT_EQ(front_end.files_found, "Files Found: 2");
}

TEST_F(ResultStoreTest, NewScanStartsEmpty) {
  store.AddFoundFile(File("old.txt"));
  store.BeginScan(ScanLimits{kTotalSectors, 512, false});
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_EQ(store.Extents().Count(), 0u);
  store.AddFoundFile(File("new.txt"));
  EXPECT_EQ(Name(store.Record(0)), "new.txt");
}

// A front end whose "main thread" is a separate reader thread: growth runs
// there, between the reader's passes over the records, as in the desktop
// program. The reader checks every record it was told about.
class ReaderThreadFrontEnd : public test::ScriptedFrontEnd {
 public:
  // Blocks the storing thread until the reader has run the task. That wait is what lets pending_
  // point at the caller's function without a copy, and wait() releases the mutex so the reader can
  // get in.
  void CallOnMainThread(const std::function<void()>& task) override {
    std::unique_lock lock(mutex_);
    pending_ = &task;
    wake_.notify_all();
    wake_.wait(lock, [&] { return pending_ == nullptr; });
  }
  // Stored atomically after the records were written, so a reader that loads this count also sees
  // the contents of the records below it.
  void ListCountChanged(std::uint32_t count) override { told_.store(count); }

  // Runs on the reader thread until `done` is set.
  void ServeAndRead(const ResultStore& store, const std::atomic<bool>& done,
                    std::uint64_t& mismatches, std::uint64_t& reads) {
    // The task and the reading pass take turns on this one thread, so the records cannot move to a
    // new block in the middle of a pass.
    while (!done.load()) {
      {
        std::unique_lock lock(mutex_);
        if (pending_ != nullptr) {
          (*pending_)();
          pending_ = nullptr;
          wake_.notify_all();
        }
      }
      const std::uint32_t told = told_.load();
      // Checks the newest 64 records at most: a count of 100 gives 36 to 99. The comparison keeps
      // the unsigned subtraction from wrapping when fewer than 64 exist.
      for (std::uint32_t i = told > 64 ? told - 64 : 0; i < told; ++i) {
        ++reads;
        if (store.Record(i).index != i || store.Record(i).start != 100 + i) ++mismatches;
      }
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_. Null means that no task is waiting, and setting it back to null is the
  // signal that releases the storing thread.
  const std::function<void()>* pending_ = nullptr;
  std::atomic<std::uint32_t> told_{0};
};

TEST(ResultStoreThreads, ReaderSeesCompleteRecordsWhileTheStoreGrows) {
  ReaderThreadFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  store.BeginScan(ScanLimits{kTotalSectors, 512, false});
  std::atomic<bool> done{false};
  // Plain integers are enough, because only the reader writes them and the test looks at them
  // after join().
  std::uint64_t mismatches = 0, reads = 0;
  std::thread reader([&] { front_end.ServeAndRead(store, done, mismatches, reads); });

  constexpr std::uint32_t kRecords = 60'000;
  // Start 100 + i ties each record to its position, which the reader checks. The highest, 60,099,
  // still lies inside the volume, so no file is rejected and the positions have no gaps.
  for (std::uint32_t i = 0; i < kRecords; ++i) store.AddFoundFile(File("threaded.txt", 100 + i));
  done = true;
  reader.join();

  EXPECT_EQ(store.Count(), kRecords);
  EXPECT_GE(store.Capacity(), kRecords + 4);
  // Guards against an empty success: without a single read, zero mismatches would prove nothing.
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(mismatches, 0u);
}

// Each text takes 102 bytes: 100 characters, the leading backslash asked for by the second
// argument, and the terminator. So (4096 - 64) / 102 gives 39 whole texts. The text stored last
// must stay readable after the failure, and a reset must make room again.
TEST(NamePool, FailsOnceTheLastSlotIsFull) {
  NamePool pool(4096);
  const std::string text(100, 'x');
  std::size_t stored = 0;
  TextRef last = kNoText;
  for (;;) {
    const TextRef ref = pool.PoolAddText(text, true, false);
    if (ref == kNoText) break;
    last = ref;
    ++stored;
  }
  // Each 4 KiB chunk holds 39 texts of 102 bytes beside its 64-byte slack; 999 chunks.
  EXPECT_EQ(stored, 999u * 39u);
  EXPECT_EQ(std::string(pool.Text(last)), "\\" + text);
  pool.PoolReset();
  EXPECT_NE(pool.PoolAddText("again", false, false), kNoText);
}

TEST(NamePool, ReservedRoomIsKeptBehindTheText) {
  NamePool pool;
  const TextRef lost = pool.PoolAddText("\\Lost", false, true);
  const TextRef next = pool.PoolAddText("next", false, false);
  // The distance is the reserved room plus one byte for the terminator, with nothing added for the
  // five characters of \Lost: the room includes the text itself.
  EXPECT_EQ(next - lost, NamePool::kReservedRoom + 1);
  EXPECT_STREQ(pool.Text(lost), "\\Lost");
  // kNoText can be looked up like any other reference and gives an empty string, so callers need
  // no check of their own.
  EXPECT_STREQ(pool.Text(kNoText), "");
}

}  // namespace
}  // namespace qm
