// The copies the media player reads: private, unique, gone with their
// owner, and cleared at the next start only when no running program holds
// them. A second program is a forked process here.
#include "preview/media_temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qm {
namespace {

const std::vector<std::uint8_t> kData = {'R', 'I', 'F', 'F', 0, 1, 2, 0xFF};

std::vector<std::uint8_t> Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MediaTempFileTest, ACopyIsPrivateUniqueAndGoesWithItsOwner) {
  test::TempDir dir;
  std::filesystem::path first_path;
  {
    std::optional<MediaTempFile> first = MediaTempFile::Create(dir.path(), ".AVI", kData);
    std::optional<MediaTempFile> second = MediaTempFile::Create(dir.path(), ".avi", kData);
    ASSERT_TRUE(first && second);
    first_path = first->Path();
    EXPECT_NE(first_path, second->Path());
    EXPECT_EQ(first_path.parent_path(), dir.path());
    EXPECT_TRUE(first_path.filename().string().starts_with("media-"));
    EXPECT_EQ(first_path.extension(), ".avi");
    EXPECT_EQ(Contents(first_path), kData);
    struct stat info {};
    ASSERT_EQ(stat(first_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A name's odd characters never reach the file system.
    std::optional<MediaTempFile> odd = MediaTempFile::Create(dir.path(), "./../m p/3", kData);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->Path().parent_path(), dir.path());
    EXPECT_EQ(odd->Path().extension(), ".mp3");
    // Moved, the copy still goes once, with its last owner.
    MediaTempFile moved = std::move(*first);
    first.reset();
    EXPECT_TRUE(std::filesystem::exists(first_path));
  }
  EXPECT_FALSE(std::filesystem::exists(first_path));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_FALSE(MediaTempFile::Create(dir.File("missing"), ".wav", kData));
}

TEST(MediaTempFileTest, AStartClearsCopiesOnlyWhenTheirProgramIsGone) {
  test::TempDir dir;
  test::TempDir outside;
  // Not the player's: another file of the folder, and a link to a file elsewhere.
  std::ofstream(dir.File("results.dat")) << "kept";
  std::ofstream(outside.File("target")) << "kept";
  std::filesystem::create_symlink(outside.File("target"), dir.File("media-link.avi"));

  // A second program makes a copy and holds it until told to end, then
  // ends without cleaning up, as a crash would.
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::optional<MediaTempFile> copy = MediaTempFile::Create(dir.path(), ".wav", kData);
    const char made = copy ? 'y' : 'n';
    char go = 0;
    if (write(to_parent[1], &made, 1) != 1 || read(to_child[0], &go, 1) != 1) _exit(2);
    _exit(0);
  }
  char made = 0;
  ASSERT_EQ(read(to_parent[0], &made, 1), 1);
  ASSERT_EQ(made, 'y');
  std::optional<MediaTempFile> own = MediaTempFile::Create(dir.path(), ".avi", kData);
  ASSERT_TRUE(own);

  EXPECT_EQ(RemoveStaleMediaFiles(dir.path()), 0);
  int copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    copies += entry.path().extension() == ".wav";
  EXPECT_EQ(copies, 1);

  ASSERT_EQ(write(to_child[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(RemoveStaleMediaFiles(dir.path()), 1);

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.push_back(entry.path().filename().string());
  std::vector<std::string> kept = {own->Path().filename().string(), "media-link.avi", "results.dat"};
  std::sort(left.begin(), left.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  EXPECT_TRUE(std::filesystem::exists(outside.File("target")));
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
}

}  // namespace
}  // namespace qm
