// Recovery from the command line on real images: every deleted file the
// image still holds intact comes back byte for byte, in its folders, and
// nothing read from a disk can place a file outside the target.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/fixtures.h"
#include "support/scoped_env.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Two names are kept because deleting a file on FAT overwrites the first byte of its short name,
// while the file's contents still hold the name it was written under. REPORT.TXT is therefore
// looked up as _EPORT.TXT, but its bytes are checked against lines carrying ::REPORT.TXT.
struct IntactFile {
  const char* recovered;  // below the target, with --folders and '_' for lost letters
  const char* written;    // the name its lines carry; empty for a file of zeros
  std::size_t size;
};

// The deleted (and recycled) files whose data nothing has overwritten since.
// Left out on FAT: STRADDLE.TXT, MAIL.EML, SCAN0001.PDF and song.mp3, whose
// clusters were given to files written after their deletion.
const struct {
  // Image() adds .img.gz to this to read the fixture and .img to name the unpacked copy.
  const char* fixture;
  // This list need not cover everything the command writes: the test looks up each entry by path,
  // so further files in the target do not make it fail.
  std::vector<IntactFile> files;
} kImages[] = {
    {"fat12",
     {{"Notes café menü.txt", "::Notes café menü.txt", 700},
      {"日本語.txt", "::日本語.txt", 555},
      {"_EPORT.TXT", "::REPORT.TXT", 1200},
      {"_AKEFILE", "::MAKEFILE", 2100},
      {"_eadme.TXT", "::readme.TXT", 90},
      {"Photos/_oliday.jpg", "::Photos/holiday.jpg", 3000},
      {"Docs/A rather long file name for testing purposes.txt",
       "::Docs/A rather long file name for testing purposes.txt", 800},
      {"Docs/Quarterly report.doc", "::Docs/Quarterly report.doc", 4000},
      {"Docs/Many/Entry 03.txt", "::Docs/Many/Entry 03.txt", 300},
      {"Docs/Many/Entry 07.txt", "::Docs/Many/Entry 07.txt", 700},
      {"Docs/Many/Entry 15.txt", "::Docs/Many/Entry 15.txt", 1500},
      {"Docs/Many/Entry 23.txt", "::Docs/Many/Entry 23.txt", 2300},
      {"Docs/Many/Entry 24.txt", "::Docs/Many/Entry 24.txt", 2400},
      {"RECYCLER/S-1-5-21-1000/Dc1.txt", "::RECYCLER/S-1-5-21-1000/Dc1.txt", 1300},
      {"RECYCLER/S-1-5-21-1000/Dc2.doc", "::RECYCLER/S-1-5-21-1000/Dc2.doc", 900},
      {"RECYCLER/S-1-5-21-1000/INFO2", "::RECYCLER/S-1-5-21-1000/INFO2", 20},
      {"_LD/_otes.txt", "::OLD/notes.txt", 400},
      {"_LD/_LAN.TXT", "::OLD/PLAN.TXT", 600}}},
    {"fat16",
     {{"Meeting notes.txt", "::Meeting notes.txt", 2500},
      {"DOCS2/Budget 2023.xls", "::DOCS2/Budget 2023.xls", 9000},
      {"_RCHIVE/_NDEX.TXT", "::ARCHIVE/INDEX.TXT", 500},
      {"_RCHIVE/_UB/_.txt", "::ARCHIVE/SUB/a.txt", 1000},
      {"_RCHIVE/_UB/Second file.txt", "::ARCHIVE/SUB/Second file.txt", 3000},
      {"Recycled/Dc1.txt", "::Recycled/Dc1.txt", 6000},
      {"Recycled/_esktop.ini", "::Recycled/desktop.ini", 60},
      {"OTHER/Café menü.txt", "::OTHER/Café menü.txt", 400},
      {"OTHER/_LDMAIL.EML", "::OTHER/OLDMAIL.EML", 2200},
      {"DOCS/_EPORT.DOC", "::DOCS/REPORT.DOC", 7000},
      {"DOCS/Letter to café.docx", "::DOCS/Letter to café.docx", 3000},
      {"DOCS/RECYCLER/_ONE.TXT", "::DOCS/RECYCLER/GONE.TXT", 200},
      {"Old Projects/Plan.txt", "::Old Projects/Plan.txt", 1200},
      {"Old Projects/_RAFT.DOC", "::Old Projects/DRAFT.DOC", 2400}}},
    {"fat32",
     {{"Root file number 02.dat", "::Root file number 02.dat", 80},
      {"Root file number 13.dat", "::Root file number 13.dat", 520},
      {"Root file number 14.dat", "::Root file number 14.dat", 560},
      {"Docs/_otes.txt", "::Docs/notes.txt", 300},
      {"Docs/_EPORT.TXT", "::Docs/REPORT.TXT", 1500},
      {"Docs/Menu café crème.txt", "::Docs/Menu café crème.txt", 800},
      {"Deep/Deeper/Deepest/_ost.txt", "::Deep/Deeper/Deepest/lost.txt", 1100},
      {"$RECYCLE.BIN/desktop.ini", "::$RECYCLE.BIN/desktop.ini", 129},
      {"$RECYCLE.BIN/S-1-5-21-1001/$RXYZ123.txt", "::$RECYCLE.BIN/S-1-5-21-1001/$RXYZ123.txt", 2000},
      {"$RECYCLE.BIN/S-1-5-21-1001/$IXYZ123.txt", "::$RECYCLE.BIN/S-1-5-21-1001/$IXYZ123.txt", 100},
      {"$RECYCLE.BIN/S-1-5-21-1001/_RGONE01.doc", "::$RECYCLE.BIN/S-1-5-21-1001/$RGONE01.doc", 700},
      {"Old Projects/Plan.txt", "::Old Projects/Plan.txt", 1200},
      {"Old Projects/Drafts/First draft.doc", "::Old Projects/Drafts/First draft.doc", 2600},
      {"HIGH/Far away.txt", "::HIGH/Far away.txt", 900},
      {"HIGH/_ONE/_nside.txt", "::HIGH/GONE/inside.txt", 700}}},
    {"ntfs",
     {{"report.pdf", "report.pdf", 20000},
      {"Meeting notes.txt", "Meeting notes.txt", 300},
      {"A long file name.txt", "A long file name.txt", 400},
      {"Café menü.txt", "Café menü.txt", 700},
      {"empty.txt", "", 0},
      {"Stale flags.txt", "Stale flags.txt", 130},
      {"With stream.txt", "With stream.txt", 250},
      {"Odd times.txt", "Odd times.txt", 100},
      {"報告書.txt", "報告書.txt", 9000},
      {"Flags.txt", "flags.tmp", 120},
      {"ballast.bin", "", 7340032},
      {"Fragmented.bin", "", 29672},
      {"Lost/orphan.txt", "Gone/orphan.txt", 150},
      {"Docs/budget.xls", "Docs/budget.xls", 12000},
      {"Docs/gone.txt", "Docs/gone.txt", 90},
      {"Docs2/plan.txt", "Docs2/plan.txt", 600},
      {"Recycler/S-1-5-21-1004336348-1177238915-682003330-1000/Dc1.txt",
       "Recycler/S-1-5-21-1004336348-1177238915-682003330-1000/Dc1.txt", 1300},
      {"Deep01/Deep02/Deep03/Deep04/Deep05/Deep06/Deep07/Deep08/Deep09/Deep10/Deep11/Deep12/"
       "Deep13/Deep14/Deep15/Deep16/Deep17/Deep18/Deep19/Deep20/Deep21/Deep22/Deep23/Deep24/"
       "Deep25/bottom.txt",
       "Deep01/Deep02/Deep03/Deep04/Deep05/Deep06/Deep07/Deep08/Deep09/Deep10/Deep11/Deep12/"
       "Deep13/Deep14/Deep15/Deep16/Deep17/Deep18/Deep19/Deep20/Deep21/Deep22/Deep23/Deep24/"
       "Deep25/bottom.txt",
       100},
      {"$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1000/$RA1B2C3.docx",
       "$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1000/$RA1B2C3.docx", 9000},
      {"$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1000/$IA1B2C3.docx",
       "$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1000/$IA1B2C3.docx", 544},
      {"$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1000/$RDEL001.txt",
       "$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1000/$RDEL001.txt", 2000},
      {"$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1000/$IDEL001.txt",
       "$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1000/$IDEL001.txt", 544},
      {"$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1000/desktop.ini",
       "$RECYCLE.BIN/S-1-5-21-1004336348-1177238915-682003330-1000/desktop.tmp", 129},
      {"Old Projects/Plan.txt", "Old Projects/Plan.txt", 1200},
      {"Old Projects/Drafts/First draft.doc", "Old Projects/Drafts/First draft.doc", 9000},
      {"Old Projects/Drafts/tiny.txt", "Old Projects/Drafts/tiny.txt", 10}}},
};

