// Ctrl-C and SIGTERM while quillmend-cli works: the work ends as a cancel
// ends it, with exit status 1, and what it has made is whole and usable.
// The source is a file served through FUSE that holds a read in the middle
// of the work, so the signal comes at a known point.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_run.h"
#include "support/fixtures.h"
#include "support/held_fuse_file.h"
#include "support/temp_dir.h"
#include "support/tool_files.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Runs the command on the held file and sends `signal` once the held read
// waits. The read goes on once the signal has reached the program: the
// kernel asked to interrupt the waiting read, or another thread took the
// signal (its handler is gone then, the first signal having restored the
// default).
test::CliRun Interrupted(const TempDir& dir, test::HeldFuseFile& fuse, const std::vector<std::string>& arguments,
                         int signal) {
  test::CliProcess cli(dir, arguments);
  EXPECT_TRUE(fuse.WaitUntilHeld(std::chrono::seconds(60))) << "the program never reached the held read";
  cli.Signal(signal);
  bool taken = false;
  for (int i = 0; i < 20000 && !taken; ++i) {
    taken = fuse.HeldReadInterrupted() || !cli.Catches(signal);
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(taken) << "the signal did not reach the program";
  fuse.Release();
  return cli.Finish();
}

std::vector<std::uint8_t> Prefix(const std::vector<std::uint8_t>& bytes, std::size_t length) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size()))};
}

// A drive of 4 MiB (a floppy, then zeros) is imaged until the read that
// reaches its third mebibyte is held: the image cut short holds the sectors
// copied before the signal. A raw one ends in its trailer, so it opens with
// its sector count; a compressed one's header names the blocks it holds, so
// it expands.
TEST(CliInterrupt, ImageCreateCutShortLeavesAUsableImage) {
  std::vector<std::uint8_t> floppy = test::MakeFat12Image(
      "printf 'first file\\n' > \"$IMG.a\" && mcopy -i \"$IMG\" \"$IMG.a\" ::A.TXT && "
      "head -c 30000 /usr/bin/env > \"$IMG.b\" && mcopy -i \"$IMG\" \"$IMG.b\" ::B.BIN && "
      "mdel -i \"$IMG\" ::B.BIN && rm -f \"$IMG.a\" \"$IMG.b\"");
  ASSERT_FALSE(floppy.empty()) << "mkfs.fat or mtools missing";
  floppy.resize(4 << 20);
  const struct {
    bool compress;
    int signal;
  } cases[] = {{false, SIGINT}, {true, SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compress ? "compressed, SIGTERM" : "raw, Ctrl-C");
    const TempDir dir;
    test::HeldFuseFile fuse(dir.WriteFile("drive.img", floppy), 2 << 20);
    if (!fuse.Mounted()) GTEST_SKIP() << "needs root and /dev/fuse";
    const fs::path image = dir.File("cut.bin");
    std::vector<std::string> arguments{"image", "create", fuse.Path(), image.string(), "--quiet"};
    if (c.compress) arguments.push_back("--compress");
    const test::CliRun run = Interrupted(dir, fuse, arguments, c.signal);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Disk imaging cancelled by user"), std::string::npos) << run.err;

    fs::path plain = image;
    if (c.compress) {
      plain = dir.File("plain.bin");
      const test::CliRun expand = test::RunCli(dir, "image expand " + image.string() + " " + plain.string());
      EXPECT_EQ(expand.status, 0) << expand.err;
    }
    std::vector<std::uint8_t> sectors = test::ReadBytes(plain.string());
    if (!c.compress) {
      ASSERT_EQ(sectors.size() % 512, 4u);
      EXPECT_EQ(Prefix(std::vector<std::uint8_t>(sectors.end() - 4, sectors.end()), 4),
                (std::vector<std::uint8_t>{0, 2, 0, 0}));
      sectors.resize(sectors.size() - 4);
    }
    EXPECT_GT(sectors.size(), 0u);
    EXPECT_LT(sectors.size(), floppy.size());
    EXPECT_TRUE(sectors == Prefix(floppy, sectors.size()));
    const test::CliRun described = test::RunCli(dir, "describe " + plain.string());
    EXPECT_EQ(described.status, 0) << described.err;
    EXPECT_NE(described.out.find("Sectors:           " + std::to_string(sectors.size() / 512) + "\n"),
              std::string::npos)
        << described.out;
    EXPECT_NE(described.out.find("Volume start:      sector 0"), std::string::npos) << described.out;
  }
}

