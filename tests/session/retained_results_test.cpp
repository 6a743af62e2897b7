// What outlives a run: the options file, the retained scan results with their
// log, and the exit procedure that writes or deletes them.
#include "session/retained_results.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/le_reader.h"
#include "disk/partitions.h"
#include "scan/fast_scan.h"
#include "session/event_log.h"
#include "session/exit_procedure.h"
#include "session/scan_session.h"
#include "session/settings.h"
#include "support/cli_run.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(Settings, MissingOrDamagedValuesGiveTheDefaults) {
  const test::TempDir dir;
  const auto write = [&](const std::vector<std::uint8_t>& bytes) { dir.WriteFile("Quillmend_Settings", bytes); };
  EXPECT_EQ(LoadSettings(dir.path(), true), (OptionBits{8920, 0}));
  // The file is two words of 32 bits, exactly 8 bytes. Seven or nine bytes are rejected as a
  // whole, without using the part that could be read.
  write({1, 2, 3, 4, 5, 6, 7});  // too short
  EXPECT_EQ(LoadSettings(dir.path(), true), (OptionBits{8920, 0}));
  write({1, 2, 3, 4, 5, 6, 7, 8, 9});  // too long
  EXPECT_EQ(LoadSettings(dir.path(), true), (OptionBits{8920, 0}));
  fs::remove(dir.File("Quillmend_Settings"));
  // Here the name exists but cannot be read as a file, which must end in the defaults and not in
  // an error.
  fs::create_directory(dir.File("Quillmend_Settings"));  // not a file
  EXPECT_EQ(LoadSettings(dir.path(), true), (OptionBits{8920, 0}));
  // Without retained results the run skips files that cannot be created.
  EXPECT_EQ(LoadSettings(dir.path(), false), (OptionBits{8920 | 0x200, 0}));
}

TEST(Settings, BothWordsRoundTripLittleEndian) {
  const test::TempDir dir;
  ASSERT_TRUE(StoreSettings(dir.path(), {kResetOptionWord0, kResetOptionWord1}));
  // The length 8 is given because the bytes contain NULs; without it the string would end after
  // \x03. The first word 0x601822D9 is stored as D9 22 18 60, the second as 03 00 00 00.
  EXPECT_EQ(test::Slurp(dir.File("Quillmend_Settings")),
            std::string("\xD9\x22\x18\x60\x03\x00\x00\x00", 8));
  EXPECT_EQ(LoadSettings(dir.path(), true), (OptionBits{0x601822D9, 3}));
  // A link planted in place of the file is neither followed nor written through.
  const test::TempDir elsewhere;
  // Frees the name for the link.
  fs::remove(dir.File("Quillmend_Settings"));
  fs::create_symlink(elsewhere.File("target"), dir.File("Quillmend_Settings"));
  EXPECT_FALSE(StoreSettings(dir.path(), {1, 2}));
  // The link dangles: a write through it would have created the target, so the target's absence
  // shows that none took place.
  EXPECT_FALSE(fs::exists(elsewhere.File("target")));
}

TEST(RetainedHeader, SectorNumbersPastTwoTebibytesKeepTheirHighHalves) {
  RetainedHeader header;
  header.source_path = "/dev/sdz";
  header.source_identity = kDeviceIdentity;
  header.file_system = FileSystemKind::Ntfs;
  // Each of these numbers has a high half that is not zero, so a field cut to 32 bits would come
  // back changed: this one as 2048.
  header.volume_start = (std::uint64_t{5} << 32) + 2048;
  header.override_start = (std::uint64_t{1} << 32) + 63;
  header.image_range_start = (std::uint64_t{2} << 32) + 1;
  header.image_range_last = (std::uint64_t{3} << 32) + 7;
  const auto bytes = EncodeRetainedHeader(header);
  EXPECT_EQ(DecodeRetainedHeader(bytes), header);
  // The first format's reader sees only the low halves, in their old places.
  LeReader r{std::span<const std::uint8_t>(bytes)};
  EXPECT_EQ(r.U32(33), 2048u);
  EXPECT_EQ(r.U32(315), 63u);
  EXPECT_EQ(r.U32(319), 1u);
  EXPECT_EQ(r.U32(323), 7u);
  EXPECT_EQ(r.U32(327), 7u);
  // A header of format 2 cut at the first format's length is no header.
  EXPECT_FALSE(DecodeRetainedHeader(std::span(bytes).first(kRetainedFirstHeaderBytes)));
}