// Unpacks the gzipped fixture into the test's own directory and returns the path of the copy,
// ready to be joined into a command line. Tests may rename that copy, as the retained-results test
// does, without touching the fixture.
std::string Image(const test::TempDir& dir, const std::string& fixture) {
  return dir.WriteFile(fixture + ".img", test::ReadGzFixture(fixture + ".img.gz"));
}

// Lists regular files only, as paths relative to root, so two trees in different places can be
// compared with ==. A folder left empty does not show up in the result.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> names;
  // The iterator throws when root does not exist, so call this only after the target has been
  // made.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), root).string());
  // Directory iteration has no specified order, so comparisons of two lists depend on this sort.
  // It goes by character code, which puts Discovered/ before ___/ because 'D' is less than '_'.
  std::sort(names.begin(), names.end());
  return names;
}

// Runs one recovery for each image and then checks the table's entries against regenerated
// contents. The contents are never read from the image by the test itself, so an error in the
// recovery cannot also slip into the expected side.
TEST(CliRecover, IntactDeletedFilesComeBackByteForByte) {
  for (const auto& image : kImages) {
    SCOPED_TRACE(image.fixture);
    // A new directory for each image keeps equal names apart: both fat16 and ntfs hold a Meeting
    // notes.txt, with different sizes.
    const test::TempDir dir;
    const fs::path out = dir.File("out");
    fs::create_directory(out);
    // The table needs --select all because some recycled files are still active; $RA1B2C3.docx,
    // for one, is not written under --select deleted. It needs --folders because its paths include
    // the folders.
    const test::CliRun run = test::RunCli(
        dir, "recover " + Image(dir, image.fixture) + " --to " + out.string() +
                 " --mode fast --select all --folders --replace-missing-char");
    EXPECT_EQ(run.status, 0) << run.err;
    for (const IntactFile& file : image.files) {
      SCOPED_TRACE(file.recovered);
      // An empty written name selects zeros of the given size, so ballast.bin is expected as
      // 7340032 zero bytes and empty.txt as an empty string. Any other name yields size bytes of
      // numbered lines built from it; Flags.txt, for example, is built from flags.tmp, the name
      // its contents carry.
      const std::string expected = *file.written == '\0' ? std::string(file.size, '\0')
                                                         : test::NumberedLines(file.written, file.size);
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both contents, which can run
      // to megabytes; the two traces name the image and the file instead.
      EXPECT_TRUE(test::Slurp(out / file.recovered) == expected);
    }
    // Every listed record was written, intact or not.
    EXPECT_NE(run.err.find("Files Saved\n"), std::string::npos);
  }
}

