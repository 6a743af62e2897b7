#pragma once
// What the workers need of the event log: appending a line. The log itself
// (its buffer, on-disk copy, saving and printing) belongs to the program's
// shell; workers only ever append.
#include <string_view>

namespace qm {

class LogSink {
 public:
  // Appends the time stamp and `message`, which carries its own "\r\n".
  virtual void AppendLogLine(std::string_view message) = 0;

 protected:
  ~LogSink() = default;
};

}  // namespace qm