// A Fast scan of a fixture image written to a temporary file, as the
// program would have it when the user closes it.
class RetainedTest : public ::testing::Test {
 protected:
  // log_ and store_ are references into session_, which itself takes front_end_ and the path of
  // state_. The declarations below have to keep that order.
  RetainedTest() : session_(front_end_, state_.path()), log_(session_.log), store_(session_.store) {}

  // Unpacks the fixture into files_, opens it, and runs the scan job to its end on the calling
  // thread. A failed ASSERT leaves only this function, and the test that called it goes on.
  void Scan(const std::string& fixture) {
    image_ = files_.WriteFile(fixture + ".img", test::ReadGzFixture(fixture + ".img.gz"));
    ASSERT_EQ(session_.OpenForScan(image_, settings_).outcome, OpenOutcome::Opened);
    // Logging has to be on before the scan, so that there is a log to retain with the results.
    log_.EnableLogging(front_end_);
    JobContext context = session_.Context();
    ASSERT_EQ(session_.ScanJob(image_).run(context), JobEnd::Completed);
    // Tests below use the records with the numbers 1 and 2, so at least three are needed.
    ASSERT_GT(store_.Count(), 2u);
    ASSERT_TRUE(session_.Results());
    // A copy, so tests can retain and compare the header without asking the session again.
    header_ = *session_.Results();
  }

  // Loads into a fresh session, which reopens the source.
  struct Reloaded {
    // Declared before the session, which is built with it. log and store refer into the session of
    // the same object, so it is passed around by pointer and not copied.
    test::ScriptedFrontEnd front_end;
    ScanSession session;
    EventLog& log;
    ResultStore& store;
    RetainedLoad load;
    explicit Reloaded(const fs::path& dir) : session(front_end, dir), log(session.log), store(session.store) {}
  };
  std::unique_ptr<Reloaded> Reload(bool reopens = true) {
    auto reloaded = std::make_unique<Reloaded>(state_.path());
    // Answers the offer to load the earlier results. A test that wants another answer has to build
    // a Reloaded itself.
    reloaded->front_end.Script(Reply::Yes);
    // A source that has gone away cannot be reopened.
    const std::string moved = image_ + ".moved";
    if (!reopens) fs::rename(image_, moved);
    reloaded->load = reloaded->session.ReloadRetained(state_.path(), /*ask=*/true);
    // The image goes back at once, so only the reload sees it missing.
    if (!reopens) fs::rename(moved, image_);
    return reloaded;
  }
  fs::path Retained() const { return state_.File(std::string(kRetainedResultsName)); }

  test::TempDir state_;
  test::TempDir files_;
  test::ScriptedFrontEnd front_end_;
  ScanSession session_;
  EventLog& log_;
  ResultStore& store_;
  ScanSettings settings_;
  RetainedHeader header_;
  std::string image_;
};