// Builds the whole expected file by hand, hole included, so both the length and the position of
// the tail are checked. The same run also shows what --select deleted leaves out and how files
// land without --folders.
TEST(CliRecover, ASparseFileKeepsItsHoleAsZeros) {
  const test::TempDir dir;
  const fs::path out = dir.File("out");
  fs::create_directory(out);
  ASSERT_EQ(test::RunCli(dir, "recover " + Image(dir, "ntfs") + " --to " + out.string() +
                                  " --mode fast --select deleted").status, 0);
  // 64 clusters' worth of 4096 bytes make 262144, and the 12 bytes of the tail bring the size to
  // 262156, so the tail ends exactly at the end of the file.
  std::string expected(262156, '\0');
  // Each replacement is as long as the 12 bytes it covers, so the size stays as built and the
  // bytes between 12 and 262144 remain zero.
  expected.replace(0, 12, "sparse head\n");
  expected.replace(64 * 4096, 12, "sparse tail\n");
  EXPECT_TRUE(test::Slurp(out / "Sparse.bin") == expected);
  // Without --folders everything lands in the target itself; the active
  // recycle-bin files are not selected.
  for (const std::string& name : FilesBelow(out)) EXPECT_EQ(name.find('/'), std::string::npos) << name;
  // The image does hold this file, and --select all recovers it, so its absence here comes from
  // the selection.
  EXPECT_FALSE(fs::exists(out / "$RA1B2C3.docx"));
  // A recycle-bin file that was itself deleted does count as deleted, unlike the active one above.
  EXPECT_TRUE(fs::exists(out / "$RDEL001.txt"));
}

// Four runs share one target and each depends on the state the last one left: the first fills it,
// the second must leave the edited file alone, the third must replace it, and the fourth must
// write beside it. Reordering them changes what the checks prove.
TEST(CliRecover, ExistingFilesAreKeptUnlessTheCommandLineSaysOtherwise) {
  const test::TempDir dir;
  const fs::path out = dir.File("out");
  fs::create_directory(out);
  // Without --folders the image's Old Projects/Plan.txt lands directly in the target, which is why
  // the checks below look for Plan.txt there.
  const std::string recover =
      "recover " + Image(dir, "fat16") + " --to " + out.string() + " --mode fast --replace-missing-char";
  ASSERT_EQ(test::RunCli(dir, recover).status, 0);
  // The first run's own output serves as the reference; whether those bytes are right is checked
  // by the byte-for-byte test.
  const std::string original = test::Slurp(out / "Plan.txt");
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // next run finds the edited text on disk. Opening it also truncates the recovered contents.
  std::ofstream(out / "Plan.txt") << "edited";

  // Nobody can answer the overwrite question: the safe answer keeps the file.
  test::CliRun run = test::RunCli(dir, recover);
  EXPECT_EQ(test::Slurp(out / "Plan.txt"), "edited");
  EXPECT_NE(run.err.find("File already exists: Plan.txt already exists!\nDo you wish to overwrite "
                         "this file?\n  -> No"),
            std::string::npos)
      << run.err;
  // The answer covers every file that is already there, so nothing is skipped and the status is 0
  // again.
  run = test::RunCli(dir, recover + " --overwrite yes-to-all");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(test::Slurp(out / "Plan.txt"), original);
  // The number goes before the extension, so Plan.txt gives Plan [QMR-1].txt and the new copy
  // keeps its file type.
  run = test::RunCli(dir, recover + " --dup-suffix");
  EXPECT_EQ(test::Slurp(out / "Plan [QMR-1].txt"), original);
}

