// The recovery job on a small volume held in memory: names and clashes,
// the questions and their answers, renaming by content, dates, the checks
// and the account the job writes to the event log.
#include "recovery/recovery_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/file_time.h"
#include "common/le_reader.h"
#include "disk/medium.h"
#include "browser/list_texts.h"
#include "scan/fat_layout.h"
#include "session/event_log.h"
#include "session/scan_session.h"
#include "support/cli_run.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Runs whole recovery jobs against a generated disk image and a real temporary folder, then
// compares the saved files, record marks, questions, messages and log lines. Data sectors are
// stamped with their own number, so a file's bytes show which sector they were read from. A test
// first changes the image, file system kind or failing ranges, then calls Open, adds records,
// scripts the answers and calls Recover. That order matters: Open copies the image into the medium
// and starts a new scan in the store. Store, source and log live through the whole test, so marks
// set by one Recover are still there for the next.
constexpr std::uint32_t kSectors = 4096;

// Sets the cancel flag when the medium has been read `after` times.
class CancellingMedium : public MemoryMedium {
 public:
  // Takes its own copy of the bytes but keeps references to the flags and the counter, which must
  // outlive the medium.
  CancellingMedium(std::vector<std::uint8_t> bytes, OperationFlags& flags, std::atomic<int>& after)
      : MemoryMedium(std::move(bytes)), flags_(flags), after_(after) {}
  IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // The counter drops before it is compared, so 2 fires on the second read, while a start of 0
    // goes negative and does not fire. The read that sets the flag still delivers its data.
    if (--after_ == 0) flags_.cancel = true;
    return MemoryMedium::ReadAt(offset, out);
  }

 private:
  OperationFlags& flags_;
  std::atomic<int>& after_;
};

class RecoveryJobTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so state_, front_end_, flags_ and log_ have
  // to stay ahead of store_, which is given all but the first of them here.
  RecoveryJobTest() : log_(state_.path()), store_(front_end_, flags_, &log_) {
    // A FAT16 volume: one sector per cluster, cluster c at sector c + 16.
    image_ = test::SmallFat16(kSectors, 16);
    // Sector 18 is cluster 2, the first data cluster; the sectors before it keep the volume's own
    // structures. Sector 100 becomes <000100> written 64 times, and the copy of 8 bytes leaves out
    // the terminating zero of text.
    for (std::uint32_t sector = 18; sector < kSectors; ++sector) {
      char text[16];
      std::snprintf(text, sizeof text, "<%06u>", sector);
      for (std::size_t at = 0; at < 512; at += 8) std::memcpy(&image_[sector * 512 + at], text, 8);
    }
    log_.EnableLogging(front_end_);
  }

  // Puts bytes at the start of a sector before the volume is opened.
  void Put(std::uint32_t sector, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), image_.begin() + std::ptrdiff_t{sector} * 512);
  }

  // The cancel counter stays at 0 while the source opens and is set at the end, so reads made by
  // opening do not use it up. A failed ASSERT in here returns from Open alone; the test that
  // called it goes on.
  void Open(int cancel_after_reads = 0) {
    cancel_after_ = 0;
    // Runs at each OpenImage, and copies image_ and failing_ as they are at that moment. A later
    // change to either reaches the job only after the source has been opened again.
    source_ = std::make_unique<SectorSource>([this](const std::string&, Access) {
      auto medium = std::make_unique<CancellingMedium>(image_, flags_, cancel_after_);
      for (const auto& [offset, length] : failing_) medium->FailReads(offset, length, EIO);
      return OpenedMedium{std::move(medium), 0};
    });
    ASSERT_EQ(source_->OpenImage("volume"), OpenStatus::Opened);
    // Reads the layout from the image's first sector, not through the medium, so kind_ must
    // already match the image and a failing range cannot disturb it.
    layout_ = ReadFatLayout(std::span(image_).first(512), 512, kind_);
    ASSERT_TRUE(layout_);
    store_.BeginScan(ScanLimits{kSectors, 512, false});
    cancel_after_ = cancel_after_reads;
  }

  // Opens the image written to a file of `length` bytes (the whole image
  // when longer), so that the file can be cut short after opening too.
  std::string OpenFile(const std::string& name, std::uint64_t length) {
    const std::string path = state_.WriteFile(name, image_);
    if (length < image_.size()) fs::resize_file(path, length);
    source_ = std::make_unique<SectorSource>();
    EXPECT_EQ(source_->OpenImage(path), OpenStatus::Opened);
    layout_ = ReadFatLayout(std::span(image_).first(512), 512, kind_);
    store_.BeginScan(ScanLimits{kSectors, 512, false});
    return path;
  }

  // A carved file: `size` bytes from `sector` on. Checked.
  std::uint32_t AddCarved(const std::string& name, std::uint32_t sector, std::int64_t size,
                          const std::string& path = "\\") {
    FoundFileInput input;
    input.name = name;
    input.path = path;
    input.size = size;
    // With these attributes start is a sector number. The records that the tests fill in by hand,
    // without them, give a cluster there instead.
    input.attributes = kCarvedAttributes;
    input.condition = kConditionModerate;
    input.start = sector;
    return Add(input);
  }

  std::uint32_t Add(const FoundFileInput& input) {
    const std::uint32_t index = store_.Count();
    store_.AddFoundFile(input);
    EXPECT_EQ(store_.Count(), index + 1);
    // The job takes checked records, so a new one is checked at once. The returned index is the
    // count from before the add, and the test above makes sure that exactly one record was added.
    StoreMark(store_.MutableRecord(index).checked, 1);
    return index;
  }

  RecoverySummary Recover(std::uint32_t options, std::string path = {}) {
    // The job gets a pointer to this word, not a copy, so it can switch an option on during the
    // run and the test can read the changed word afterwards.
    option_word_ = options;
    FileDataSource data;
    data.source = source_.get();
    // Needs the layout that Open stored; dereferencing it without a successful Open is undefined.
    data.fat = &*layout_;
    data.fat_follow = follow_;
    RecoverySetup setup;
    setup.recovery_path = path.empty() ? out_.path().string() : path;
    setup.options = &option_word_;
    setup.bias_minutes = -60;
    RecoveryJob job(store_, data, flags_, front_end_, &log_, setup);
    return job.RunRecoveryJob();
  }

  // The image's bytes a carved file of `size` bytes at `sector` holds.
  std::string Bytes(std::uint32_t sector, std::size_t size) const {
    return std::string(image_.begin() + std::ptrdiff_t{sector} * 512,
                       image_.begin() + std::ptrdiff_t{sector} * 512 + static_cast<std::ptrdiff_t>(size));
  }
  std::string Saved(const std::string& relative) const { return test::Slurp(out_.path() / relative); }
  // Lists regular files with paths relative to the target. The order of directory iteration is
  // unspecified, so the names are sorted before they are compared. Linked folders are not entered.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(out_.path()))
      if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), out_.path()).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The log's messages without their time stamps.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const std::string text = log_.Text();
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      const std::string line = text.substr(at, end - at);
      // The message starts after the second separator, so a separator inside the message itself is
      // kept. In a line with none, npos + 3 wraps round to 2, the search finds nothing and the
      // whole line is used.
      const std::size_t dash = line.find(" - ", line.find(" - ") + 3);
      lines.push_back(dash == std::string::npos ? line : line.substr(dash + 3));
      // A last line without a line break ends the loop; substr above has then already cut its
      // length to what is left.
      at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
  }
  const FoundFile& Record(std::uint32_t index) const { return store_.Record(index); }
  std::string Name(std::uint32_t index) const { return store_.Text(store_.Record(index).name); }

  // The log has a folder of its own, apart from out_, so Files() lists what the jobs and the test
  // put in the target and nothing of the log.
  test::TempDir state_;
  test::TempDir out_;
  test::ScriptedFrontEnd front_end_;
  OperationFlags flags_;
  EventLog log_;
  ResultStore store_;
  std::vector<std::uint8_t> image_;
  std::unique_ptr<SectorSource> source_;
  std::optional<FatLayout> layout_;
  std::atomic<std::uint32_t> option_word_{0};
  std::atomic<int> cancel_after_{0};
  // What Open makes of the image: its file system, how clusters follow and
  // the byte ranges the medium fails to read.
  FileSystemKind kind_ = FileSystemKind::Fat16;
  ClusterFollow follow_ = ClusterFollow::Next;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> failing_;
};

// The first run rebuilds the found folders, and the second, without that option, puts both files
// straight into the target. The file of size 0 must still be created, as an empty file.
TEST_F(RecoveryJobTest, SavesTheBytesUnderTheFoundFoldersOrFlat) {
  Open();
  AddCarved("a.txt", 100, 1300, "\\Docs\\Work\\");
  AddCarved("b.bin", 200, 0, "\\Docs\\");
  Recover(kOptionFolderStructure);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Docs/Work/a.txt", "Docs/b.bin"}));
  EXPECT_EQ(Saved("Docs/Work/a.txt"), Bytes(100, 1300));
  EXPECT_EQ(Saved("Docs/b.bin"), "");

  // A record marked saved is left out of later runs, so the marks are cleared before the same
  // files are recovered again.
  for (std::uint32_t i = 0; i < store_.Count(); ++i) StoreMark(store_.MutableRecord(i).saved, 0);
  const test::TempDir flat;
  Recover(0, flat.path().string());
  EXPECT_EQ(test::Slurp(flat.path() / "a.txt"), Bytes(100, 1300));
  EXPECT_TRUE(fs::exists(flat.path() / "b.bin"));
}

