// The rules for every file the program writes, on real files, links, pipes
// and device nodes in a temporary folder, with the user's answers scripted.
#include "disk/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/scripted_front_end.h"
#include "support/non_regular_files.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

std::vector<std::string> FolderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class OutputFileTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::ScriptedFrontEnd front_end;
  const std::string image = dir.WriteFile("disk.img", std::vector<std::uint8_t>(4096, 0x5A));
  const std::string other = dir.WriteFile("other.txt", {'o', 't', 'h', 'e', 'r'});
  const ScannedSource scanned{image, true};
};

// No answer lets them through: the user is told why and nothing is asked.
TEST_F(OutputFileTest, TheSourceUnderAnyNameAndEverythingButARegularFileAreRefused) {
  fs::create_hard_link(image, dir.File("hard link.img"));
  fs::create_symlink(image, dir.File("link to image"));
  std::vector<test::NonRegularFile> cases = test::MakeNonRegularFiles(dir.path(), other);
  for (const char* name : {"disk.img", "hard link.img", "link to image"})
    cases.push_back({dir.File(name), image + ", the source being read", 0});
  for (const test::NonRegularFile& c : cases) {
    SCOPED_TRACE(c.path.string());
    test::ScriptedFrontEnd asked;
    for (int i = 0; i < 3; ++i) asked.Script(Reply::Yes);
    EXPECT_EQ(CheckOutputFile(asked, c.path, "the list", scanned), OutputCheck::Refused);
    EXPECT_TRUE(asked.questions.empty());
    ASSERT_EQ(asked.messages.size(), 1u);
    EXPECT_EQ(asked.messages[0].text.rfind(c.path.string() + " is " + c.kind, 0), 0u) << asked.messages[0].text;
    EXPECT_EQ(asked.messages[0].caption, "Invalid selection");
  }
}

TEST_F(OutputFileTest, TheScannedDriveAndAnExistingFileEachNeedAYes) {
  const auto on_device = [](const fs::path&, const std::string&) { return true; };
  const ScannedSource device{"/dev/sdz", false};
  const struct {
    std::vector<Reply> answers;
    OutputCheck check;
    std::size_t questions;
  } cases[] = {
      {{}, OutputCheck::Declined, 1},
      {{Reply::Yes}, OutputCheck::Declined, 2},
      {{Reply::Yes, Reply::No}, OutputCheck::Declined, 2},
      {{Reply::Yes, Reply::Yes}, OutputCheck::Go, 2},
  };
  for (const auto& c : cases) {
    test::ScriptedFrontEnd asked;
    for (const Reply reply : c.answers) asked.Script(reply);
    EXPECT_EQ(CheckOutputFile(asked, other, "the list", device, on_device), c.check) << c.answers.size();
    ASSERT_EQ(asked.questions.size(), c.questions);
    EXPECT_NE(asked.questions[0].text.find("the list be saved to another drive"), std::string::npos);
    if (c.questions == 2) {
      EXPECT_EQ(asked.questions[1].text, other + " already exists!\r\nDo you wish to overwrite the file?");
    }
  }
  // A new file away from the scanned drive goes ahead unasked.
  EXPECT_EQ(CheckOutputFile(front_end, dir.File("new.csv"), "the list", scanned), OutputCheck::Go);
  EXPECT_TRUE(front_end.questions.empty());
}

TEST_F(OutputFileTest, AReplacementTakesTheNameNotTheLinkAndKeepsTheMode) {
  const fs::path list = dir.File("list.csv");
  fs::create_hard_link(other, list);
  ASSERT_EQ(chmod(list.c_str(), 0640), 0);
  ASSERT_EQ(WriteOutputFile(list, "new text"), FileWrite::Written);
  EXPECT_EQ(test::Slurp(list), "new text");
  EXPECT_EQ(test::Slurp(other), "other") << "written through the hard link";
  EXPECT_EQ(ModeOf(list), 0640u);
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"disk.img", "list.csv", "other.txt"}));

  // A link planted at the name while the file was written stays as it was.
  ReplacementFile file(list);
  ASSERT_TRUE(file.Opened());
  file.Stream() << "more text";
  fs::remove(list);
  fs::create_symlink(other, list);
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(test::FileTypeOf(list), S_IFLNK);
  EXPECT_EQ(test::Slurp(other), "other");

  EXPECT_EQ(WriteOutputFile(dir.File("missing/list.csv"), "text"), FileWrite::NotCreated);
}

TEST_F(OutputFileTest, AFreshFileReplacesOnlyARegularFile) {
  FreshFile replaced = CreateFreshFile(other, 0600);
  ASSERT_TRUE(replaced.fd.Valid());
  EXPECT_EQ(fs::file_size(other), 0u);
  EXPECT_EQ(ModeOf(other), 0600u);
  for (const test::NonRegularFile& c : test::MakeNonRegularFiles(dir.path(), image)) {
    EXPECT_FALSE(CreateFreshFile(c.path, 0600).fd.Valid()) << c.path;
    EXPECT_EQ(test::FileTypeOf(c.path), c.type) << c.path;
  }
  EXPECT_EQ(test::Slurp(image), std::string(4096, 0x5A));
}

}  // namespace
}  // namespace qm