// Each case is a single command line that must end with a given status and a message on stderr.
// All but the last are rejected for their arguments; the last is well formed but selects nothing.
TEST(CliRecover, RefusesWhatItCannotDo) {
  const test::TempDir dir;
  const std::string image = Image(dir, "fat16");
  const struct {
    std::string arguments;
    // 2 stands for a command line that cannot be accepted, 1 for an acceptable one that could not
    // be carried out.
    int status;
    // Matched anywhere in stderr, so text around it may change freely. Note that % is refused with
    // the same message as AB although it is one character long.
    std::string says;
  } cases[] = {
      {"recover " + image + " --mode fast", 2, "recover needs --to DIR"},
      {"recover " + image + " --to " + dir.path().string() + " --mode fast --select some", 2,
       "unknown selection"},
      {"recover " + image + " --to " + dir.path().string() + " --mode fast --overwrite maybe", 2,
       "unknown overwrite answer"},
      {"recover " + image + " --to " + dir.path().string() + " --mode fast --first-char %", 2,
       "--first-char takes one character"},
      {"recover " + image + " --to " + dir.path().string() + " --mode fast --first-char AB", 2,
       "--first-char takes one character"},
      {"recover " + image + " --to " + dir.path().string() + " --mode fast --select active", 1,
       "No file selected: Please select a file to recover."},
  };
  for (const auto& c : cases) {
    const test::CliRun run = test::RunCli(dir, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

// A missing target folder is made, parents and all; one that cannot be made,
// or a file in its place, stops the command before anything is recovered.
TEST(CliRecover, TheTargetFolderIsMadeWhenMissing) {
  // The first half creates a target three levels deep, and the second half tries two targets that
  // a plain file makes impossible.
  const test::TempDir dir;
  const std::string image = Image(dir, "fat12");
  // None of the three levels exists yet, so making only the last one would not be enough.
  const fs::path deep = dir.File("rescued") / "fat12" / "today";
  test::CliRun run = test::RunCli(dir, "recover " + image + " --to " + deep.string() + " --mode fast");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("created the folder " + deep.string() + "\n"), std::string::npos) << run.err;
  // The command has no --replace-missing-char, yet the lost letter still comes out as '_'; without
  // --folders the file lies directly in the new folder.
  EXPECT_EQ(test::Slurp(deep / "_EPORT.TXT"), test::NumberedLines("::REPORT.TXT", 1200));

  // One plain file serves both cases: as the target itself, and as the parent of a target, where
  // no folder can be created. The space in its name is why the command below puts the target in
  // quotes.
  std::ofstream(dir.File("a file")) << "x";
  const struct {
    fs::path target;
    const char* says;
  } refused[] = {
      {dir.File("a file"), "is not a folder"},
      {dir.File("a file") / "below", "cannot be created"},
  };
  for (const auto& c : refused) {
    run = test::RunCli(dir, "recover " + image + " --to '" + c.target.string() + "' --mode fast");
    // The arguments are well formed, so the status is 1 and not the 2 of a rejected command line.
    EXPECT_EQ(run.status, 1) << c.target;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // Refused before the recovery starts: no account of a recovery of nothing.
    EXPECT_EQ(run.err.find("Data recovery"), std::string::npos) << run.err;
    // The early refusal must be the one message given; a second complaint about the same path from
    // the recovery itself would show up here.
    EXPECT_EQ(run.err.find("Path Error"), std::string::npos) << run.err;
  }
}

// Nobody can type a lost first letter on the command line: it becomes '_'
// (or --first-char's), every file is saved, and stderr says so once.
TEST(CliRecover, LostFirstLettersAreReplacedWithoutBeingAsked) {
  const test::TempDir dir;
  const std::string image = Image(dir, "fat12");
  const struct {
    // Used twice: it is appended to the command, where its leading space separates it from
    // --select all, and to the name of the target folder. An empty option tests the default.
    std::string option;
    const char* report;  // REPORT.TXT's recovered name
    // Differs from the option where case changes: r is given, but R appears both in the file name
    // and in the note.
    char shown;
  } cases[] = {{"", "_EPORT.TXT", '_'}, {" --first-char r", "REPORT.TXT", 'R'}, {" --first-char 7", "7EPORT.TXT", '7'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    // Each case gets a folder of its own, such as "out --first-char 7", so files from an earlier
    // case cannot raise the overwrite question or satisfy a later check. That name contains
    // spaces, hence the quotes around it in the command.
    const fs::path out = dir.File("out" + c.option);
    const test::CliRun run = test::RunCli(
        dir, "recover " + image + " --to '" + out.string() + "' --mode fast --select all" + c.option);
    EXPECT_EQ(run.status, 0) << run.err;
    // Only the name changes with the option; the contents still carry the original REPORT.TXT in
    // all three cases.
    EXPECT_EQ(test::Slurp(out / c.report), test::NumberedLines("::REPORT.TXT", 1200));
    // The number of files that precedes this text in the message is left unchecked.
    const std::string note = std::string("had lost their first letter; '") + c.shown + "' took its place";
    const std::size_t at = run.err.find(note);
    EXPECT_NE(at, std::string::npos) << run.err;
    // Searching on from at + 1 finds a second note if there is one. If there was none at all, at
    // is npos and at + 1 wraps to 0, so this search finds nothing either and only the check above
    // fails.
    EXPECT_EQ(run.err.find(note, at + 1), std::string::npos) << "said more than once";
    EXPECT_EQ(run.err.find("Invalid first character"), std::string::npos) << run.err;
  }
}

// 0 only when every file asked for was saved whole; 3 when some were
// skipped or failed, with the last line saying how many of each.
TEST(CliRecover, TheExitStatusAndLastLineTellWholeFromPartial) {
  // The first two runs use the same target, so the second meets every file the first one wrote.
  // The third uses a separate folder prepared to make some of the files fail.
  const test::TempDir dir;
  const std::string image = Image(dir, "fat16");
  const fs::path out = dir.File("out");
  const std::string recover = "recover " + image + " --to " + out.string() + " --mode fast";
  test::CliRun run = test::RunCli(dir, recover);
  ASSERT_EQ(run.status, 0) << run.err;
  // The expected total is taken from the folder and not written as a number, so it must be counted
  // after the first run and before anything else is put there. The summary line then has to agree
  // with what is really on disk.
  const std::size_t files = FilesBelow(out).size();
  const std::string all = std::to_string(files);
  EXPECT_NE(run.err.find(all + " of " + all + " files saved whole, 0 saved with unreadable sectors, 0 "
                         "skipped, 0 failed.\n"),
            std::string::npos)
      << run.err;

  // Files already there are kept (the overwrite question's safe answer).
  run = test::RunCli(dir, recover);
  // Files kept by the overwrite question count as skipped, which makes the recovery partial even
  // though nothing went wrong.
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("0 of " + all + " files saved whole, 0 saved with unreadable sectors, " + all +
                         " skipped, 0 failed.\n"),
            std::string::npos)
      << run.err;

  // A file where a folder should be: those files cannot be created.
  const fs::path blocked = dir.File("blocked");
  // The folder is made here first so that a plain file named Old Projects can be placed in it, in
  // the way of the folder the recovery needs.
  fs::create_directory(blocked);
  std::ofstream(blocked / "Old Projects") << "x";
  // Without --folders the blocking file would do nothing, since no file would be placed below Old
  // Projects.
  run = test::RunCli(dir, "recover " + image + " --to " + blocked.string() +
                              " --mode fast --folders --skip-unrecoverable");
  EXPECT_EQ(run.status, 3);
  // The two failures are Plan.txt and _RAFT.DOC, the files below Old Projects. The match begins
  // after the counts of saved files, so those are left open.
  EXPECT_NE(run.err.find(" saved with unreadable sectors, 0 skipped, 2 failed.\n"), std::string::npos) << run.err;
}

// A size field with a bit error: the file is written at what its runs
// hold, and the last line counts it apart from the files saved whole.
TEST(CliRecover, AFileCutToWhatItsClustersHoldIsWrittenAtThatSizeAndNotCalledWhole) {
  const test::TempDir dir;
  const std::vector<std::uint8_t> bad = test::NtfsWithBadReportSize();
  ASSERT_FALSE(bad.empty());
  const std::string image = dir.WriteFile("ntfs.img", bad);
  const fs::path out = dir.File("out");
  const test::CliRun run =
      test::RunCli(dir, "recover " + image + " --to " + out.string() + " --mode fast --select deleted");
  EXPECT_EQ(run.status, 3) << run.err;
  // Five clusters of 4 KiB: the file's 20000 bytes, then its last cluster's slack.
  const std::string report = test::Slurp(out / "report.pdf");
  ASSERT_EQ(report.size(), 5u * 4096);
  EXPECT_TRUE(report.substr(0, 20000) == test::NumberedLines("report.pdf", 20000));
  const std::size_t files = FilesBelow(out).size();
  EXPECT_NE(run.err.find(std::to_string(files - 1) + " of " + std::to_string(files) +
                         " files saved whole, 0 saved with unreadable sectors, 1 saved cut to what the disk "
                         "holds, 0 skipped, 0 failed.\n"),
            std::string::npos)
      << run.err;
}

// An image cut short (a copy that stopped early) ends inside a deleted
// file near the end of the volume: the missing sectors come back as zeros,
// the log names them, and the file counts as saved with unreadable
// sectors, not whole.
TEST(CliRecover, AFilePastTheEndOfACutShortImageIsNotSavedWhole) {
  const test::TempDir dir;
  const std::string content = test::NumberedLines("LAST.BIN", 40000);  // 79 sectors
  const std::string last = dir.WriteFile("last.bin", std::vector<std::uint8_t>(content.begin(), content.end()));
  std::vector<std::uint8_t> image = test::MakeFat12Image(
      "head -c 1300000 /dev/zero >filler && mcopy -i \"$IMG\" filler ::FILLER.BIN && mcopy -i \"$IMG\" '" +
      last + "' ::LAST.BIN && mdel -i \"$IMG\" ::LAST.BIN");
  ASSERT_FALSE(image.empty()) << "mkfs.fat or mtools missing";
  const auto at = std::search(image.begin(), image.end(), content.begin(), content.begin() + 64);
  ASSERT_NE(at, image.end());
  // 24 whole sectors of the file are left, and a part of the next.
  image.resize(static_cast<std::size_t>(at - image.begin()) + 24 * 512 + 100);
  const std::string path = dir.WriteFile("cut.img", image);
  const fs::path out = dir.File("out");

  const test::CliRun run = test::RunCli(dir, "recover " + path + " --to " + out.string() + " --mode fast");
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_TRUE(run.err.ends_with(
      "quillmend-cli: 0 of 1 files saved whole, 1 saved with unreadable sectors, 0 skipped, 0 failed.\n"))
      << run.err;
  EXPECT_NE(run.err.find("_AST.BIN: 55 unreadable sectors (sectors "), std::string::npos) << run.err;
  EXPECT_TRUE(test::Slurp(out / "_AST.BIN") == content.substr(0, 24 * 512) + std::string(40000 - 24 * 512, '\0'));
}

// Checks the help of each command, then the general help, and last that asking for help does not
// make an unknown command acceptable.
TEST(CliHelp, EachCommandHasItsOwnHelp) {
  const test::TempDir dir;
  for (const std::string command : {"scan", "recover", "drives", "partitions", "describe"}) {
    SCOPED_TRACE(command);
    const test::CliRun run = test::RunCli(dir, command + " --help");
    EXPECT_EQ(run.status, 0) << run.err;
    // rfind with position 0 can match only at the very start, so this is a prefix test: the usage
    // line must come first on stdout.
    EXPECT_EQ(run.out.rfind("Usage: quillmend-cli " + command + " ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\n  " + command), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Exit status"), std::string::npos);
    // Help that was asked for is normal output, so it belongs on stdout and stderr stays empty.
    EXPECT_EQ(run.err, "");
  }
  // In the list below, drives is followed directly by a line end because it takes no SOURCE,
  // unlike the other commands checked.
  const test::CliRun all = test::RunCli(dir, "--help");
  EXPECT_EQ(all.status, 0);
  for (const char* part : {"  scan SOURCE", "  recover SOURCE", "  drives\n", "  describe SOURCE",
                           "  partitions SOURCE", "  3  recover did only part of it"})
    EXPECT_NE(all.out.find(part), std::string::npos) << part;
  EXPECT_EQ(test::RunCli(dir, "restore --help").status, 2);
}

// Overwrites the UTF-16 text `from` in the image with `to` (same length).
void ReplaceUtf16(std::vector<std::uint8_t>& image, const std::string& from, const std::string& to) {
  // Each character becomes its own byte followed by a 0, which is little-endian UTF-16 for ASCII
  // text only; other characters would need real conversion.
  std::vector<std::uint8_t> pattern;
  for (const char c : from) pattern.insert(pattern.end(), {static_cast<std::uint8_t>(c), 0});
  // Only the first match is changed. A FAT long-name entry stores its first five characters in one
  // run and then breaks off for other fields, so a longer text would not be found in one piece.
  const auto at = std::search(image.begin(), image.end(), pattern.begin(), pattern.end());
  // A fatal assertion returns from this helper only; the calling test goes on, though it is
  // already marked as failed.
  ASSERT_NE(at, image.end()) << from;
  // Writes every second byte and leaves the high bytes at 0. With "../.." the slash, character 2,
  // goes to offset 4.
  for (std::size_t i = 0; i < to.size(); ++i) at[static_cast<std::ptrdiff_t>(2 * i)] = static_cast<std::uint8_t>(to[i]);
}

// Gives the long-name entry whose name starts with `starts` (at most the
// five characters of the entry's first part, of a name of one entry) the
// ASCII name `name`, ended by a 0 and padding of FFFF. The short entry and so the checksum stay as they are.
void SetLongName(std::vector<std::uint8_t>& image, const std::string& starts, const std::string& name) {
  std::vector<std::uint8_t> pattern;
  for (const char c : starts) pattern.insert(pattern.end(), {static_cast<std::uint8_t>(c), 0});
  const auto found = std::search(image.begin(), image.end(), pattern.begin(), pattern.end());
  ASSERT_NE(found, image.end()) << starts;
  const auto entry = found - 1;
  ASSERT_EQ(entry[11], 0x0F);  // a long-name entry
  constexpr int kCharacterAt[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (std::size_t i = 0; i < std::size(kCharacterAt); ++i) {
    const unsigned unit = i < name.size() ? static_cast<unsigned char>(name[i]) : i == name.size() ? 0 : 0xFFFF;
    entry[kCharacterAt[i]] = static_cast<std::uint8_t>(unit & 0xFF);
    entry[kCharacterAt[i] + 1] = static_cast<std::uint8_t>(unit >> 8);
  }
}

TEST(CliRecover, NamesFromACraftedImageStayInsideTheTarget) {
  std::vector<std::uint8_t> image = test::ReadGzFixture("fat16.img.gz");
  // The long name "Meeting notes.txt" becomes "../..ng notes.txt", and the
  // deleted folder "Old Projects" becomes "..".
  ReplaceUtf16(image, "Meeti", "../..");
  SetLongName(image, "Old P", "..");

  const test::TempDir dir;
  const fs::path work = dir.File("work");
  const fs::path out = work / "out";
  fs::create_directories(out);
  const std::string path = dir.WriteFile("crafted.img", image);
  const test::CliRun run = test::RunCli(
      dir, "recover " + path + " --to " + out.string() + " --mode fast --folders --replace-missing-char");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::Slurp(out / ".._..ng notes.txt"), test::NumberedLines("::Meeting notes.txt", 2500));
  EXPECT_EQ(test::Slurp(out / "[dot-dot folder]" / "Plan.txt"), test::NumberedLines("::Old Projects/Plan.txt", 1200));
  EXPECT_TRUE(fs::exists(out / "[dot-dot folder]" / "_RAFT.DOC"));
  // Nothing beside the target.
  std::vector<std::string> around;
  for (const auto& entry_path : fs::directory_iterator(work)) around.push_back(entry_path.path().filename());
  EXPECT_EQ(around, std::vector<std::string>{"out"});
}

// A file and a folder named "." or ".." side by side: each gets a name of
// its own, and the folders' files are saved inside them.
TEST(CliRecover, FilesAndFoldersNamedWithDotsAreKeptApart) {
  std::vector<std::uint8_t> image = test::MakeFat12Image(
      "echo one dot >a && echo two dots >b && echo in one >c && echo in two >d && mmd -i \"$IMG\" ::Top && "
      "mcopy -i \"$IMG\" a '::Top/A dot' && mcopy -i \"$IMG\" b '::Top/B dots' && "
      "mmd -i \"$IMG\" '::Top/C dot' '::Top/D dots' && "
      "mcopy -i \"$IMG\" c '::Top/C dot/inside.txt' && mcopy -i \"$IMG\" d '::Top/D dots/inside.txt'");
  if (image.empty()) GTEST_SKIP() << "mkfs.fat or mtools missing (tools/install_deps.sh)";
  SetLongName(image, "A dot", ".");
  SetLongName(image, "B dot", "..");
  SetLongName(image, "C dot", ".");
  SetLongName(image, "D dot", "..");
  const test::TempDir dir;
  const fs::path out = dir.File("out");
  const test::CliRun run = test::RunCli(dir, "recover " + dir.WriteFile("dots.img", image) + " --to " +
                                                 out.string() + " --mode fast --select all --folders");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"Top/[dot folder]/inside.txt", "Top/[dot-dot folder]/inside.txt",
                                                       "Top/[dot-dot]", "Top/[dot]"}));
  EXPECT_EQ(test::Slurp(out / "Top/[dot]"), "one dot\n");
  EXPECT_EQ(test::Slurp(out / "Top/[dot-dot]"), "two dots\n");
  EXPECT_EQ(test::Slurp(out / "Top/[dot folder]/inside.txt"), "in one\n");
  EXPECT_EQ(test::Slurp(out / "Top/[dot-dot folder]/inside.txt"), "in two\n");
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The lines of stderr, without the event log's time stamps.
std::vector<std::string> Messages(const std::string& err) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = std::min(err.find('\n', at), err.size());
    const std::string line = err.substr(at, end - at);
    const std::size_t dash = line.find(" - ", line.find(" - ") + 3);
    lines.push_back(dash == std::string::npos ? line : line.substr(dash + 3));
    at = end + 1;
  }
  return lines;
}

