// The command-line tool run as a user runs it: on the sample disk that ships
// with the program, and on sources that cannot be scanned.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

TEST(CliDescribe, SampleDiskHasItsVolumeBehindTheMbr) {
  test::TempDir dir;
  const std::string sample = dir.WriteFile(
      "sample.img", test::ReadGzFile(QM_SOURCE_DIR "/resources/sample/sample_disk.img.gz"));
  const test::CliRun run = test::RunCli(dir, "describe " + sample);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("(image file)"), std::string::npos) << run.out;
  // The searched texts include the column spacing and the line end, so a change of layout fails
  // here, and 512 cannot match the start of a longer number.
  EXPECT_NE(run.out.find("Bytes per sector:  512\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Sectors:           16384\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Volume start:      sector 2048\n"), std::string::npos) << run.out;

  // With the override starting at the volume, the boot sector is sector 0.
  const test::CliRun limited = test::RunCli(dir, "describe " + sample + " --start 2048");
  EXPECT_EQ(limited.status, 0) << limited.err;
  // The override cuts off everything before the volume: 16384 - 2048 = 14336 sectors remain.
  EXPECT_NE(limited.out.find("Sectors:           14336\n"), std::string::npos) << limited.out;
  EXPECT_NE(limited.out.find("Volume start:      sector 0\n"), std::string::npos) << limited.out;
}

TEST(CliDescribe, SourcesThatCannotBeScannedGetAClearMessageOnly) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  dir.WriteFile("empty.img", {});
  const struct {
    std::string source, message, reason;  // the reason as the system gives it, if it does
  } cases[] = {
      {dir.File("missing.img").string(), "The selected image could not be opened.", "No such file or directory"},
      {dir.File("folder").string(), "The selected image could not be opened.", ""},
      {dir.File("empty.img").string(), "The selected image is empty.", ""},
  };
  // A scan that cannot open its source says why as describe does.
  for (const char* command : {"describe ", "scan --mode fast "}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(command + c.source);
      const test::CliRun run = test::RunCli(dir, command + c.source);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find("Image failed to open: " + c.message), std::string::npos) << run.err;
      if (!c.reason.empty())
        EXPECT_NE(run.err.find("quillmend-cli: " + c.source + ": " + c.reason + "\n"), std::string::npos) << run.err;
    }
  }
}

TEST(CliDescribe, UsageErrors) {
  test::TempDir dir;
  // No command at all, a command without its source, an unknown command and a start that is not a
  // number: each is a mistake in the arguments and gives 2, distinct from the 1 of a source that
  // fails to open.
  for (const char* arguments : {"", "describe", "frobnicate x", "describe x --start ten"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(test::RunCli(dir, arguments).status, 2);
  }
  const test::CliRun help = test::RunCli(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("describe SOURCE"), std::string::npos);
  const test::CliRun version = test::RunCli(dir, "--version");
  // The version is joined to its neighbours by the preprocessor's rules for adjacent literals, so
  // QUILLMEND_VERSION must be defined as a quoted string. The whole output is compared, so nothing
  // else may be printed.
  EXPECT_EQ(version.out, "quillmend-cli " QUILLMEND_VERSION "\n");
}

}  // namespace
}  // namespace qm
