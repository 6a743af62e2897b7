#pragma once
// Runs quillmend-cli as a user would and collects what it printed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// quillmend-cli started in the background with `arguments` (no shell), for
// a test that signals it while it works.
class CliProcess {
 public:
  CliProcess(const TempDir& dir, const std::vector<std::string>& arguments)
      : out_(dir.File("stdout")), err_(dir.File("stderr")) {
    std::vector<std::string> words{QM_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    for (const int fd : {out, err, in}) ::close(fd);
  }
  ~CliProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void Signal(int signal) const { ::kill(pid_, signal); }
  // True while the program has a handler for `signal` (the SigCgt mask of
  // /proc/PID/status).
  bool Catches(int signal) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
  }
  // Waits for the end and collects what it printed.
  CliRun Finish() {
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    pid_ = -1;
    CliRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(out_);
    run.err = Slurp(err_);
    return run;
  }

 private:
  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
};

}  // namespace qm::test