// Replaces the character `from` with `to` in every long-name entry of the
// image (mtools keeps no more than 255 bytes of a name as typed).
void ReplaceInLongNames(std::vector<std::uint8_t>& image, char from, char16_t to) {
  constexpr int kCharacterAt[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (std::size_t entry = 0; entry + 32 <= image.size(); entry += 32) {
    if (image[entry + 11] != 0x0F || image[entry + 12] != 0 || image[entry + 26] != 0 || image[entry + 27] != 0)
      continue;
    for (const int at : kCharacterAt) {
      std::uint8_t* unit = &image[entry + static_cast<std::size_t>(at)];
      if (unit[0] != static_cast<std::uint8_t>(from) || unit[1] != 0) continue;
      unit[0] = static_cast<std::uint8_t>(to & 0xFF);
      unit[1] = static_cast<std::uint8_t>(to >> 8);
    }
  }
}

// Long names Windows allows are longer than ext4's 255 bytes in UTF-8: they
// are cut to fit, whole characters only, keeping the extension and room
// for a duplicate tag, and the event log gives both names.
TEST(CliRecover, NamesTooLongForTheTargetAreShortened) {
  const std::string cjk = Repeat("漢", 250) + ".txt";  // 754 bytes
  const std::string accents = Repeat("é", 200) + ".txt";
  std::vector<std::uint8_t> image = test::MakeFat12Image(
      "echo cjk >a && echo accents >b && mcopy -i \"$IMG\" a '::" + Repeat("q", 250) + ".txt' && "
      "mcopy -i \"$IMG\" b '::" + Repeat("z", 200) + ".txt'");
  if (image.empty()) GTEST_SKIP() << "mkfs.fat or mtools missing (tools/install_deps.sh)";
  ReplaceInLongNames(image, 'q', u'漢');
  ReplaceInLongNames(image, 'z', u'é');
  const test::TempDir dir;
  const fs::path out = dir.File("out");
  const std::string recover =
      "recover " + dir.WriteFile("long.img", image) + " --to " + out.string() + " --mode fast --select all";
  const test::CliRun run = test::RunCli(dir, recover);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string short_cjk = Repeat("漢", 79) + ".txt", short_accents = Repeat("é", 119) + ".txt";
  EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{short_accents, short_cjk}));
  EXPECT_EQ(test::Slurp(out / short_cjk), "cjk\n");
  EXPECT_EQ(test::Slurp(out / short_accents), "accents\n");
  const std::vector<std::string> messages = Messages(run.err);
  for (const auto& [found, saved] : {std::pair{cjk, short_cjk}, {accents, short_accents}}) {
    const std::string note[] = {"Name too long for the target in " + out.string() + "/, shortened from and to:", found, saved};
    EXPECT_NE(std::search(messages.begin(), messages.end(), std::begin(note), std::end(note)), messages.end())
        << run.err;
  }

  // Again beside the first copies: the tags fit without cutting further.
  const test::CliRun again = test::RunCli(dir, recover + " --dup-suffix");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(test::Slurp(out / (Repeat("漢", 79) + " [QMR-1].txt")), "cjk\n");
  EXPECT_EQ(test::Slurp(out / (Repeat("é", 119) + " [QMR-1].txt")), "accents\n");
}