TEST_F(RetainedTest, RecordsAndTextsComeBackWithoutExtents) {
  Scan("ntfs");
  // One record gets an overlap name: its first two characters take the
  // place of the record's bytes 97 and 98 in the file.
  FoundFile& overlapped = store_.MutableRecord(1);
  // The text goes into the store's own pool and the record keeps what the pool returns, like its
  // other texts.
  overlapped.overlap_name = store_.Pool().PoolAddText("Big file.bin", false, false);
  overlapped.overlap_count = 1;
  // The number is stored little-endian from byte 95 on as EF CD AB 00. This record has no overlap
  // name, so its two bytes must survive, unlike those of record 1.
  store_.MutableRecord(2).original_index = 0x00ABCDEF;  // bytes 97-98 are 0xAB 0x00
  RetainResults(state_.path(), header_, store_, log_, front_end_);
  // Each record takes a slot of the same size, whatever the length of its texts, so the file size
  // follows from the count alone.
  EXPECT_EQ(fs::file_size(Retained()), kRetainedHeaderBytes + store_.Count() * kRetainedSlotBytes);

  const auto reloaded = Reload();
  ASSERT_TRUE(reloaded->load.loaded);
  EXPECT_EQ(reloaded->load.header, header_);
  EXPECT_EQ(reloaded->front_end.questions[0].caption, "Previous Scan Saved");
  const ResultStore& store = reloaded->store;
  ASSERT_EQ(store.Count(), store_.Count());
  // Loading reserves room beyond the loaded records.
  EXPECT_GE(store.Capacity(), store_.Count() + kRetainedSpareRecords);
  for (std::uint32_t i = 0; i < store.Count(); ++i) {
    SCOPED_TRACE(i);
    const FoundFile& before = store_.Record(i);
    const FoundFile& after = store.Record(i);
    const auto* a = reinterpret_cast<const std::uint8_t*>(&before);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&after);
    EXPECT_EQ(std::memcmp(a, b, 75), 0);                     // up to the extent fields
    EXPECT_EQ(std::memcmp(a + 83, b + 83, 97 - 83), 0);      // after them, up to the overlay
    if (i == 1) {
      // The start of "Big file.bin": the loaded record keeps the characters that were laid over
      // its own bytes.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 97), 2), "Bi");
    } else {
      EXPECT_EQ(std::memcmp(a + 97, b + 97, 2), 0);
    }
    // Extents are not kept in the file, and -1 in both fields marks that. The unary plus makes a
    // copy of the value, because EXPECT_EQ takes references and these cannot bind to a packed
    // field.
    EXPECT_EQ(+after.first_extent, -1);
    EXPECT_EQ(+after.extent_count, -1);
    EXPECT_STREQ(store.Text(after.name), store_.Text(before.name));
    EXPECT_STREQ(store.PathText(after), store_.PathText(before));
    EXPECT_STREQ(store.Text(after.extension), store_.Text(before.extension));
    EXPECT_STREQ(store.Text(after.type_description), store_.Text(before.type_description));
    EXPECT_STREQ(store.Text(after.overlap_name), store_.Text(before.overlap_name));
  }
  // The log continues from its retained copy.
  EXPECT_NE(reloaded->log.Text().find("Quillmend session terminated - results saved\r\n"), std::string::npos);
  EXPECT_NE(reloaded->log.Text().find("Quillmend session resumed - Logging Restarted\r\n"), std::string::npos);
  // The reopened volume reads the files as the scan did.
  const FoundFile& report = *std::find_if(&store.Record(0), &store.Record(0) + store.Count(),
                                          [&](const FoundFile& r) { return std::string(store.Text(r.name)) == "report.pdf"; });
  // The record no longer carries extents, so this read depends on the volume that the session
  // reopened.
  const auto data = LoadFoundFileData(report, *reloaded->session.FileData(), 100);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), test::NumberedLines("report.pdf", 100));
}

