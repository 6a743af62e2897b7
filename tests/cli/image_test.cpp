// Drive images from the command line, on FAT images made by mkfs.fat and
// mtools and, as root, on loop devices: what a user types, what lands on
// disk, and what the program says.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/fixtures.h"
#include "support/shell.h"
#include "support/non_regular_files.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using test::RunCli;
using test::TempDir;

// Returns the whole file as bytes. A file that cannot be opened gives an empty vector instead of
// an error, so a missing output shows up as a failed comparison in the caller. Device paths are
// read the same way, up to the end of the device.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A floppy with a few files, some of them deleted.
std::vector<std::uint8_t> Floppy() {
  // Scratch files sit beside the image, so tests running at once do not share them.
  return test::MakeFat12Image(
      "printf 'first file\\n' > \"$IMG.a\" && mcopy -i \"$IMG\" \"$IMG.a\" ::A.TXT && "
      "head -c 30000 /usr/bin/env > \"$IMG.b\" && mcopy -i \"$IMG\" \"$IMG.b\" ::B.BIN && "
      "mmd -i \"$IMG\" ::DOCS && mcopy -i \"$IMG\" \"$IMG.a\" ::DOCS/C.TXT && mdel -i \"$IMG\" ::B.BIN && "
      "rm -f \"$IMG.a\" \"$IMG.b\"");
}

// The arguments reach RunCli as one command string, so the quotes keep a name with a space, such
// as "raw copy.bin", together as one argument. The path itself must not contain a single quote,
// which would end the quoting early.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

TEST(CliImage, CreateExpandAndScanGiveBackTheSameDrive) {
  TempDir dir;
  const std::vector<std::uint8_t> floppy = Floppy();
  // An empty vector means there is no floppy to work with. The later steps compare against its
  // bytes and size, so the test stops here instead of going on.
  ASSERT_FALSE(floppy.empty());
  const std::string source = dir.WriteFile("floppy.img", floppy);

  const auto raw = RunCli(dir, "image create " + source + " " + Quoted(dir.File("raw copy.bin")) + " --quiet");
  EXPECT_EQ(raw.status, 0) << raw.err;
  EXPECT_NE(raw.err.find("Disk imaging completed successfully"), std::string::npos) << raw.err;
  // A raw image is the drive's bytes followed by four more, so it is exactly four bytes longer
  // than its source.
  std::vector<std::uint8_t> expected = floppy;
  expected.insert(expected.end(), {0, 2, 0, 0});
  EXPECT_EQ(ReadAll(dir.File("raw copy.bin")), expected);

  const auto zip = RunCli(dir, "image create " + source + " " + Quoted(dir.File("zip.bin")) + " --compress --quiet");
  EXPECT_EQ(zip.status, 0) << zip.err;
  // A plain copy would be as large as the floppy or larger, so this fails if --compress has no
  // effect.
  EXPECT_LT(std::filesystem::file_size(dir.File("zip.bin")), floppy.size() / 4);

  // A compressed image is not scanned as raw data: the user is told to
  // expand it, whether the question to expand it was answered No or Yes.
  for (const char* answer : {"", " --yes"}) {
    // The answer is appended directly to the command, which is why " --yes" carries its own
    // leading space.
    const auto refused = RunCli(dir, "scan " + Quoted(dir.File("zip.bin")) + " --mode fast --quiet" + answer);
    EXPECT_EQ(refused.status, 1) << answer;
    EXPECT_NE(refused.err.find("image expand"), std::string::npos) << refused.err;
  }

  const auto expand = RunCli(dir, "image expand " + Quoted(dir.File("zip.bin")) + " " + Quoted(dir.File("plain.bin")));
  EXPECT_EQ(expand.status, 0) << expand.err;
  EXPECT_NE(expand.err.find("Image uncompressed from"), std::string::npos) << expand.err;
  // Unlike the raw copy above, the expanded image has no four extra bytes: it must equal the
  // floppy exactly.
  EXPECT_EQ(ReadAll(dir.File("plain.bin")), floppy);

  const auto original = RunCli(dir, "scan " + source + " --mode fast --quiet");
  const auto copy = RunCli(dir, "scan " + Quoted(dir.File("plain.bin")) + " --mode fast --quiet");
  EXPECT_EQ(original.status, 0) << original.err;
  // Deleting a file on FAT overwrites the first character of its short name, so only the extension
  // of B.BIN is looked for. The check also keeps two empty listings from passing as equal below.
  EXPECT_NE(original.out.find(".BIN"), std::string::npos);
  EXPECT_EQ(copy.out, original.out);
}

