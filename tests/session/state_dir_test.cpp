/*
 * Runs the state folder code against the real file system, inside a temporary root that the
 * fixture puts behind both environment variables. The tests follow one path: the environment picks
 * a location, the folder is created or tightened to owner-only access, and files are then opened
 * by name relative to it. Refusals are checked together with their side effects, so a link's
 * target must keep its mode and contents.
 */
#include "session/state_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  // lstat describes a link itself rather than its target, so a link can't pass for the folder or
  // file it points to.
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  // The mask drops the file type bits, which lets callers compare with plain values such as 0700.
  return info.st_mode & 07777;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using test::ScopedEnv;

class StateDirTest : public ::testing::Test {
 protected:
  fs::path Expected() const { return root.path() / "state" / "quillmend"; }

  test::TempDir root;
  // root must stay declared above both variables, because their initialisers read its path.
  ScopedEnv state_home{"XDG_STATE_HOME", (root.path() / "state").c_str()};
  ScopedEnv home{"HOME", root.path().c_str()};
};

TEST_F(StateDirTest, CreatesPrivateFolderAndMissingParents) {
  state_home.Set((root.path() / "a" / "b").c_str());
  auto dir = PrivateStateDir();
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, root.path() / "a" / "b" / "quillmend");
  EXPECT_TRUE(fs::is_directory(*dir));
  EXPECT_EQ(ModeOf(*dir), 0700u);
  EXPECT_EQ(ModeOf(root.path() / "a"), 0700u);
  EXPECT_EQ(PrivateStateDir(), dir);  // and reuses it
}

TEST_F(StateDirTest, UnsetOrRelativeStateHomeMeansHomeLocalState) {
  // The cast gives the list a single element type; a bare nullptr beside string literals would not
  // deduce.
  for (const char* value : {static_cast<const char*>(nullptr), "relative/state", ""}) {
    state_home.Set(value);
    EXPECT_EQ(PrivateStateDir(), root.path() / ".local" / "state" / "quillmend")
        << (value ? value : "(unset)");
  }
}

TEST_F(StateDirTest, LooseModeIsTightened) {
  fs::create_directories(Expected());
  // create_directories is subject to the umask, so chmod sets the loose mode exactly.
  chmod(Expected().c_str(), 0755);
  EXPECT_EQ(PrivateStateDir(), Expected());
  EXPECT_EQ(ModeOf(Expected()), 0700u);
}

TEST_F(StateDirTest, RefusesPlantedLinkAndNonDirectory) {
  fs::create_directories(root.path() / "state");
  fs::create_directories(root.path() / "decoy");
  chmod((root.path() / "decoy").c_str(), 0755);
  fs::create_directory_symlink(root.path() / "decoy", Expected());
  EXPECT_FALSE(PrivateStateDir());
  EXPECT_EQ(ModeOf(root.path() / "decoy"), 0755u);  // the link's target is left alone

  // This removes the link, not the decoy, freeing the name for a regular file.
  fs::remove(Expected());
  std::ofstream(Expected()) << "file";
  EXPECT_FALSE(PrivateStateDir());
}

TEST_F(StateDirTest, RefusesFolderOfAnotherUser) {
  // Giving a folder away with chown takes root, so other users skip the test.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  fs::create_directories(Expected());
  ASSERT_EQ(chown(Expected().c_str(), 65534, 65534), 0);
  EXPECT_FALSE(PrivateStateDir());
}

TEST_F(StateDirTest, PrivateFilesAreWrittenWithoutFollowingLinks) {
  auto dir = PrivateStateDir();
  ASSERT_TRUE(dir);

  ASSERT_TRUE(WritePrivateFile(*dir, "SaveLog.bin", "a longer first text"));
  // The second text is shorter on purpose: without truncation the file would read "shortger first
  // text".
  ASSERT_TRUE(WritePrivateFile(*dir, "SaveLog.bin", "short"));
  EXPECT_EQ(ReadFile(*dir / "SaveLog.bin"), "short");
  EXPECT_EQ(ModeOf(*dir / "SaveLog.bin"), 0600u);
  UniqueFd reader = OpenPrivateFileForReading(*dir, "SaveLog.bin");
  EXPECT_TRUE(reader.Valid());

  const fs::path victim = root.path() / "victim";
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, *dir / "Quillmend.log");
  EXPECT_FALSE(WritePrivateFile(*dir, "Quillmend.log", "overwritten"));
  EXPECT_FALSE(OpenPrivateFileForReading(*dir, "Quillmend.log").Valid());
  EXPECT_EQ(ReadFile(victim), "precious");

  // A FIFO would block the open; it is refused instead.
  ASSERT_EQ(mkfifo((*dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(OpenPrivateFileForWriting(*dir, "fifo").Valid());

  // None of these names a plain entry of the folder; "../escape" would land beside it, in "state",
  // which the last check looks at.
  for (const char* name : {"", ".", "..", "../escape", "sub/file"}) {
    EXPECT_FALSE(OpenPrivateFileForWriting(*dir, name).Valid()) << name;
  }
  EXPECT_FALSE(fs::exists(root.path() / "state" / "escape"));
}

}  // namespace
}  // namespace qm
