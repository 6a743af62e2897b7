#include "session/settings.h"

#include <unistd.h>

#include <array>

#include "common/le_reader.h"
#include "recovery/recovery_job.h"
#include "session/state_dir.h"

namespace qm {

OptionBits LoadSettings(const std::filesystem::path& dir, bool retained_results_loaded) {
  OptionBits options;
  std::array<std::uint8_t, 9> bytes{};  // one more than expected, to see a longer file
  std::size_t got = 0;
  if (const UniqueFd fd = OpenPrivateFileForReading(dir, kSettingsFileName); fd.Valid()) {
    for (ssize_t n = 0; got < bytes.size(); got += static_cast<std::size_t>(n)) {
      n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
    }
  }
  if (got == 8) {
    LeReader r(bytes);
    options.word0 = r.U32(0);
    options.word1 = r.U32(4);
  }
  if (!retained_results_loaded) options.word0 |= kOptionSkipUnrecoverable;
  return options;
}

bool StoreSettings(const std::filesystem::path& dir, const OptionBits& options) {
  std::array<std::uint8_t, 8> bytes{};
  PutLe(bytes.data(), options.word0, 4);
  PutLe(bytes.data() + 4, options.word1, 4);
  return WritePrivateFile(dir, kSettingsFileName,
                          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace qm