TEST(CliImage, RangeAndOverwriteAndUsage) {
  TempDir dir;
  const std::vector<std::uint8_t> floppy = Floppy();
  ASSERT_FALSE(floppy.empty());
  const std::string source = dir.WriteFile("floppy.img", floppy);
  const auto part = RunCli(dir, "image create " + source + " " + Quoted(dir.File("part.bin")) + " --range 100 300");
  EXPECT_EQ(part.status, 0) << part.err;
  EXPECT_NE(part.err.find("Imaging sectors 100 to 300"), std::string::npos) << part.err;
  const std::vector<std::uint8_t> image = ReadAll(dir.File("part.bin"));
  // The second number of --range is exclusive: 100 to 300 gives 200 sectors, or 102,400 bytes,
  // plus the four at the end. The assertion also guards the iterator arithmetic that follows.
  ASSERT_EQ(image.size(), 200u * 512 + 4);
  EXPECT_TRUE(std::equal(image.begin(), image.end() - 4, floppy.begin() + 100 * 512));

  // The existing image stays unless --yes says otherwise.
  const auto kept = RunCli(dir, "image create " + source + " " + Quoted(dir.File("part.bin")));
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find("already exists"), std::string::npos) << kept.err;
  // A full image of the floppy would have another size than this 200-sector one, so an equal size
  // shows that the refused run did not replace it.
  EXPECT_EQ(ReadAll(dir.File("part.bin")).size(), image.size());

  // In turn: no verb, an unknown verb, a missing operand, a range with one number, an option that
  // expand does not take, and a range that ends before it starts. The test creates neither a nor
  // b, yet the status must be 2 for usage, not the 1 that failed runs give.
  for (const char* wrong : {"image", "image copy a b", "image create a", "image create a b --range 5",
                            "image expand a b --compress", "image create a b --range 9 3"}) {
    const auto usage = RunCli(dir, wrong);
    EXPECT_EQ(usage.status, 2) << wrong << ": " << usage.err;
  }
  const auto help = RunCli(dir, "image --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("image write IMAGE TARGET --yes"), std::string::npos);
}

TEST(CliImage, WriteNeedsYesAndThenFillsTheTarget) {
  TempDir dir;
  const std::vector<std::uint8_t> floppy = Floppy();
  ASSERT_FALSE(floppy.empty());
  const std::string source = dir.WriteFile("floppy.img", floppy);
  ASSERT_EQ(RunCli(dir, "image create " + source + " " + Quoted(dir.File("zip.bin")) + " --compress").status, 0);
  // The 0xEE fill makes both outcomes visible: a refused write must leave all of it, a complete
  // one none that the floppy does not have itself.
  const std::string target = dir.WriteFile("target.img", std::vector<std::uint8_t>(floppy.size(), 0xEE));

  const auto refused = RunCli(dir, "image write " + Quoted(dir.File("zip.bin")) + " " + target);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadAll(target), std::vector<std::uint8_t>(floppy.size(), 0xEE));

  const auto written = RunCli(dir, "image write " + Quoted(dir.File("zip.bin")) + " " + target + " --yes --progress");
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_NE(written.err.find("Writing of the image has completed successfully"), std::string::npos) << written.err;
  EXPECT_EQ(ReadAll(target), floppy);

  // A smaller target gets what fits, and the exit status says it was only part.
  const std::string small = dir.WriteFile("small.img", std::vector<std::uint8_t>(1000 * 512, 0xEE));
  const auto partial = RunCli(dir, "image write " + Quoted(dir.File("zip.bin")) + " " + small + " --yes --quiet");
  EXPECT_EQ(partial.status, 3) << partial.err;
  EXPECT_NE(partial.err.find("paritially written"), std::string::npos) << partial.err;
  // The comparison covers the length too: the target must stay at 1,000 sectors, or 512,000 bytes,
  // and hold the start of the floppy.
  EXPECT_EQ(ReadAll(small), std::vector<std::uint8_t>(floppy.begin(), floppy.begin() + 1000 * 512));
}

// OUT is only ever a regular file: a device node, pipe, link or folder named
// as OUT is left as it is, even with --yes; a new image is its owner's alone.
TEST(CliImage, OutIsNeverADeviceAPipeALinkOrAFolder) {
  TempDir dir;
  const std::vector<std::uint8_t> floppy = Floppy();
  ASSERT_FALSE(floppy.empty());
  const std::string source = dir.WriteFile("floppy.img", floppy);
  ASSERT_EQ(RunCli(dir, "image create " + source + " " + Quoted(dir.File("zip.bin")) + " --compress").status, 0);
  // The whole mode is compared, not single bits, so any extra permission for group or others
  // fails.
  EXPECT_EQ(std::filesystem::status(dir.File("zip.bin")).permissions(), std::filesystem::perms::owner_read |
                                                                          std::filesystem::perms::owner_write);
  const std::string victim = dir.WriteFile("victim.txt", {'k', 'e', 'p', 't'});
  const std::vector<test::NonRegularFile> outs = test::MakeNonRegularFiles(dir.path(), victim);
  // Without a minimum, the loops below could pass having checked little or nothing.
  ASSERT_GE(outs.size(), 3u);
  for (const std::string& verb : {"create " + source, "expand " + Quoted(dir.File("zip.bin"))}) {
    for (const test::NonRegularFile& out : outs) {
      SCOPED_TRACE(verb + " " + out.path.string());
      // With --yes given, the refusal cannot come from the overwrite question; it has to come from
      // the kind of file.
      const auto refused = RunCli(dir, "image " + verb + " " + Quoted(out.path) + " --yes --quiet");
      EXPECT_EQ(refused.status, 1);
      EXPECT_NE(refused.err.find(out.path.string() + " is " + out.kind + ", not a regular file"), std::string::npos)
          << refused.err;
      EXPECT_EQ(test::FileTypeOf(out.path), out.type);
    }
  }
  EXPECT_EQ(test::Slurp(victim), "kept");
  EXPECT_EQ(ReadAll(source), floppy);
}