// Same-named files from many folders recovered into one: the n-th takes
// [QMR-n], passing over a number a file already there holds.
TEST(CliRecover, DuplicateTagsCountOnAndPassOverFilesAlreadyThere) {
  std::string fill = "true";
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    fill += " && echo copy " + n + " >f" + n + " && mmd -i \"$IMG\" ::d" + n + " && mcopy -i \"$IMG\" f" + n +
            " ::d" + n + "/same.txt";
  }
  const std::vector<std::uint8_t> image = test::MakeFat12Image(fill);
  if (image.empty()) GTEST_SKIP() << "mkfs.fat or mtools missing (tools/install_deps.sh)";
  const test::TempDir dir;
  const fs::path out = dir.File("out");
  fs::create_directory(out);
  std::ofstream(out / "same [QMR-2].txt") << "already here";
  const test::CliRun run = test::RunCli(dir, "recover " + dir.WriteFile("same.img", image) + " --to " +
                                                 out.string() + " --mode fast --select all --dup-suffix");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"same [QMR-1].txt", "same [QMR-2].txt", "same [QMR-3].txt",
                                                       "same [QMR-4].txt", "same [QMR-5].txt"}));
  EXPECT_EQ(test::Slurp(out / "same [QMR-2].txt"), "already here");
  std::vector<std::string> copies;
  for (const int n : {1, 3, 4, 5}) copies.push_back(test::Slurp(out / ("same [QMR-" + std::to_string(n) + "].txt")));
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::string>{"copy 1\n", "copy 2\n", "copy 3\n", "copy 4\n"}));
}

