// Fast scans from the command line on real images: the comma-separated list
// must hold exactly what the oracle's listing holds, and the log must tell
// the scan's steps in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/cli_run.h"
#include "support/fixtures.h"
#include "support/listing.h"
#include "support/non_regular_files.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

// Splits comma-separated text with double-quoted fields into rows.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starts with one empty row, so rows.back() is valid from the first character on.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one, so "a""b" reads as a"b; the extra step of i
      // keeps the second quote from closing the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // A moved-from string holds an unspecified value, so it is cleared before the next field
      // builds on it.
      rows.back().push_back(std::move(field));
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // Only CR LF outside quotes ends a row. A lone CR or LF, and a comma or line end within
      // quotes, stays in the field as data.
      rows.back().push_back(std::move(field));
      field.clear();
      rows.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  // Every line end opens a new row, so "a,b\r\n" has left {a, b} and an empty row here. Empty text
  // leaves no rows at all.
  rows.pop_back();  // after the last line end
  return rows;
}

// An empty field between two tabs is kept, so later columns hold their index; a tab at the very
// end adds no empty field.
std::vector<std::string> SplitTabs(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

using Listed = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// folder, name, size, status, condition word of each listed file
std::multiset<Listed> FromCsv(const std::string& csv) {
  const auto rows = ParseCsv(csv);
  // A multiset ignores the order of the rows but still counts duplicates, so a file listed twice
  // differs from one listed once.
  std::multiset<Listed> listed;
  // Row 0 is the header. Empty text has no rows, and the loop then does not run.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& r = rows[i];
    // The columns are read by index below, so a row of another length is reported and skipped.
    // ADD_FAILURE fits here because the ASSERT macros need a function that returns void.
    if (r.size() != 11) {
      ADD_FAILURE() << "row " << i << " has " << r.size() << " fields";
      continue;
    }
    // Puts the columns Folder, File Name, Size, Status and Condition into the order FromOracle
    // uses; the other six are not compared.
    listed.insert({r[3], r[0], r[5], r[4], r[2]});
  }
  return listed;
}

std::multiset<Listed> FromOracle(const std::string& listing) {
  std::multiset<Listed> listed;
  for (const std::string& row : test::ReadListing(listing)) {
    const auto f = SplitTabs(row);
    // The oracle stores digits where the list has words: a row with "1" in column 4 and "2" in
    // column 5 becomes Active and Moderate. Any digit but 3 or 2 counts as Poor.
    const char* condition = f[5] == "3" ? "Excellent" : f[5] == "2" ? "Moderate" : "Poor";
    listed.insert({f[0], f[1], f[2], f[4] == "1" ? "Active" : "Deleted", condition});
  }
  return listed;
}

std::string Image(const test::TempDir& dir, const std::string& fixture) {
  return dir.WriteFile(fixture + ".img", test::ReadGzFixture(fixture + ".img.gz"));
}

TEST(CliScan, ListsExactlyWhatEachImageHolds) {
  test::TempDir dir;
  for (const std::string fixture : {"fat12", "fat16", "fat32", "ntfs"}) {
    SCOPED_TRACE(fixture);
    const std::string image = Image(dir, fixture);
    const std::filesystem::path list = dir.File(fixture + ".csv");
    const test::CliRun run = test::RunCli(dir, "scan '" + image + "' --mode fast --csv '" + list.string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string csv = test::Slurp(list);
    // FromCsv skips the header unread, so its text is checked here, up to the first line end.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "File Name,File Type,Condition,Folder,Status,Size,Modified,Creation Date,"
              "Accessed Date,Starting Sector,Comment");
    EXPECT_EQ(FromCsv(csv), FromOracle(fixture + ".expected.tsv"));
    EXPECT_NE(run.err.find("Scan for files complete: You may now select the files you wish to recover."),
              std::string::npos);
  }
}

TEST(CliScan, LogsTheStepsInOrder) {
  test::TempDir dir;
  const test::CliRun run = test::RunCli(dir, "scan " + Image(dir, "fat16") + " --mode fast");
  ASSERT_EQ(run.status, 0) << run.err;
  std::size_t at = 0;
  for (const char* line : {" Selected\n", " - Fast scan started\n", " - Bytes per sector 512\n",
                           " - FAT 16 File System Detected\n", " - Total clusters 8169\n",
                           " - Sectors per cluster 4\n", " - Scan has completed - 16 Files found\n",
                           " KB of data found\n"}) {
    // Each search begins where the previous text was found, so a step logged too early is not
    // found. Some entries are only the tail of a line, which leaves its variable start, such as
    // the amount of data, open.
    const std::size_t found = run.err.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << run.err;
    at = found;
  }
  EXPECT_EQ(FromCsv(run.out).size(), 16u);  // the list went to standard output
}

