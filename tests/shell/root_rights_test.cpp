// The desktop program's request for root rights: when it asks, and what
// pkexec's answers mean.
#include "shell/root_rights.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/tool_files.h"

namespace qm {
namespace {

// Builds a small polkit action with the two annotations the tests vary: the path of the program
// the action is for, and whether that program may use the display.
std::string Policy(const std::string& program, const std::string& allow_gui) {
  return "<?xml version=\"1.0\"?>\n<policyconfig><action id=\"org.quillmend.quillmend\">\n"
         "<annotate key=\"org.freedesktop.policykit.exec.path\">" + program + "</annotate>\n"
         "<annotate key=\"org.freedesktop.policykit.exec.allow_gui\">" + allow_gui +
         "</annotate>\n</action></policyconfig>\n";
}

TEST(RootRights, AsksOnlyAnOrdinaryUserWithADisplayWhenTheActionNamesTheProgram) {
  test::TempDir dir;
  const std::string ours = dir.WriteFile("ours.policy", test::Bytes(Policy("/usr/bin/quillmend", "true")));
  // This path begins with the installed program's path, so it catches a search that does not match
  // the annotation to its end. The row with /usr/bin/quill tests the opposite case, a program path
  // that is too short.
  const std::string other = dir.WriteFile("other.policy", test::Bytes(Policy("/usr/bin/quillmend-old", "true")));
  const std::string no_gui = dir.WriteFile("nogui.policy", test::Bytes(Policy("/usr/bin/quillmend", "false")));
  // The first row meets all the conditions and each later row breaks just one, so a failing row
  // points to the condition that went wrong.
  const struct {
    const char* what;
    bool root, display, as_user;
    std::string program, policy;
    bool asks;
  } cases[] = {
      {"ordinary user, installed", false, true, false, "/usr/bin/quillmend", ours, true},
      {"already root", true, true, false, "/usr/bin/quillmend", ours, false},
      {"no display: pkexec could show no window", false, false, false, "/usr/bin/quillmend", ours, false},
      {"--as-user", false, true, true, "/usr/bin/quillmend", ours, false},
      {"a build folder's program", false, true, false, "/home/me/src/build/quillmend", ours, false},
      {"a prefix of the installed path", false, true, false, "/usr/bin/quill", ours, false},
      {"action for another program", false, true, false, "/usr/bin/quillmend", other, false},
      {"action without the display", false, true, false, "/usr/bin/quillmend", no_gui, false},
      {"no action installed", false, true, false, "/usr/bin/quillmend", dir.File("none.policy").string(), false},
      {"program unknown", false, true, false, "", ours, false},
  };
  for (const auto& c : cases) {
    RootRightsStart start{c.root, c.display, c.as_user, c.program, c.policy};
    EXPECT_EQ(ShouldAskForRootRights(start), c.asks) << c.what;
  }
}

TEST(RootRights, ThisProgramsStartReadsTheProcess) {
  test::ScopedEnv display("DISPLAY", ":7");
  char name[] = "quillmend";
  char as_user[] = "--as-user";
  char* argv[] = {name, as_user, nullptr};
  const RootRightsStart start = ThisProgramsStart(2, argv);
  EXPECT_EQ(start.root, geteuid() == 0);
  EXPECT_TRUE(start.display);
  EXPECT_TRUE(start.as_user);
  // The path comes from the running process, here the test binary, and not from argv[0], which
  // says "quillmend".
  EXPECT_EQ(start.program, std::filesystem::read_symlink("/proc/self/exe"));
  EXPECT_EQ(start.policy, "/usr/share/polkit-1/actions/org.quillmend.quillmend.policy");
  test::ScopedEnv no_display("DISPLAY", nullptr);
  // Either variable is enough. With DISPLAY unset, wayland-0 alone still counts as a display, and
  // only when both are unset is there none.
  test::ScopedEnv no_wayland("WAYLAND_DISPLAY", "wayland-0");
  EXPECT_TRUE(ThisProgramsStart(1, argv).display);
  // The argument is still in argv, but a count of 1 leaves it out, so the search has to keep to
  // argc.
  EXPECT_FALSE(ThisProgramsStart(1, argv).as_user);
  no_wayland.Set(nullptr);
  EXPECT_FALSE(ThisProgramsStart(1, argv).display);
}

// A stand-in for pkexec: notes its arguments and XAUTHORITY, then ends
// with the status it is given.
std::string FakePkexec(const test::TempDir& dir, int status) {
  const std::string path = dir.File("pkexec-" + std::to_string(status)).string();
  // Writes each argument and then XAUTHORITY on a line of its own, so an extra argument would show
  // as an extra line. The stream closes at the end of the statement, which matters because Linux
  // refuses to execute a file that is still open for writing.
  std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" \"$XAUTHORITY\" > '" << dir.File("called").string()
                      << "'\nexit " << status << "\n";
  // A file made by a stream has no execute permission, and without it the script could not be
  // started.
  chmod(path.c_str(), 0755);
  return path;
}

TEST(RootRights, PkexecsStatusesTellWhetherTheProgramRanAsRoot) {
  test::TempDir dir;
  test::ScopedEnv xauthority("XAUTHORITY", "/run/user/1000/xauth");
  // pkexec uses 126 and 127 for itself when the program was not run, so these give no value. Other
  // statuses, here 0 and 3, are the program's own and are passed on.
  const struct {
    int status;
    std::optional<int> outcome;
  } cases[] = {{0, 0}, {3, 3}, {126, std::nullopt}, {127, std::nullopt}};
  for (const auto& c : cases) {
    // Removing the note of the previous round makes the check below prove that this round's script
    // ran.
    std::filesystem::remove(dir.File("called"));
    EXPECT_EQ(RunWithRootRights(FakePkexec(dir, c.status), "/usr/bin/quillmend"), c.outcome) << c.status;
    // The program alone, no argument of the user's.
    EXPECT_EQ(test::ReadBytes(dir.File("called").string()),
              test::Bytes("/usr/bin/quillmend\n/run/user/1000/xauth\n"));
  }
  // A pkexec that cannot be started gives the same empty result as a refusal, so the caller has
  // one case to handle.
  EXPECT_EQ(RunWithRootRights(dir.File("no-pkexec").string(), "/usr/bin/quillmend"), std::nullopt);
  // Killed, it ends the way a shell reports it.
  const std::string killed = dir.File("pkexec-killed").string();
  // In a shell $$ is its own process id, so the script ends itself with signal 9, and the expected
  // status is 128 + 9 = 137.
  std::ofstream(killed) << "#!/bin/sh\nkill -9 $$\n";
  chmod(killed.c_str(), 0755);
  EXPECT_EQ(RunWithRootRights(killed, "/usr/bin/quillmend"), 128 + 9);
}

TEST(RootRights, TheDefaultXAuthorityFileIsNamedForRoot) {
  test::TempDir dir;
  // HOME points to an empty folder, so an .Xauthority file of the person running the tests plays
  // no part.
  test::ScopedEnv home("HOME", dir.path().c_str());
  test::ScopedEnv xauthority("XAUTHORITY", nullptr);
  const std::string pkexec = FakePkexec(dir, 0);
  RunWithRootRights(pkexec, "/usr/bin/quillmend");
  // With neither the variable nor the file there is nothing to name, and the second line of the
  // note is empty.
  EXPECT_EQ(test::ReadBytes(dir.File("called").string()), test::Bytes("/usr/bin/quillmend\n\n"));
  // X programs look in HOME when XAUTHORITY is unset, and root's HOME is another folder, so once
  // this file exists its full path has to be passed along.
  dir.WriteFile(".Xauthority", test::Bytes("cookie"));
  RunWithRootRights(pkexec, "/usr/bin/quillmend");
  EXPECT_EQ(test::ReadBytes(dir.File("called").string()),
            test::Bytes("/usr/bin/quillmend\n" + dir.File(".Xauthority").string() + "\n"));
}

}  // namespace
}  // namespace qm