// A file replaced with --overwrite is written anew and renamed over the old
// one: a hard link planted in the target keeps the file it leads to as it
// was, and a replacement that cannot be written leaves the old file alone
// and nothing of its own behind.
TEST(CliRecover, AReplacedFileIsWrittenAnewBesideTheOldOne) {
  const test::TempDir dir;
  const std::string image = Image(dir, "fat16");
  const std::string options = " --mode fast --replace-missing-char --preserve-times --overwrite yes-to-all";
  const fs::path fresh = dir.File("fresh"), out = dir.File("out");
  ASSERT_EQ(test::RunCli(dir, "recover " + image + " --to " + fresh.string() + options).status, 0);
  fs::create_directory(out);
  std::ofstream(dir.File("elsewhere.txt")) << "outside the target";
  fs::create_hard_link(dir.File("elsewhere.txt"), out / "Plan.txt");
  test::CliRun run = test::RunCli(dir, "recover " + image + " --to " + out.string() + options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(test::Slurp(dir.File("elsewhere.txt")), "outside the target");
  EXPECT_EQ(test::Slurp(out / "Plan.txt"), test::NumberedLines("::Old Projects/Plan.txt", 1200));
  EXPECT_EQ(fs::hard_link_count(out / "Plan.txt"), 1u);
  EXPECT_EQ(FilesBelow(out), FilesBelow(fresh));
  for (const std::string& file : FilesBelow(fresh))
    EXPECT_EQ(fs::last_write_time(out / file), fs::last_write_time(fresh / file)) << file;

  // Files over 4 KiB cannot be written (the shell's limit on file sizes,
  // with the signal that would end the program ignored).
  std::ofstream(out / "Budget 2023.xls") << "old";
  run = test::RunCli(dir, "recover " + image + " --to " + out.string() + options, "trap '' XFSZ; ulimit -f 8; ");
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("Unable to write " + (out / "Budget 2023.xls").string() + ": File too large"),
            std::string::npos) << run.err;
  EXPECT_EQ(test::Slurp(out / "Budget 2023.xls"), "old");
  for (const auto& entry : fs::directory_iterator(out))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// The image being recovered from lies in the target under a found file's
// name: it is only ever read, never replaced.
TEST(CliRecover, TheSourceIsNeverReplaced) {
  const std::vector<std::uint8_t> image = test::MakeFat12Image("echo inside >a && mcopy -i \"$IMG\" a ::disk.img");
  if (image.empty()) GTEST_SKIP() << "mkfs.fat or mtools missing (tools/install_deps.sh)";
  const test::TempDir dir;
  const std::string source = dir.WriteFile("disk.img", image);
  const test::CliRun run = test::RunCli(dir, "recover " + source + " --to " + dir.path().string() +
                                                 " --mode fast --select all --overwrite yes-to-all");
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find(source + " is not replaced: it is the source being recovered\n"), std::string::npos)
      << run.err;
  EXPECT_TRUE(test::Slurp(source) == std::string(image.begin(), image.end()));
}

