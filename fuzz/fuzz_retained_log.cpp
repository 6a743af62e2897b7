// Arbitrary bytes as the event log kept with retained results
// ("SaveLog.bin"): the reload adopts the text whole, whatever it holds (NUL
// bytes, no line ends, any length up to the input's), and the log must go on
// appending lines after it without losing or overrunning any of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "session/event_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The folder is never touched: reloading and appending stay in memory.
  static qm::EventLog log("/nonexistent/quillmend-fuzz", [] { return std::time_t{0}; });
  if (!log.LoadRetainedLog(text)) std::abort();
  // A line that fits the reload's spare room, one that goes beyond it, and
  // one of the input's own bytes.
  log.AppendLogLine(std::string(259, 'x') + "\r\n");
  log.AppendLogLine(std::string(qm::EventLog::kRetainedSlack, 'y') + "\r\n");
  log.AppendLogLine(text.substr(0, 300));
  const std::string after = log.Text();
  if (after.size() != log.Length() || log.Length() >= log.Capacity() || !after.starts_with(text)) std::abort();
  return 0;
}