// ---- Loop devices (root only) -------------------------------------------

bool CanUseLoopDevices() { return geteuid() == 0 && test::ShellLine("command -v losetup"); }

TEST(CliImageOnLoopDevices, CreateWriteAndScanRoundTrip) {
  if (!CanUseLoopDevices()) GTEST_SKIP() << "needs root and losetup";
  TempDir dir;
  const std::vector<std::uint8_t> floppy = Floppy();
  ASSERT_FALSE(floppy.empty());
  // Both devices are declared after dir and so are destroyed before it, while their backing files
  // still exist.
  const test::LoopDevice source(dir.WriteFile("floppy.img", floppy));
  const test::LoopDevice target(dir.WriteFile("target.img", std::vector<std::uint8_t>(floppy.size(), 0)));
  if (source.Path().empty() || target.Path().empty()) GTEST_SKIP() << "no free loop device";

  const auto create = RunCli(dir, "image create " + source.Path() + " " + Quoted(dir.File("zip.bin")) + " --compress");
  EXPECT_EQ(create.status, 0) << create.err;
  const auto expand = RunCli(dir, "image expand " + Quoted(dir.File("zip.bin")) + " " + Quoted(dir.File("plain.bin")));
  EXPECT_EQ(expand.status, 0) << expand.err;
  EXPECT_EQ(ReadAll(dir.File("plain.bin")), floppy);

  const auto write = RunCli(dir, "image write " + Quoted(dir.File("zip.bin")) + " " + target.Path() + " --yes");
  EXPECT_EQ(write.status, 0) << write.err;
  // Read through the device, not its backing file. The target began as zeros, so equality shows
  // that the image was written.
  EXPECT_EQ(ReadAll(target.Path()), floppy);
  const auto original = RunCli(dir, "scan " + source.Path() + " --mode fast --quiet");
  const auto copy = RunCli(dir, "scan " + target.Path() + " --mode fast --quiet");
  EXPECT_NE(original.out.find(".BIN"), std::string::npos) << original.err;
  EXPECT_EQ(copy.out, original.out);
}

TEST(CliImageOnLoopDevices, WritingOntoAMountedDeviceIsRefused) {
  if (!CanUseLoopDevices()) GTEST_SKIP() << "needs root and losetup";
  TempDir dir;
  // ext2, which every kernel mounts (not every one has vfat built in).
  const std::string file = dir.WriteFile("target.img", std::vector<std::uint8_t>(1 << 20, 0));
  if (std::system(("mke2fs -q -F " + file + " >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "no mke2fs";
  // Taken after mke2fs, so it holds the file system that the refused write must not touch.
  const std::vector<std::uint8_t> before = ReadAll(file);
  const std::string image = dir.WriteFile("image.bin", std::vector<std::uint8_t>(before.size(), 0x11));
  const test::LoopDevice target(file);
  if (target.Path().empty()) GTEST_SKIP() << "no free loop device";
  // The space in the name is deliberate: Linux mount tables write it as an octal escape, while the
  // message must show the path as it really is.
  const std::filesystem::path mnt = dir.File("mount point");
  // The optional allows the mount to be ended before the test does; in_place builds it there
  // without a copy or move.
  std::optional<test::ReadOnlyMount> mounted(std::in_place, target.Path(), mnt, "ext2");
  if (!mounted->Mounted()) GTEST_SKIP() << "cannot mount ext2 here";
  const auto refused = RunCli(dir, "image write " + image + " " + target.Path() + " --yes");
  // Ends the mount before the checks, so the device is read back afterwards. Since the earlier
  // bytes were read before mounting, the mount must not have changed them either.
  mounted.reset();
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("in use"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find(mnt.string()), std::string::npos) << refused.err;
  EXPECT_EQ(ReadAll(target.Path()), before);
}

}  // namespace
}  // namespace qm
