#include "support/fixtures.h"

#include <zlib.h>

#include <cerrno>

#include "common/silent_front_end.h"
#include "disk/medium.h"

namespace qm::test {

std::vector<std::uint8_t> ReadGzFile(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  int read = 0;
  while ((read = gzread(file, chunk, sizeof chunk)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + read);
  const bool failed = read < 0;
  gzclose(file);
  if (failed) return {};
  return bytes;
}

std::vector<std::uint8_t> ReadGzFixture(const std::string& file_name) {
  return ReadGzFile(std::string(QM_FIXTURE_DIR) + "/" + file_name);
}

std::unique_ptr<SectorSource> OpenMemorySource(std::vector<std::uint8_t> bytes) {
  auto source = std::make_unique<SectorSource>(MemoryOpener(std::move(bytes)));
  SilentFrontEnd front_end;
  if (source->OpenImage("memory", front_end) != OpenOutcome::Opened) return nullptr;
  return source;
}

}  // namespace qm::test
