#include "shell/root_rights.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

extern char** environ;

namespace qm {
namespace {

bool HasValue(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// A policy file is a few kilobytes; anything much larger is not ours.
constexpr std::streamsize kLargestPolicy = 64 * 1024;

std::string ReadPolicy(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<std::size_t>(kLargestPolicy), '\0');
  in.read(text.data(), kLargestPolicy);
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// The action lets pkexec keep the display for exactly this program.
bool PolicyNamesProgram(const std::string& policy, const std::filesystem::path& program) {
  const std::string exec_path = "org.freedesktop.policykit.exec.path\">" + program.string() + "<";
  const std::string allow_gui = "org.freedesktop.policykit.exec.allow_gui\">true<";
  return policy.find(exec_path) != std::string::npos && policy.find(allow_gui) != std::string::npos;
}

// pkexec passes XAUTHORITY on to the program, but X sessions that keep the
// cookie in the default ~/.Xauthority leave it unset, and root's default
// file is another one: name the user's file so the display can be opened.
void NameXAuthorityFile() {
  if (HasValue("XAUTHORITY") || !HasValue("HOME")) return;
  const std::filesystem::path cookie = std::filesystem::path(std::getenv("HOME")) / ".Xauthority";
  std::error_code error;
  if (std::filesystem::is_regular_file(cookie, error)) setenv("XAUTHORITY", cookie.c_str(), 1);
}

}  // namespace

RootRightsStart ThisProgramsStart(int argc, char** argv) {
  RootRightsStart start;
  start.root = geteuid() == 0;
  start.display = HasValue("DISPLAY") || HasValue("WAYLAND_DISPLAY");
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == kAsUserOption) start.as_user = true;
  std::error_code error;
  start.program = std::filesystem::read_symlink("/proc/self/exe", error);
  start.policy = std::filesystem::path(kPolkitActionsFolder) / (std::string(QUILLMEND_POLKIT_ACTION) + ".policy");
  return start;
}

bool ShouldAskForRootRights(const RootRightsStart& start) {
  if (start.root || !start.display || start.as_user || start.program.empty()) return false;
  return PolicyNamesProgram(ReadPolicy(start.policy), start.program);
}

std::optional<int> RunWithRootRights(const std::string& pkexec, const std::filesystem::path& program) {
  NameXAuthorityFile();
  std::string pkexec_arg = pkexec;
  std::string program_arg = program.string();
  char* const child_argv[] = {pkexec_arg.data(), program_arg.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, pkexec.c_str(), nullptr, nullptr, child_argv, environ) != 0)
    return std::nullopt;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  // Without WUNTRACED a child is reported only once it has exited or been killed.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  const int code = WEXITSTATUS(status);
  if (code == 126 || code == 127) return std::nullopt;
  return code;
}

}  // namespace qm