// A FAT16 volume of 16 MiB with three deleted files: FIRST.TXT, BIG.BIN (4 MiB)
// and LAST.TXT, in that order.
struct ThreeFiles {
  std::string first = test::NumberedLines("FIRST.TXT", 3000);
  std::string big = test::NumberedLines("BIG.BIN", 4 << 20);
  std::vector<std::uint8_t> image;
  std::uint64_t big_offset = 0;  // where BIG.BIN's bytes lie in the image

  explicit ThreeFiles(const TempDir& dir) {
    dir.WriteFile("first", test::Bytes(first));
    dir.WriteFile("big", test::Bytes(big));
    dir.WriteFile("last", test::Bytes(test::NumberedLines("LAST.TXT", 3000)));
    image = test::ToolFileIn(dir,
                             "export PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 && "
                             "mkfs.fat -C -F 16 vol.img 16384 && mcopy -i vol.img first ::FIRST.TXT && "
                             "mcopy -i vol.img big ::BIG.BIN && mcopy -i vol.img last ::LAST.TXT && "
                             "mdel -i vol.img ::FIRST.TXT ::BIG.BIN ::LAST.TXT",
                             "vol.img");
    const auto at = std::search(image.begin(), image.end(), big.begin(), big.begin() + 64);
    big_offset = static_cast<std::uint64_t>(at - image.begin());
  }
};

// Interrupted in the middle of BIG.BIN: the file saved before it is whole,
// nothing after it is started, the log says the recovery was cancelled and
// the last line counts only the file saved whole.
TEST(CliInterrupt, RecoveryEndsAsACancelDoes) {
  const TempDir dir;
  const ThreeFiles volume(dir);
  ASSERT_LT(volume.big_offset, volume.image.size()) << "mkfs.fat or mtools missing";
  test::HeldFuseFile fuse(dir.WriteFile("volume.img", volume.image), volume.big_offset + (3 << 19));
  if (!fuse.Mounted()) GTEST_SKIP() << "needs root and /dev/fuse";
  const fs::path out = dir.File("out");
  const test::CliRun run =
      Interrupted(dir, fuse, {"recover", fuse.Path(), "--to", out.string(), "--mode", "fast"}, SIGINT);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Recovery cancelled by user"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("quillmend-cli: 1 of 3 files saved whole, 0 saved with unreadable sectors, 2 skipped"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(test::Slurp(out / "_IRST.TXT"), volume.first);
  EXPECT_FALSE(fs::exists(out / "_AST.TXT"));
}

// Interrupted half way through a complete scan: what it found before is
// listed, the log says the scan was cancelled, and the status is 1.
TEST(CliInterrupt, ScanEndsAsACancelDoesAndListsWhatItFound) {
  const TempDir dir;
  const ThreeFiles volume(dir);
  ASSERT_LT(volume.big_offset, volume.image.size()) << "mkfs.fat or mtools missing";
  test::HeldFuseFile fuse(dir.WriteFile("volume.img", volume.image), 8 << 20);
  if (!fuse.Mounted()) GTEST_SKIP() << "needs root and /dev/fuse";
  const fs::path csv = dir.File("found.csv");
  const test::CliRun run =
      Interrupted(dir, fuse, {"scan", fuse.Path(), "--mode", "complete", "--csv", csv.string()}, SIGINT);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Scan cancelled by user"), std::string::npos) << run.err;
  EXPECT_NE(test::Slurp(csv).find("IRST.TXT"), std::string::npos) << test::Slurp(csv);
}

}  // namespace
}  // namespace qm