// The run reads every file through the same reader: files of several chunks
// and small ones after them each get their own bytes.
TEST_F(RecoveryJobTest, EveryFileOfARunGetsItsOwnBytes) {
  Open();
  // large.bin takes one full chunk and part of a second, chunk.bin a full chunk and 3 bytes more.
  // A much smaller file follows each, so bytes or lengths left over from the file before would
  // show.
  const struct {
    const char* name;
    std::uint32_t sector;
    std::size_t size;
  } files[] = {
      {"large.bin", 100, 3 * kFileDataChunkBytes / 2 + 100},
      {"small.txt", 300, 700},
      {"chunk.bin", 18, kFileDataChunkBytes + 3},
      {"tiny.txt", 50, 1},
  };
  for (const auto& file : files) AddCarved(file.name, file.sector, static_cast<std::int64_t>(file.size));
  EXPECT_EQ(Recover(0).saved, std::size(files));
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    // Compared as a bool, so a failure does not print both contents in full.
    EXPECT_TRUE(Saved(file.name) == Bytes(file.sector, file.size));
  }
}

TEST_F(RecoveryJobTest, NamesAndFoldersFromTheDiskCannotLeaveTheTarget) {
  Open();
  AddCarved("..", 100, 10, "\\..\\..\\etc\\");
  AddCarved("x.txt", 101, 10, "\\.\\a\x01" "b\\");
  const fs::path outside = out_.path().parent_path();
  Recover(kOptionFolderStructure);
  EXPECT_EQ(Files(), (std::vector<std::string>{"[dot folder]/a_b/x.txt",
                                               "[dot-dot folder]/[dot-dot folder]/etc/[dot-dot]"}));
  EXPECT_FALSE(fs::exists(outside / "etc"));
}

// A folder name too long for the target is cut like a file's, and said
// once, when the folder is made.
TEST_F(RecoveryJobTest, FolderNamesTooLongForTheTargetAreShortened) {
  Open();
  std::string folder;
  for (int i = 0; i < 100; ++i) folder += "夜";  // 300 bytes
  AddCarved("a.txt", 100, 10, "\\" + folder + "\\");
  AddCarved("b.txt", 101, 10, "\\" + folder + "\\");
  Recover(kOptionFolderStructure);
  const std::string saved = folder.substr(0, 81 * 3);
  EXPECT_EQ(Files(), (std::vector<std::string>{saved + "/a.txt", saved + "/b.txt"}));
  const std::vector<std::string> lines = LogLines();
  const std::string note[] = {"Name too long for the target in " + out_.path().string() + "/, shortened from and to:",
                              folder, saved};
  const auto at = std::search(lines.begin(), lines.end(), std::begin(note), std::end(note));
  EXPECT_NE(at, lines.end());
  EXPECT_EQ(std::search(at + 1, lines.end(), std::begin(note), std::end(note)), lines.end()) << "said twice";
}

TEST_F(RecoveryJobTest, ALinkPlantedInTheTargetIsNotFollowed) {
  Open();
  const test::TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.path(), out_.path() / "Docs");
  // The file victim does not exist. Writing through the link would create it, and the check that
  // the other folder is empty would fail.
  fs::create_symlink(elsewhere.path() / "victim", out_.path() / "b.txt");
  const std::uint32_t a = AddCarved("a.txt", 100, 10, "\\Docs\\");
  const std::uint32_t b = AddCarved("b.txt", 101, 10, "\\");
  front_end_.Script(Reply::Yes);  // overwrite the planted b.txt
  // Skipping is on from the start, so the two failures do not raise the question about turning it
  // on, and the one scripted Yes goes to the overwrite. Agreeing to overwrite still does not get
  // b.txt written through the link.
  Recover(kOptionFolderStructure | kOptionSkipUnrecoverable);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_EQ(Record(a).save_failed, 1);
  EXPECT_EQ(Record(b).save_failed, 1);
  EXPECT_TRUE(fs::is_symlink(out_.File("b.txt")));
}

