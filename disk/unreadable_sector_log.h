#pragma once
// A failing drive reports its bad sectors one salvaged piece at a time. The
// log names each stretch of adjacent bad sectors once, "Sectors X to Y
// could not be read - <what became of them>", instead of a line per piece.
#include <cstdint>

namespace qm {

class LogSink;

class UnreadableSectorLog {
 public:
  // `consequence` (a literal: it is kept, not copied) ends the line:
  // "searched as zeros", "written as zeros".
  UnreadableSectorLog(LogSink* log, const char* consequence);

  // Notes `sectors` unreadable sectors from `first`; a stretch that does not
  // continue the pending one logs the pending one first.
  void Add(std::uint64_t first, std::uint64_t sectors);
  // Logs the pending stretch.
  void Flush();
  // Every sector noted so far.
  std::uint64_t Total() const { return total_; }

 private:
  LogSink* log_;
  const char* consequence_;
  std::uint64_t first_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace qm
