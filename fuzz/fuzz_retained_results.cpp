// Arbitrary bytes as a retained-results file: the header checks, the slot
// count, the texts without their NUL and the records must never crash the
// loader or make it allocate beyond what the file can describe.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/silent_front_end.h"
#include "session/event_log.h"
#include "session/retained_results.h"
#include "session/state_dir.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    // A file system in memory where there is one: each input is written as
    // a file, and a disk's write-back would cost more than the loading.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "quillmend-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // Memory holds it, so it must not outlive the run. The copy has no
    // destructor that could run before the removal does.
    static char made[256];
    pattern.copy(made, sizeof made - 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& folder = Folder();
  if (!qm::WritePrivateFile(folder, qm::kRetainedResultsName,
                            std::string_view(reinterpret_cast<const char*>(data), size))) {
    return 0;
  }
  // One store for all runs, as the program has: loading empties it first.
  static qm::SilentFrontEnd front_end;
  static qm::OperationFlags flags;
  static qm::EventLog log(folder);
  static qm::ResultStore store(front_end, flags, &log);
  const qm::RetainedLoad load = qm::LoadRetainedResults(
      folder, front_end, store, log, [](const qm::RetainedHeader&) { return true; }, /*ask=*/false);
  // Every text of every record loaded must be readable.
  std::size_t total = 0;
  for (std::uint32_t i = 0; load.loaded && i < store.Count(); ++i) {
    const qm::FoundFile& record = store.Record(i);
    total += std::string_view(store.Text(record.name)).size() + std::string_view(store.PathText(record)).size();
  }
  return total == SIZE_MAX ? 1 : 0;
}