TEST(CliScan, AFloppyWithoutItsLabelIsFat12) {
  test::TempDir dir;
  std::vector<std::uint8_t> floppy = test::ReadGzFixture("fat12.img.gz");
  // 2880 sectors of 512 bytes are 1,474,560 bytes, a 1440 KB floppy. The check also keeps the fill
  // below within the buffer.
  ASSERT_EQ(floppy.size(), 2880u * 512);
  // Only these eight bytes, 54 to 61, change, so the listing must still equal that of the
  // untouched image.
  std::fill(floppy.begin() + 54, floppy.begin() + 62, ' ');  // "FAT12   " gone
  const std::string image = dir.WriteFile("floppy.img", floppy);
  const test::CliRun run = test::RunCli(dir, "scan " + image + " --mode fast");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("FAT 12 File System Detected"), std::string::npos);
  EXPECT_EQ(FromCsv(run.out), FromOracle("fat12.expected.tsv"));
}

TEST(CliScan, OneDeletedFileIsCountedInTheSingular) {
  test::TempDir dir;
  const std::string image = dir.File("one.img").string();
  // 1536 bytes are 1.5 times 1024, which gives the "1.50 KB" expected below.
  const std::string file = dir.WriteFile("GONE.TXT", std::vector<std::uint8_t>(1536, 'x'));
  // Formats a FAT12 floppy, copies the file in and deletes it again, so a deleted entry is all
  // there is to find. The && chain makes a failure in any step show in the exit status.
  const std::string make = "mkfs.fat -C -F 12 '" + image + "' 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i '" +
                           image + "' '" + file + "' ::GONE.TXT && MTOOLS_SKIP_CHECK=1 mdel -i '" + image +
                           "' ::GONE.TXT";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const test::CliRun run = test::RunCli(dir, "scan '" + image + "' --mode fast");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(" - Scan has completed - 1 File found\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" - 1.50 KB of data found\n"), std::string::npos) << run.err;
}

// Where the Fast scan finds no usable file system, or nothing in it, the
// Advanced scan takes over and, finding no MFT, the Complete scan reads every
// sector; an empty list is an answer, not a failure.
TEST(CliScan, AFastScanThatFindsNothingHandsOverToTheDeepScans) {
  test::TempDir dir;
  std::vector<std::uint8_t> labelless(10'000 * 512, 0);
  // With a jump byte and the 55 AA signature the sector passes for a boot sector, unlike the one
  // in zeros.img, but it names no file system.
  labelless[0] = 0xEB;
  labelless[510] = 0x55;
  labelless[511] = 0xAA;
  const std::string clean = dir.File("clean.img").string();
  ASSERT_EQ(std::system(("mkfs.fat -C -F 12 '" + clean + "' 1440 >/dev/null").c_str()), 0);
  // Braced initializers run from left to right, so the last case can name the zeros.img that the
  // first one writes.
  const struct {
    std::string image;
    const char* mode;
    const char* first_line;
  } cases[] = {
      {dir.WriteFile("zeros.img", std::vector<std::uint8_t>(10'000 * 512, 0)), "fast",
       " - Scan aborted - the disks boot sector not detected\n"},
      {dir.WriteFile("labelless.img", labelless), "fast", " - Scan has completed but no files were found\n"},
      {clean, "fast", " - FAT 12 File System Detected\n"},
      {dir.File("zeros.img").string(), "advanced", " - Advanced Scan Started\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image + " " + c.mode);
    const test::CliRun run = test::RunCli(dir, "scan '" + c.image + "' --mode " + c.mode);
    EXPECT_EQ(run.status, 0) << run.err;
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    EXPECT_EQ(run.out.rfind("File Name,File Type,", 0), 0u);  // the header alone
    EXPECT_EQ(FromCsv(run.out).size(), 0u);
    std::size_t at = run.err.find(c.first_line);
    EXPECT_NE(at, std::string::npos) << run.err;
    // The steps follow one another in this order.
    for (const char* line : {" - Scan has completed but no files were found\n", " - Attempting Complete Scan\n",
                             " File System Detected\n", " - Scan has completed but no files were found\n"}) {
      // Going on from at + 1 demands a new occurrence: for labelless.img the first line equals the
      // first step, so that message must appear again. After a miss the search restarts at the
      // top, and the remaining steps are still checked.
      at = run.err.find(line, at == std::string::npos ? 0 : at + 1);
      EXPECT_NE(at, std::string::npos) << line << run.err;
    }
    EXPECT_NE(run.err.find("No files were found during scan."), std::string::npos) << run.err;
  }
}

TEST(CliScan, TheSampleDiskIsScannedBehindItsPartitionTable) {
  test::TempDir dir;
  const std::string sample = dir.WriteFile(
      "sample.img", test::ReadGzFile(QM_SOURCE_DIR "/resources/sample/sample_disk.img.gz"));
  const test::CliRun run = test::RunCli(dir, "scan " + sample + " --mode fast --folder /Docs");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto listed = FromCsv(run.out);
  ASSERT_EQ(listed.size(), 2u);  // \Docs\ and \Docs\Old\, not \Photos\ or the root
  const std::string selected = " - Docs selected for fast scan.\n";
  const std::size_t at = run.err.find(selected);
  EXPECT_NE(at, std::string::npos) << run.err;
  // Searches behind the first match, so a second selection line for any folder fails the test.
  EXPECT_EQ(run.err.find("selected for fast scan.", at + selected.size()), std::string::npos) << "logged once: " << run.err;
  for (const Listed& file : listed) EXPECT_EQ(std::get<0>(file).rfind("\\Docs\\", 0), 0u);
}

// Not even --yes lets the list replace the scanned image (under any name)
// or anything but a regular file; each is refused before the scan.
TEST(CliScan, TheListNeverReplacesTheSourceOrAnythingButARegularFile) {
  test::TempDir dir;
  const std::string image = Image(dir, "fat12");
  const std::string before = test::Slurp(image);
  const std::string victim = dir.WriteFile("victim.txt", {'k', 'e', 'p', 't'});
  // A hard link is a second name for the same file, so comparing path names alone would not
  // recognise the source.
  std::filesystem::create_hard_link(image, dir.File("same.img"));
  std::vector<test::NonRegularFile> cases = test::MakeNonRegularFiles(dir.path(), victim);
  // Both names must be refused with the image's own path in the message, even when the list was
  // given as same.img.
  for (const std::filesystem::path& name : {std::filesystem::path(image), dir.File("same.img")})
    cases.push_back({name, image + ", the source being read", S_IFREG});
  for (const test::NonRegularFile& c : cases) {
    SCOPED_TRACE(c.path.string());
    const test::CliRun run = test::RunCli(dir, "scan '" + image + "' --mode fast --yes --csv '" + c.path.string() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.path.string() + " is " + c.kind), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Fast scan started"), std::string::npos) << "refused before the scan";
    // The path must still be the same type of file, which shows that the refusal did not replace
    // it.
    EXPECT_EQ(test::FileTypeOf(c.path), c.type);
  }
  // Compared inside EXPECT_TRUE so that a failure does not print two whole images.
  EXPECT_TRUE(test::Slurp(image) == before);
  EXPECT_EQ(test::Slurp(victim), "kept");
}

// An existing list is replaced only with --yes, by a new file: a hard link
// planted at its name is not written through.
TEST(CliScan, AnExistingListIsReplacedOnlyWithYesAndNeverWrittenThrough) {
  test::TempDir dir;
  const std::string image = Image(dir, "fat12");
  const std::string victim = dir.WriteFile("victim.txt", {'k', 'e', 'p', 't'});
  const std::filesystem::path list = dir.File("list.csv");
  // list.csv and victim.txt now share their contents: writing into the list would change the
  // victim, while putting a new file at its name would not.
  std::filesystem::create_hard_link(victim, list);
  const std::string scan = "scan '" + image + "' --mode fast --csv '" + list.string() + "'";

  const test::CliRun kept = test::RunCli(dir, scan);
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find(list.string() + " already exists!\nDo you wish to overwrite the file?\n  -> No"),
            std::string::npos)
      << kept.err;
  // Reading the old contents through the list's name shows that the declined run left it alone.
  EXPECT_EQ(test::Slurp(list), "kept");

  const test::CliRun replaced = test::RunCli(dir, scan + " --yes");
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(FromCsv(test::Slurp(list)), FromOracle("fat12.expected.tsv"));
  EXPECT_EQ(test::Slurp(victim), "kept");
}

}  // namespace
}  // namespace qm