// A disk of over 2 TiB (a sparse file) with one GPT partition starting past
// sector 2^32 that holds the NTFS fixture. Found through partition discovery
// and scanned through the override, as the user would.
TEST_F(RetainedTest, ResultsFromBeyondTwoTebibytesReopenWhereTheyWereFound) {
  // Sector 4294969344. Cut to 32 bits it would be 2048, a plausible start for a partition, so a
  // lost high half would lead to the wrong place without any error.
  constexpr std::uint64_t kStart = (std::uint64_t{1} << 32) + 2048;
  // The partition takes 32768 sectors, which leaves as many behind it; GPT keeps its backup table
  // at the end of the disk.
  constexpr std::uint64_t kSectors = kStart + 65536;
  image_ = files_.WriteFile("big.img", {});
  std::error_code error;
  fs::resize_file(image_, kSectors * 512, error);
  // Whether so large a file can be made depends on the file system under the temporary folder, so
  // failure skips the test instead of failing it.
  if (error) GTEST_SKIP() << "the temporary folder holds no sparse file of over 2 TiB: " << error.message();
  const std::string script = "label: gpt\nstart=" + std::to_string(kStart) + ", size=32768\n";
  if (std::system(("printf '" + script + "' | PATH=$PATH:/usr/sbin:/sbin sfdisk -q " + image_ +
                   " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "sfdisk could not partition a sparse file of over 2 TiB here";
  {
    const std::vector<std::uint8_t> volume = test::ReadGzFixture("ntfs.img.gz");
    // Opened for reading and writing, which does not truncate, so the partition table just written
    // stays. The enclosing block closes the stream before discovery reads the image.
    std::fstream file(image_, std::ios::binary | std::ios::in | std::ios::out);
    // The byte offset is 4294969344 * 512 = 2199024304128, which needs a 64-bit stream offset.
    file.seekp(static_cast<std::streamoff>(kStart * 512));
    file.write(reinterpret_cast<const char*>(volume.data()), static_cast<std::streamsize>(volume.size()));
    ASSERT_TRUE(file.good());
  }
  const PartitionDiscovery found = DiscoverPartitions(image_, front_end_);
  ASSERT_TRUE(found.opened);
  // Looks for the exact start, so discovery itself must have kept the high half.
  const auto partition = std::find_if(found.entries.begin(), found.entries.end(),
                                      [](const PartitionEntry& e) { return e.start == kStart; });
  ASSERT_NE(partition, found.entries.end());
  settings_.override_active = true;
  settings_.override_range = SectorRange::Make(partition->start, partition->end);
  // The override remembers the position of the partition in the discovered list, not its sector.
  settings_.override_choice = static_cast<std::uint32_t>(partition - found.entries.begin());

  ASSERT_EQ(session_.OpenForScan(image_, settings_).outcome, OpenOutcome::Opened);
  JobContext context = session_.Context();
  ASSERT_EQ(session_.ScanJob(image_).run(context), JobEnd::Completed);
  ASSERT_TRUE(session_.Results());
  header_ = *session_.Results();
  EXPECT_EQ(header_.override_start, kStart);
  RetainResults(state_.path(), header_, store_, log_, front_end_);

  const auto reloaded = Reload();
  ASSERT_TRUE(reloaded->load.loaded);
  EXPECT_EQ(reloaded->load.header.override_start, kStart);
  EXPECT_EQ(reloaded->load.header.override_choice, settings_.override_choice);
  // Without this, the comparison above could hold merely because both sides were 0.
  EXPECT_GT(settings_.override_choice, 0u);
  const ResultStore& store = reloaded->store;
  const FoundFile* report = nullptr;
  for (std::uint32_t i = 0; i < store.Count(); ++i)
    if (std::string(store.Text(store.Record(i).name)) == "report.pdf") report = &store.Record(i);
  ASSERT_NE(report, nullptr);
  const auto data = LoadFoundFileData(*report, *reloaded->session.FileData(), 100);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), test::NumberedLines("report.pdf", 100));
}

TEST_F(RetainedTest, FilesOfTheFirstFormatStillLoad) {
  Scan("fat16");
  RetainResults(state_.path(), header_, store_, log_, front_end_);
  // The first format: no format number, the header ends at byte 331, and
  // only the low halves of the sector numbers are kept.
  std::string file = test::Slurp(Retained());
  // Confirms that the format number is at byte 21 before the next step overwrites it; if the
  // layout moved, the test would otherwise damage some other field.
  ASSERT_EQ(LeReader(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size())).U32(21),
            kRetainedFormat);
  file.replace(21, 4, std::string(4, '\0'));
  // Removes what the later format added to the header, so the slots follow directly after the
  // shorter one, as a reader of the first format expects.
  file.erase(kRetainedFirstHeaderBytes, kRetainedHeaderBytes - kRetainedFirstHeaderBytes);
  std::ofstream(Retained(), std::ios::binary | std::ios::trunc) << file;

  const auto reloaded = Reload();
  EXPECT_TRUE(reloaded->front_end.messages.empty());
  ASSERT_EQ(reloaded->store.Count(), store_.Count());
  // The headers can be equal although only low halves were left in the file, because the sector
  // numbers of this small image fit into 32 bits and their high halves are 0.
  EXPECT_EQ(reloaded->load.header, header_);
  for (std::uint32_t i = 0; i < store_.Count(); ++i)
    EXPECT_STREQ(reloaded->store.Text(reloaded->store.Record(i).name), store_.Text(store_.Record(i).name));
}