// The old file is never opened for writing: a hard link planted in the
// target keeps the file it leads to, and the new file still gets its dates
// and the name its content calls for.
TEST_F(RecoveryJobTest, AReplacedFileIsWrittenAnewAndRenamedOverTheOldOne) {
  Put(100, {0xFF, 0xD8, 0xFF, 0xE0});
  Open();
  const test::TempDir elsewhere;
  std::ofstream(elsewhere.File("kept")) << "outside";
  fs::create_hard_link(elsewhere.File("kept"), out_.File("x.dat"));
  FoundFileInput input;
  input.name = "x.dat";
  input.path = "\\";
  input.size = 600;
  input.attributes = 0x20;
  input.start = 84;  // sector 100
  input.modified = FileTimeFromUnixSeconds(1577959200);
  Add(input);
  front_end_.Script(Reply::Yes);
  Recover(kOptionPreserveTimes | kOptionFixExtensions);
  ASSERT_EQ(front_end_.questions.size(), 1u);
  EXPECT_EQ(test::Slurp(elsewhere.File("kept")), "outside");
  EXPECT_EQ(Files(), std::vector<std::string>{"x.dat.jpg"});
  EXPECT_EQ(Saved("x.dat.jpg"), Bytes(100, 600));
  struct stat st {};
  ASSERT_EQ(::stat(out_.File("x.dat.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1577959200 - 3600);
  EXPECT_EQ(st.st_nlink, 1u);
}

TEST_F(RecoveryJobTest, ACancelledReplacementLeavesTheOldFile) {
  Open(/*cancel_after_reads=*/2);  // the first read of the large file
  std::ofstream(out_.File("large.bin")) << "old";
  AddCarved("large.bin", 100, 3 * 1024 * 1024 - 100 * 512);
  front_end_.Script(Reply::Yes);
  EXPECT_TRUE(Recover(0).cancelled);
  EXPECT_EQ(Files(), std::vector<std::string>{"large.bin"});
  EXPECT_EQ(Saved("large.bin"), "old");
}

TEST_F(RecoveryJobTest, DuplicateTagsNumberClashesIncludingNamesWithoutADot) {
  Open();
  test::TempDir& out = out_;
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the job looks at it.
  std::ofstream(out.File("a.txt")) << "already here";
  std::ofstream(out.File("README")) << "already here";
  AddCarved("a.txt", 100, 20, "\\One\\");
  AddCarved("a.txt", 101, 20, "\\Two\\");
  AddCarved("README", 102, 20);
  // No archive.tar.gz stands in the target, yet both copies are tagged, as 1 and 2: sharing a name
  // with another selected file is enough.
  AddCarved("archive.tar.gz", 103, 20);
  AddCarved("archive.tar.gz", 104, 20, "\\Other\\");
  Recover(kOptionDuplicateTags);
  // Both a.txt are marked duplicates; with one already there, they take 1 and 2.
  EXPECT_EQ(Saved("a [QMR-1].txt"), Bytes(100, 20));
  EXPECT_EQ(Saved("a [QMR-2].txt"), Bytes(101, 20));
  EXPECT_EQ(Saved(" [QMR-1]README"), Bytes(102, 20));
  EXPECT_EQ(Saved("archive.tar [QMR-1].gz"), Bytes(103, 20));
  EXPECT_EQ(Saved("archive.tar [QMR-2].gz"), Bytes(104, 20));
  EXPECT_EQ(Saved("a.txt"), "already here");
  EXPECT_TRUE(front_end_.questions.empty());
}

// Saved flat, A.TXT and a.txt collide and both are marked. With their folders kept they go to One
// and Two and no longer clash, so the second run must take the old marks back.
TEST_F(RecoveryJobTest, DuplicateMarksFollowNameAndFolderIgnoringCase) {
  Open();
  const std::uint32_t a = AddCarved("A.TXT", 100, 10, "\\One\\");
  const std::uint32_t b = AddCarved("a.txt", 101, 10, "\\Two\\");
  Recover(kOptionDuplicateTags);
  EXPECT_EQ(Record(a).duplicate_name, 1);
  EXPECT_EQ(Record(b).duplicate_name, 1);
  for (const std::uint32_t i : {a, b}) StoreMark(store_.MutableRecord(i).saved, 0);
  const test::TempDir other;
  Recover(kOptionDuplicateTags | kOptionFolderStructure, other.path().string());
  EXPECT_EQ(Record(a).duplicate_name, 0);
  EXPECT_EQ(Record(b).duplicate_name, 0);
}

TEST_F(RecoveryJobTest, OverwriteAnswersAndTheirMemoryWithinARun) {
  Open();
  for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt"})
    std::ofstream(out_.File(name)) << "old";
  for (std::uint32_t i = 0; i < 4; ++i) AddCarved(std::to_string(i + 1) + ".txt", 100 + i, 10);
  // Yes overwrites and asks again at the next clash; No to ALL ends the asking.
  front_end_.Script(Reply::Yes);
  // This covers 2.txt, 3.txt and 4.txt, also when the save of 1.txt leads to another pass over
  // them. That makes two questions in the whole run.
  front_end_.Script(Reply::NoToAll);
  Recover(0);
  ASSERT_EQ(front_end_.questions.size(), 2u);
  EXPECT_EQ(front_end_.questions[0].text, "1.txt already exists!\r\nDo you wish to overwrite this file?");
  EXPECT_EQ(front_end_.questions[0].caption, "File already exists");
  EXPECT_EQ(front_end_.questions[0].buttons, Buttons::Overwrite);
  EXPECT_EQ(Saved("1.txt"), Bytes(100, 10));
  for (const char* kept : {"2.txt", "3.txt", "4.txt"}) EXPECT_EQ(Saved(kept), "old");

  // A new run: Yes to ALL overwrites the rest without asking again.
  front_end_.questions.clear();
  front_end_.Script(Reply::YesToAll);
  // 1.txt is still marked saved and stays out. The earlier No to ALL is forgotten, so 2.txt is
  // asked about again, and its answer then settles 3.txt and 4.txt.
  Recover(0);
  EXPECT_EQ(front_end_.questions.size(), 1u);
  EXPECT_EQ(Saved("4.txt"), Bytes(103, 10));
}

// A plain No holds for one pass. The first pass asks about a.txt, leaves it and saves b.txt; the
// second asks again, and the Yes replaces the old content.
TEST_F(RecoveryJobTest, AFileAnsweredNoIsAskedAgainInTheNextPass) {
  Open();
  std::ofstream(out_.File("a.txt")) << "old";
  AddCarved("a.txt", 100, 10);
  AddCarved("b.txt", 101, 10);  // saved in the first pass, so a second pass follows
  front_end_.Script(Reply::No);
  front_end_.Script(Reply::Yes);
  Recover(0);
  EXPECT_EQ(front_end_.questions.size(), 2u);
  EXPECT_EQ(Saved("a.txt"), Bytes(100, 10));
}

// A question mark at the start of a name stands for the lost character. Whatever replaces it goes
// into the stored record as well as the saved file's name, so the list and the disk agree.
TEST_F(RecoveryJobTest, ALostFirstCharacterIsReplacedOrAskedFor) {
  Open();
  const std::uint32_t a = AddCarved("?ne.txt", 100, 10);
  Recover(kOptionReplaceMissingChar);
  EXPECT_EQ(Saved("_ne.txt"), Bytes(100, 10));
  EXPECT_EQ(Name(a), "_ne.txt");
  EXPECT_TRUE(front_end_.questions.empty());

  // Asked: a lower-case letter is taken as upper case; '%' is refused.
  const std::uint32_t b = AddCarved("?wo.txt", 101, 10);
  const std::uint32_t c = AddCarved("?hree.txt", 102, 10);
  const std::uint32_t d = AddCarved("?our.txt", 103, 10);
  // Drops the completion message of the first run, so that the count below covers the second run
  // alone.
  front_end_.messages.clear();
  front_end_.Script(Reply::Ok, "%");
  front_end_.Script(Reply::Ok, "a");
  front_end_.Script(Reply::UseForAll, "7");  // c, and d without asking
  Recover(0);
  // Two questions are for b, because the refused character makes the job ask again, and one is for
  // c. The answer for c then serves d.
  ASSERT_EQ(front_end_.questions.size(), 3u);
  EXPECT_EQ(front_end_.questions[0].caption, "Invalid first character");
  EXPECT_EQ(front_end_.questions[0].detail, "wo.txt");
  ASSERT_EQ(front_end_.messages.size(), 2u);  // the refusal, then the completion
  EXPECT_EQ(front_end_.messages[0].text,
            "Invalid character - Only ASCII characters 0-9 and A-Z may be used.");
  EXPECT_EQ(front_end_.messages[0].caption, "Invalid name");
  EXPECT_EQ(Name(b), "Awo.txt");
  EXPECT_EQ(Name(c), "7hree.txt");
  EXPECT_EQ(Name(d), "7our.txt");
  EXPECT_EQ(Saved("7our.txt"), Bytes(103, 10));

  // Cancelled: the file is skipped, and later runs leave it out.
  const std::uint32_t e = AddCarved("?ive.txt", 104, 10);
  front_end_.Script(Reply::Cancel);
  const RecoverySummary first = Recover(0);
  EXPECT_EQ(Record(e).skip, 1);
  EXPECT_EQ(first.saved, 0u);
  EXPECT_EQ(Recover(0).checks_passed, false);  // nothing eligible any more
}

TEST_F(RecoveryJobTest, ContentDecidesAnExtensionWhenAsked) {
  // The signatures must be in the image before Open copies it. Files of 600 bytes run on into the
  // sector where the next one starts, which does not matter here because their own first bytes
  // decide.
  Put(100, {0xFF, 0xD8, 0xFF, 0xE0});
  Put(101, {0xFF, 0xD8, 0xFF, 0xE0});
  Put(102, {'P', 'K', 3, 4});
  Put(103, {'P', 'K', 3, 4});
  Open();
  const std::uint32_t jpg = AddCarved("x.dat", 100, 600);
  const std::uint32_t kept = AddCarved("y.JPG", 101, 600);
  AddCarved("z.docx", 102, 600);
  AddCarved("w.bin", 103, 600);
  const RecoverySummary summary = Recover(kOptionFixExtensions);
  // The extension is added after the old one, not put in its place: x.dat becomes x.dat.jpg. y.JPG
  // already has the right one apart from case, and z.docx is a name that zip content leaves alone,
  // so two of the four are renamed.
  EXPECT_EQ(Files(), (std::vector<std::string>{"w.bin.zip", "x.dat.jpg", "y.JPG", "z.docx"}));
  EXPECT_EQ(Saved("x.dat.jpg"), Bytes(100, 600));
  EXPECT_EQ(Record(jpg).renamed, 1);
  EXPECT_EQ(Record(kept).renamed, 0);
  EXPECT_EQ(summary.renamed, 2u);
  // The count of saved files is third from the end, before the amount of data and the closing
  // line.
  EXPECT_EQ(LogLines()[LogLines().size() - 3], "4 of 4 Files Saved (2 Renamed)");
}

TEST_F(RecoveryJobTest, ARenameThatWouldReplaceAFileRetriesWithATag) {
  Put(100, {0xFF, 0xD8, 0xFF, 0xE1});
  Open();
  std::ofstream(out_.File("x.dat.jpg")) << "other";
  AddCarved("x.dat", 100, 600);
  Recover(kOptionFixExtensions);
  EXPECT_EQ(Saved("x.dat"), Bytes(100, 600));  // without the retries the name stays
  EXPECT_EQ(Saved("x.dat.jpg"), "other");
  // With x.dat gone from the target, the second run can save under that name again without an
  // overwrite question, for which no answer is scripted.
  fs::remove(out_.File("x.dat"));
  StoreMark(store_.MutableRecord(0).saved, 0);
  // The added option is what allows the retries, even though this name has lost no character. The
  // tag goes into the new name, before jpg.
  Recover(kOptionFixExtensions | kOptionReplaceMissingChar);
  EXPECT_EQ(Saved("x.dat [QMR-1].jpg"), Bytes(100, 600));
  EXPECT_EQ(Saved("x.dat.jpg"), "other");
}

TEST_F(RecoveryJobTest, FoundTimesBecomeUtcWithTheZoneBias) {
  Open();
  FoundFileInput input;
  input.name = "dated.txt";
  input.path = "\\";
  input.size = 700;
  input.attributes = 0x20;
  input.start = 50;  // cluster 50
  // 2020-01-02 10:00:00 local; the bias of -60 minutes makes it 09:00 UTC.
  input.modified = FileTimeFromUnixSeconds(1577959200);
  input.created = input.modified;
  // One day later than the modified time, so swapping the two when they are set on the file would
  // be noticed.
  input.accessed = FileTimeFromUnixSeconds(1577959200 + 86400);
  Add(input);
  Recover(kOptionPreserveTimes);
  struct stat st {};
  ASSERT_EQ(::stat(out_.File("dated.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1577959200 - 3600);
  EXPECT_EQ(st.st_atime, 1577959200 + 86400 - 3600);
  // Cluster 50 lies at sector 66. The 700 bytes run on into sector 67, the next cluster, as
  // follow_ has it.
  EXPECT_EQ(Saved("dated.txt"), Bytes(static_cast<std::uint32_t>(layout_->ClusterSector(50)), 700));
}

// The cases differ in singular and plural, in the unit and in the extra line about folders. 1000
// and 536 bytes add up to 1536, which is 1.5 times 1024 and is logged as 1.50 KB.
TEST_F(RecoveryJobTest, TheLogAccountsForTheRun) {
  Open();
  const struct {
    std::vector<std::int64_t> sizes;
    std::vector<std::string> lines;
  } cases[] = {
      {{512},
       {"Data recovery started", "Data recovery to " + out_.path().string() + " started",
        "1 File selected", "512 Bytes selected for recovery", "1 of 1 File Saved",
        "512 Bytes of data recovered", "Recovery complete"}},
      {{1000, 536},
       {"Data recovery started", "Data recovery to " + out_.path().string() + " started",
        "Directory structure will be saved", "2 Files selected", "1.50 KB selected for recovery",
        "2 of 2 Files Saved", "1.50 KB of data recovered", "Recovery complete"}},
  };
  // Counts on across the cases: the first saves f0.bin, the second f1.bin and f2.bin. A name used
  // twice would meet its own earlier file in the target and raise a question.
  int file = 0;
  for (const auto& test : cases) {
    // Starts a new list, so the second case counts its own two files without the one from the
    // first.
    store_.BeginScan(ScanLimits{kSectors, 512, false});
    for (const std::int64_t size : test.sizes) AddCarved("f" + std::to_string(file++) + ".bin", 100, size);
    front_end_.messages.clear();
    Recover(test.sizes.size() > 1 ? kOptionFolderStructure : 0);
    std::vector<std::string> lines = LogLines();
    // The log keeps the lines of the earlier case, so only as many lines as are expected are kept
    // from its end.
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(test.lines.size()));
    EXPECT_EQ(lines, test.lines);
    ASSERT_EQ(front_end_.messages.size(), 1u);
    EXPECT_EQ(front_end_.messages[0].text, "The selected files have been saved.");
    EXPECT_EQ(front_end_.messages[0].caption, "File recovery complete");
  }
}

TEST_F(RecoveryJobTest, NothingSelectedOrNoUsableFolderSavesNothing) {
  Open();
  const std::uint32_t a = AddCarved("a.txt", 100, 10);
  StoreMark(store_.MutableRecord(a).checked, 0);
  EXPECT_FALSE(Recover(0).checks_passed);
  EXPECT_EQ(LogLines().back(), "No files selected for recovery");
  ASSERT_EQ(front_end_.messages.size(), 1u);
  EXPECT_EQ(front_end_.messages[0].text, "Please select a file to recover.");
  EXPECT_EQ(front_end_.messages[0].caption, "No file selected");

  // A target that is not an existing folder: the counts are still logged.
  StoreMark(store_.MutableRecord(a).checked, 1);
  // One path does not exist and the other is a regular file, created at the top of the loop. Both
  // must be turned down in the same way.
  for (const std::string& bad : {(out_.path() / "missing").string(), out_.File("file").string()}) {
    std::ofstream(out_.File("file")) << "x";
    front_end_.messages.clear();
    const RecoverySummary summary = Recover(0, bad);
    EXPECT_FALSE(summary.checks_passed);
    ASSERT_EQ(front_end_.messages.size(), 1u);
    EXPECT_EQ(front_end_.messages[0].text, "Please select a valid recovery path");
    EXPECT_EQ(front_end_.messages[0].caption, "Path Error");
    std::vector<std::string> lines = LogLines();
    lines.erase(lines.begin(), lines.end() - 5);
    // The run stops at the path before it counts the selection, so that stays at 0 while the one
    // checked record still appears in 0 of 1. No closing line about completion follows.
    EXPECT_EQ(lines, (std::vector<std::string>{"Data recovery to " + bad + " started", "0 Files selected",
                                               "0 Bytes selected for recovery", "0 of 1 File Saved",
                                               "0 Bytes of data recovered"}));
  }
  EXPECT_EQ(Record(a).saved, 0);
}

// The first failure shows a message, the second a message and the question, and after the Yes the
// third passes silently. That makes two messages and one question for three failed files, with no
// completion message at the end.
TEST_F(RecoveryJobTest, UncreatableFilesAreReportedThenSkippedOnRequest) {
  Open();
  // Folders cannot be made where a file of that name stands.
  std::ofstream(out_.File("Blocked")) << "x";
  for (int i = 0; i < 3; ++i) AddCarved("f" + std::to_string(i), 100, 10, "\\Blocked\\");
  front_end_.Script(Reply::Yes);  // turn on skipping at the second failure
  const RecoverySummary summary = Recover(kOptionFolderStructure);
  ASSERT_EQ(front_end_.messages.size(), 2u);
  EXPECT_EQ(front_end_.messages[0].text, out_.path().string() + "/Blocked/f0");
  EXPECT_EQ(front_end_.messages[0].caption, "Unable to create file");
  ASSERT_EQ(front_end_.questions.size(), 1u);
  EXPECT_EQ(front_end_.questions[0].caption, "Turn on 'Skip Files' function?");
  EXPECT_NE(option_word_.load() & kOptionSkipUnrecoverable, 0u);
  EXPECT_EQ(summary.failed, 3u);
  EXPECT_EQ(summary.saved, 0u);
  EXPECT_FALSE(summary.completed);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Record(i).save_failed, 1);
}

TEST_F(RecoveryJobTest, CancellingMidCopyLeavesThePartialFileAndNoCompletion) {
  Open(/*cancel_after_reads=*/2);  // the first read of the large file
  AddCarved("large.bin", 100, 3 * 1024 * 1024 - 100 * 512);  // more than one chunk
  AddCarved("next.bin", 200, 10);
  const RecoverySummary summary = Recover(0);
  EXPECT_TRUE(summary.cancelled);
  EXPECT_FALSE(summary.completed);
  // The read that sets the flag still returns its data, and that chunk is written before the job
  // stops. The file therefore holds exactly one chunk, stays in the target and is not marked
  // saved.
  EXPECT_EQ(fs::file_size(out_.File("large.bin")), kFileDataChunkBytes);
  EXPECT_FALSE(fs::exists(out_.File("next.bin")));
  EXPECT_EQ(Record(0).saved, 0);
  const std::vector<std::string> lines = LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Recovery cancelled by user"), 1);
  // A cancelled run still logs its counts. The line after this one gives the amount of data, and
  // no closing line follows.
  EXPECT_EQ(lines[lines.size() - 2], "0 of 2 Files Saved");
  EXPECT_TRUE(front_end_.messages.empty());
}

// A deleted file on the FAT12 fixture whose first sector the disk cannot
// read: it is saved with zeros for that sector alone, the log names the
// sector, the list calls it damaged and the summary counts it apart.
TEST_F(RecoveryJobTest, UnreadableSectorsAreSavedAsZerosAndReported) {
  image_ = test::ReadGzFixture("fat12.img.gz");
  kind_ = FileSystemKind::Fat12;
  follow_ = ClusterFollow::FreeRunOrChain;
  // Open fills layout_ itself, but the failing range has to be known before it runs, so the sector
  // is worked out here from a separate copy of the layout.
  const auto layout = ReadFatLayout(std::span(image_).first(512), 512, kind_);
  ASSERT_TRUE(layout);
  const auto bad_sector = static_cast<std::uint64_t>(layout->ClusterSector(22));
  // A single byte fails, 100 bytes into the sector. The disk is read in sectors, so the whole 512
  // bytes are lost and the expected content below has that many zeros at its start.
  failing_ = {{bad_sector * 512 + 100, 1}};
  Open();
  FoundFileInput damaged;  // as the fixture's listing has them
  damaged.name = "Quarterly report.doc";
  damaged.path = "\\Docs\\";
  damaged.size = 4000;
  damaged.start = 22;
  Add(damaged);
  FoundFileInput whole;
  whole.name = "Entry 03.txt";
  whole.path = "\\Docs\\Many\\";
  whole.size = 300;
  whole.start = 38;
  Add(whole);

  const RecoverySummary summary = Recover(0);
  std::string expected = test::NumberedLines("::Docs/Quarterly report.doc", 4000);
  std::fill_n(expected.begin(), 512, '\0');
  EXPECT_TRUE(Saved("Quarterly report.doc") == expected);
  EXPECT_EQ(Saved("Entry 03.txt"), test::NumberedLines("::Docs/Many/Entry 03.txt", 300));
  EXPECT_EQ(summary.saved, 2u);
  EXPECT_EQ(summary.unreadable, 1u);
  // Both files count as saved, but one unreadable sector is enough to make the run partial.
  EXPECT_EQ(RecoveryEnd(summary), JobEnd::Partial);  // not done whole
  EXPECT_EQ(ListStatusText(Record(0)), "Recovered - Damaged");
  EXPECT_EQ(ListStatusText(Record(1)), "Recovered");
  const std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      out_.File("Quarterly report.doc").string() + ": 1 unreadable sector (sector " +
                          std::to_string(bad_sector) + ") saved as zeros"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1 File Saved with unreadable sectors"), lines.end());
  ASSERT_EQ(front_end_.messages.size(), 1u);
  EXPECT_EQ(front_end_.messages[0].text,
            "The selected files have been saved.\r\n1 File Saved with unreadable sectors: see the Event Log.");

  // Saved again once the disk reads: the mark goes.
  failing_.clear();
  // The medium in use keeps the failing range it was built with. Opening again builds a new one
  // from the emptied list.
  ASSERT_EQ(source_->OpenImage("volume"), OpenStatus::Opened);
  StoreMark(store_.MutableRecord(0).saved, 0);
  // The damaged copy from the first run is still in the target. With tags on, the new copy is
  // saved beside it under a tagged name and nobody is asked.
  Recover(kOptionDuplicateTags);
  EXPECT_TRUE(Saved("Quarterly report [QMR-1].doc") == test::NumberedLines("::Docs/Quarterly report.doc", 4000));
  EXPECT_EQ(ListStatusText(Record(0)), "Recovered");
}

// The volume goes on where its source has ended: an image cut short before
// the scan, or one that became shorter after it was opened (a drive pulled
// during the recovery). The sectors that are not there are unreadable, not
// zeros passed off as the file's bytes: logged by range, counted, and the
// run is not done whole.
TEST_F(RecoveryJobTest, SectorsBeyondTheEndOfTheSourceAreUnreadable) {
  // 4000 whole sectors and a part of sector 4000.
  constexpr std::uint64_t kLength = 4000 * 512 + 100;
  for (const bool cut_after_opening : {false, true}) {
    SCOPED_TRACE(cut_after_opening ? "cut short after opening" : "cut short before opening");
    const std::string path = OpenFile("cut.img", cut_after_opening ? image_.size() : kLength);
    if (cut_after_opening) fs::resize_file(path, kLength);
    AddCarved("whole.bin", 100, 700);
    AddCarved("cut.bin", 3990, 20 * 512 - 10);  // sectors 3990-4009
    const fs::path target = out_.File(cut_after_opening ? "after" : "before");
    fs::create_directory(target);
    const RecoverySummary summary = Recover(0, target.string());

    EXPECT_EQ(test::Slurp(target / "whole.bin"), Bytes(100, 700));
    EXPECT_TRUE(test::Slurp(target / "cut.bin") == Bytes(3990, 10 * 512) + std::string(10 * 512 - 10, '\0'));
    EXPECT_EQ(summary.saved, 2u);
    EXPECT_EQ(summary.unreadable, 1u);
    EXPECT_EQ(RecoveryEnd(summary), JobEnd::Partial);
    EXPECT_EQ(ListStatusText(Record(1)), "Recovered - Damaged");
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        (target / "cut.bin").string() + ": 10 unreadable sectors (sectors 4000-4009) saved as zeros"),
              lines.end());
  }
}

TEST(RecoveryTarget, TheScannedDriveIsOnlyUsedWhenTheUserAgrees) {
  test::ScriptedFrontEnd front_end;
  const ScannedSource device{"/dev/sdz", false};
  // Reports each target as lying on the scanned device, so the outcome depends on the answer and
  // on whether the source is an image.
  const auto on_device = [](const fs::path&, const std::string&) { return true; };
  front_end.Script(Reply::No);
  EXPECT_FALSE(ConfirmRecoveryTarget(front_end, "/mnt/x", device, on_device));
  ASSERT_EQ(front_end.questions.size(), 1u);
  EXPECT_EQ(front_end.questions[0].caption, "Warning");
  front_end.Script(Reply::Yes);
  EXPECT_TRUE(ConfirmRecoveryTarget(front_end, "/mnt/x", device, on_device));
  // An image file that no loop device serves harms no medium: nobody is asked.
  EXPECT_TRUE(ConfirmRecoveryTarget(front_end, "/mnt/x", ScannedSource{"/img", true}, on_device));
  // Still two after the third call, so the image was accepted without a question.
  EXPECT_EQ(front_end.questions.size(), 2u);
}

}  // namespace
}  // namespace qm