TEST(CliRecover, RetainedResultsRecoverLikeAFreshScan) {
  const test::TempDir dir;
  const test::ScopedEnv state("XDG_STATE_HOME", dir.File("state").c_str());
  for (const std::string fixture : {"fat12", "ntfs"}) {
    SCOPED_TRACE(fixture);
    const std::string image = Image(dir, fixture);
    const fs::path direct = dir.File(fixture + "-direct"), retained = dir.File(fixture + "-retained");
    fs::create_directory(direct);
    fs::create_directory(retained);
    const std::string options = " --folders --replace-missing-char --preserve-times";
    ASSERT_EQ(test::RunCli(dir, "scan " + image + " --mode fast --retain").status, 0);
    // Nothing of the image's own folder is needed to find it again.
    fs::rename(image, dir.File(fixture + ".moved"));
    EXPECT_EQ(test::RunCli(dir, "recover --retained --to " + retained.string() + options).status, 1);
    fs::rename(dir.File(fixture + ".moved"), image);
    const test::CliRun run = test::RunCli(dir, "recover --retained --to " + retained.string() + options);
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(test::RunCli(dir, "recover " + image + " --mode fast --to " + direct.string() + options).status, 0);
    const std::vector<std::string> files = FilesBelow(direct);
    EXPECT_EQ(FilesBelow(retained), files);
    EXPECT_GT(files.size(), 10u);
    for (const std::string& file : files) {
      EXPECT_TRUE(test::Slurp(retained / file) == test::Slurp(direct / file)) << file;
      EXPECT_EQ(fs::last_write_time(retained / file), fs::last_write_time(direct / file)) << file;
    }
  }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// A user's usual mishap: a FAT32 stick quick-formatted over its files. The
// Complete scan finds them through the folders the format left alone and by
// their content, and every copy comes back byte for byte.
TEST(CliRecover, AQuickFormattedVolumeComesBackWithTheCompleteScan) {
  test::TempDir dir;
  // Formats the image, copies one picture into Trip/Day1, then formats it again. The second
  // mkfs.fat writes new file system structures and leaves the data clusters alone, so the picture
  // and the Day1 folder survive. The steps are joined with &&, so the first failure ends the chain
  // with a nonzero status.
  const std::string make =
      "cd '" + dir.path().string() + "' && (/usr/bin/convert -size 400x300 -seed 4 plasma:fractal a.jpg && "
      "truncate -s 64M stick.img && mkfs.fat -F 32 -n STICK stick.img && mmd -i stick.img ::/Trip ::/Trip/Day1 && "
      "mcopy -i stick.img a.jpg ::/Trip/Day1/a.jpg && mkfs.fat -F 32 -n STICK stick.img) >/dev/null 2>&1";
  // A failure of any step skips the test, so a machine without these tools reports it as skipped
  // and not as failed.
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "mkfs.fat, mtools or ImageMagick missing (tools/install_deps.sh)";
  const fs::path out = dir.path() / "rescued";
  const test::CliRun run = test::RunCli(
      dir, "recover " + dir.File("stick.img").string() + " --to " + out.string() + " --mode complete --folders");
  EXPECT_EQ(run.status, 0) << run.err;
  // One picture gives two files: one reached through the surviving Day1 folder, the other found by
  // its content.
  EXPECT_NE(run.err.find("quillmend-cli: 2 of 2 files saved whole"), std::string::npos) << run.err;
  // The root and with it the name of Trip are gone; Day1 keeps its name.
  EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"Discovered/Discovered_1.jpg", "___/Day1/a.jpg"}));
  // The picture that was copied into the image is still in the test's directory, so both copies
  // are compared with the source itself.
  const std::string original = test::Slurp(dir.File("a.jpg"));
  EXPECT_EQ(test::Slurp(out / "___/Day1/a.jpg"), original);
  EXPECT_EQ(test::Slurp(out / "Discovered/Discovered_1.jpg"), original);
}

// ---- A loop-mounted image (root only) -----------------------------------

// A mounted file system of a loop device that reads the scanned image
// writes into the image itself: its mount is the scanned drive, whether
// the image or the loop device was scanned.
TEST(CliRecoverOnLoopDevices, TheMountOfTheScannedImageIsTheScannedDrive) {
  const auto has = [](const std::string& tool) { return test::ShellLine("command -v " + tool).has_value(); };
  if (geteuid() != 0 || !has("losetup") || !has("mkntfs") || !has("ntfs-3g"))
    GTEST_SKIP() << "needs root, losetup, mkntfs and ntfs-3g";
  const test::TempDir dir;
  const std::string image = dir.File("ntfs.img").string();
  ASSERT_TRUE(test::ShellLine("truncate -s 8M '" + image + "' && mkntfs -F -f -q '" + image + "' >/dev/null"));
  const test::LoopDevice loop(image);
  if (loop.Path().empty()) GTEST_SKIP() << "no free loop device";
  const fs::path mnt = dir.File("mnt"), gone = mnt / "gone.bin";
  {
    // A file written and deleted, for the scan to find and offer.
    const test::NtfsMount mounted(loop.Path(), mnt);
    if (!mounted.Mounted()) GTEST_SKIP() << "ntfs-3g cannot mount here";
    ASSERT_TRUE(test::ShellLine("head -c 20000 /usr/bin/env > '" + gone.string() + "' && rm '" + gone.string() + "'"));
  }
  const test::NtfsMount mounted(loop.Path(), mnt);
  ASSERT_TRUE(mounted.Mounted());
  const std::string before = test::Slurp(image);
  for (const std::string& source : {image, loop.Path()}) {
    SCOPED_TRACE(source);
    const test::CliRun run =
        test::RunCli(dir, "recover '" + source + "' --to '" + (mnt / "out").string() + "' --mode fast --quiet");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Scan has completed - 1 File found"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing recovered: " + (mnt / "out").string() + " lies on the scanned drive."),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(mnt / "out"));
  }
  EXPECT_TRUE(test::Slurp(image) == before) << "the scanned image was written";
}

}  // namespace
}  // namespace qm