TEST_F(RetainedTest, WholeSlotsCountAndAPartialOneIsIgnored) {
  Scan("fat16");
  RetainResults(state_.path(), header_, store_, log_, front_end_);
  // Room for three slots and 500 bytes of a fourth. The count comes from the whole slots that fit
  // after the header, so 3 remain and the rest is dropped without a message.
  fs::resize_file(Retained(), kRetainedHeaderBytes + 3 * kRetainedSlotBytes + 500);
  const auto reloaded = Reload();
  ASSERT_TRUE(reloaded->load.loaded);
  EXPECT_EQ(reloaded->store.Count(), 3u);
  EXPECT_TRUE(reloaded->front_end.messages.empty());
}

TEST_F(RetainedTest, DamagedFilesLeaveAnEmptyStoreAndSaySo) {
  Scan("fat16");
  RetainResults(state_.path(), header_, store_, log_, front_end_);
  const std::string good = test::Slurp(Retained());
  // Overwrites as many bytes as it is given and leaves the length alone, so a case differs from
  // the good file in one field only.
  const auto with = [&](std::size_t at, std::string bytes) {
    std::string text = good;
    text.replace(at, bytes.size(), bytes);
    return text;
  };
  // The altered bytes are the source kind at 0, the format number at 21 and the file system at 37.
  // The file cut ten bytes past the first format's header still carries the later format number,
  // so it cannot pass as an old file.
  const struct {
    const char* what;
    std::string file;
    std::uint64_t sparse_size;  // grown to this with a hole, when not 0
    const char* message;
  } cases[] = {
      {"empty", "", 0, "The retained scan results are damaged and could not be loaded."},
      {"cut inside the header", good.substr(0, 200), 0,
       "The retained scan results are damaged and could not be loaded."},
      {"unknown file system", with(37, std::string(1, '\x09')), 0,
       "The retained scan results are damaged and could not be loaded."},
      {"unknown source kind", with(0, "?"), 0, "The retained scan results are damaged and could not be loaded."},
      {"a later format", with(21, std::string("\x03\0\0\0", 4)), 0,
       "The retained scan results were saved by a newer version of the program and could not be loaded."},
      {"cut inside the full sector numbers", good.substr(0, kRetainedFirstHeaderBytes + 10), 0,
       "The retained scan results are damaged and could not be loaded."},
      {"more slots than memory holds", good, std::uint64_t{1} << 40,
       "Insufficient free memory to load previous scan results"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(Retained(), std::ios::binary | std::ios::trunc) << c.file;
    // The file is grown to 1 TiB without using the space. Its header is good, so the number of
    // slots worked out from its size is what makes the load fail.
    if (c.sparse_size != 0) fs::resize_file(Retained(), c.sparse_size);
    const auto reloaded = Reload();
    EXPECT_FALSE(reloaded->load.loaded);
    // A failed load must not leave part of the records behind, whichever step it failed at.
    EXPECT_EQ(reloaded->store.Count(), 0u);
    ASSERT_EQ(reloaded->front_end.messages.size(), 1u);
    EXPECT_EQ(reloaded->front_end.messages[0].text, c.message);
  }
}

TEST_F(RetainedTest, ATextWithoutItsNulIsReadAsEmpty) {
  Scan("fat16");
  RetainResults(state_.path(), header_, store_, log_, front_end_);
  std::string file = test::Slurp(Retained());
  // Fills the name field of the first slot, 262 bytes from byte 682 on, and leaves no terminator
  // in it. Reading must stop at the end of the field instead of running on into what follows.
  file.replace(kRetainedHeaderBytes + 682, 262, std::string(262, 'A'));  // the first record's name
  std::ofstream(Retained(), std::ios::binary | std::ios::trunc) << file;
  const auto reloaded = Reload();
  ASSERT_TRUE(reloaded->load.loaded);
  EXPECT_STREQ(reloaded->store.Text(reloaded->store.Record(0).name), "");
  // The damage stays within one text: the load succeeds and the next record is whole.
  EXPECT_STREQ(reloaded->store.Text(reloaded->store.Record(1).name), store_.Text(store_.Record(1).name));
}

TEST_F(RetainedTest, ResultsWhoseSourceIsGoneAreDropped) {
  Scan("fat16");
  RetainResults(state_.path(), header_, store_, log_, front_end_);
  const auto reloaded = Reload(/*reopens=*/false);
  EXPECT_FALSE(reloaded->load.loaded);
  EXPECT_EQ(reloaded->store.Count(), 0u);
  // The retained log is not resumed either, so the new session starts without any trace of the
  // dropped results.
  EXPECT_FALSE(reloaded->log.IsOn());
  ASSERT_EQ(reloaded->front_end.messages.size(), 1u);
  EXPECT_EQ(reloaded->front_end.messages[0].text, "The selected image could not be opened.");
  // Nothing to recover from: the recovery says why instead of writing zeros.
  EXPECT_FALSE(reloaded->session.FileData());
  RecoverySetup setup;
  setup.recovery_path = files_.path();
  // No job is made at all; the reason goes to the front end as a second message.
  EXPECT_FALSE(reloaded->session.RecoveryJobFor(setup, std::make_shared<RecoverySummary>()));
  ASSERT_EQ(reloaded->front_end.messages.size(), 2u);
  EXPECT_EQ(reloaded->front_end.messages[1].text, kSourceGoneText);
}

TEST_F(RetainedTest, DecliningTheOfferOrAPlantedLinkLoadsNothing) {
  Scan("fat16");
  RetainResults(state_.path(), header_, store_, log_, front_end_);
  // Built directly, because Reload would queue a Yes ahead of this test's No.
  Reloaded declined(state_.path());
  declined.front_end.Script(Reply::No);
  EXPECT_FALSE(LoadRetainedResults(state_.path(), declined.front_end, declined.store, declined.log,
                                   [](const RetainedHeader&) { return true; })
                   .loaded);
  EXPECT_EQ(declined.store.Count(), 0u);
  // The capacity is still the initial one, so no memory was reserved before the user had agreed.
  EXPECT_EQ(declined.store.Capacity(), ResultStore::kInitialCapacity);

  const fs::path moved = files_.File("moved.bin");
  // The file behind the link stays complete and valid, so only the link can be the reason for the
  // refusal.
  fs::rename(Retained(), moved);
  fs::create_symlink(moved, Retained());
  const auto reloaded = Reload();
  EXPECT_FALSE(reloaded->load.loaded);
  EXPECT_TRUE(reloaded->front_end.questions.empty());  // as if there were no file
  // Nor is a link written through when results are kept.
  const auto before = fs::file_size(moved);
  RetainResults(state_.path(), header_, store_, log_, front_end_);
  // The link's target keeps its size, and the user gets an error, because the results were not
  // kept.
  EXPECT_EQ(fs::file_size(moved), before);
  EXPECT_EQ(front_end_.messages.back().caption, "Save Error");
}

class ExitTest : public RetainedTest {
 protected:
  // Queues the answer, then runs the whole exit procedure. Without results it passes nullopt for
  // the header, which is how the procedure learns that there is nothing to ask about.
  bool Close(Reply answer, bool with_results = true) {
    front_end_.Script(answer);
    ExitContext exit{front_end_,     store_,   session_.flags,
                     log_,           state_.path(), config_.path(),
                     options_,       with_results ? std::optional(header_) : std::nullopt,
                     false,          std::chrono::milliseconds(0)};
    return CloseMainWindow(exit);
  }
  bool Exists(std::string_view name) const { return fs::exists(state_.File(std::string(name))); }

  test::TempDir config_;
  // Has none of the bits 0x08, 0x10, 0x40 and 0x80, so a test can tell whether closing added them.
  // The 7 in the second word must come through unchanged.
  OptionBits options_{0x2000, 7};
};

TEST_F(ExitTest, KeepingTheResultsWritesThemWithTheirLog) {
  Scan("fat16");
  ASSERT_TRUE(Close(Reply::Yes));
  ASSERT_EQ(front_end_.questions.size(), 1u);
  EXPECT_EQ(front_end_.questions[0].caption, "The scan results will be lost upon closing");
  EXPECT_EQ(front_end_.questions[0].buttons, Buttons::YesNoCancel);
  EXPECT_TRUE(Exists(kRetainedResultsName));
  // The closing line has to be in the log before its copy is written, or the retained copy would
  // lack it.
  EXPECT_NE(test::Slurp(state_.File("SaveLog.bin")).find("Quillmend session terminated - results saved\r\n"),
            std::string::npos);
  EXPECT_TRUE(Exists(kLogCopyName));
  EXPECT_EQ(LoadSettings(config_.path(), true), (OptionBits{0x2000, 7}));  // no bits added
}

TEST_F(ExitTest, LosingTheResultsDeletesThemAndSwitchesTheRecoveryOptionsOn) {
  Scan("fat16");
  // Puts retained files in place first, so that the deletion has something to delete.
  RetainResults(state_.path(), header_, store_, log_, front_end_);
  for (const bool with_results : {true, false}) {
    SCOPED_TRACE(with_results);
    // Removing the copy makes each pass write its own. On the first pass there is none yet, which
    // remove reports by returning false, not by an error.
    fs::remove(state_.File(std::string(kLogCopyName)));
    ASSERT_TRUE(Close(Reply::No, with_results));
    EXPECT_FALSE(Exists(kRetainedResultsName));
    EXPECT_FALSE(Exists(kRetainedLogName));
    EXPECT_TRUE(Exists(kLogCopyName));
    // 0x2000 with the four bits added is 0x20D8. The second pass expects the same value, since
    // setting bits that are already set changes nothing.
    EXPECT_EQ(LoadSettings(config_.path(), true), (OptionBits{0x2000 | 0x08 | 0x10 | 0x40 | 0x80, 7}));
  }
  EXPECT_EQ(front_end_.questions.size(), 1u);  // without results nobody is asked
}

TEST_F(ExitTest, CancelReturnsToTheProgramChangingNothing) {
  Scan("fat16");
  EXPECT_FALSE(Close(Reply::Cancel));
  // The hold flag has to be off again by the time the procedure returns, because the program
  // carries on after Cancel.
  EXPECT_FALSE(session_.flags.hold.load());
  EXPECT_FALSE(Exists(kRetainedResultsName));
  EXPECT_FALSE(Exists(kLogCopyName));
  // Not even the options are stored, so the answer has to be known before anything is written.
  EXPECT_FALSE(fs::exists(config_.File("Quillmend_Settings")));
}

}  // namespace
}  // namespace qm
