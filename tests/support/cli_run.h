#pragma once
// Runs quillmend-cli as a user would and collects what it printed.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"

namespace qm::test {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `arguments` go to a shell as they are: quote paths with spaces. `shell`
// runs in the same shell first (a limit for the program, say).
inline CliRun RunCli(const TempDir& dir, const std::string& arguments, const std::string& shell = {}) {
  const auto out = dir.File("stdout"), err = dir.File("stderr");
  const std::string command = shell + std::string(QM_CLI_PATH) + " " + arguments + " >" + out.string() +
                              " 2>" + err.string() + " </dev/null";
  CliRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = Slurp(out);
  run.err = Slurp(err);
  return run;
}

}  // namespace qm::test
