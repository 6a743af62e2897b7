#pragma once
// Genuine files for the tests, written by the real tools of
// tools/install_deps.sh in a private folder.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qm::test {

// The Debian alternative, not whatever else is first on the path.
inline const std::string kConvert = "/usr/bin/convert";

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `command` inside `dir`; true when it succeeded.
inline bool RunIn(const TempDir& dir, const std::string& command) {
  const std::string line = "cd '" + dir.path().string() + "' && (" + command + ") >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

// Runs `command` inside `dir` and returns the bytes of `output` there, or
// nothing when the tool failed.
inline std::vector<std::uint8_t> ToolFileIn(const TempDir& dir, const std::string& command, const std::string& output) {
  if (!RunIn(dir, command)) return {};
  return ReadBytes(dir.File(output).string());
}

// Runs `command` in a fresh folder and returns the file `output` it wrote
// there; empty when the tool is missing or failed.
inline std::vector<std::uint8_t> ToolOutput(const std::string& command, const std::string& output) {
  const TempDir dir;
  return ToolFileIn(dir, command, output);
}

inline std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace qm::test
