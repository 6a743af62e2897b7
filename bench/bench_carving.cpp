// Speed of signature carving over a raw image read through the sector
// source (so from the page cache once the image has been read), and how many
// of the embedded files come back byte for byte. The sweep reads chunks of
// 2048 sectors into one buffer and hands each to the carver, as the Complete
// scan does; then every carved file is read back from its first sector and
// compared with the original it was made from. The sweep runs twice and the
// second (warm) run is printed.
//
// Usage: bench_carving IMAGE [MANIFEST]
// The image and its manifest come from tools/make_carving_bench_image.sh;
// each manifest line reads "first-sector<TAB>size<TAB>sha256<TAB>original".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/operation_flags.h"
#include "common/silent_front_end.h"
#include "disk/sector_source.h"
#include "scan/carving/carver.h"
#include "scan/result_store.h"

namespace {

constexpr std::uint32_t kChunkSectors = 2048;

struct Placed {
  std::uint64_t size = 0;
  const std::vector<std::uint8_t>* original = nullptr;
};

struct Manifest {
  std::unordered_map<std::uint64_t, Placed> by_sector;
  std::map<std::string, std::vector<std::uint8_t>> originals;
};

// Originals are named relative to the manifest's folder.
bool LoadManifest(const std::string& path, Manifest& manifest) {
  std::ifstream in(path);
  if (!in) return false;
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::uint64_t sector = 0;
    std::uint64_t size = 0;
    std::string sha;
    std::string original;
    if (!(fields >> sector >> size >> sha >> original)) return false;
    auto [it, fresh] = manifest.originals.try_emplace(original);
    if (fresh) {
      std::ifstream file(folder + original, std::ios::binary);
      if (!file) return false;
      it->second.assign(std::istreambuf_iterator<char>(file), {});
    }
    if (it->second.size() != size) return false;
    manifest.by_sector[sector] = Placed{size, &it->second};
  }
  return true;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Run {
  double sweep_seconds = 0;
  double read_back_seconds = 0;
  std::uint64_t bytes_swept = 0;
  std::uint32_t carved = 0;
  std::uint32_t exact = 0;
  std::uint64_t bytes_read_back = 0;
  std::uint32_t failed_reads = 0;
};

Run SweepAndReadBack(const qm::SectorSource& source, const Manifest& manifest) {
  constexpr std::uint32_t kSector = qm::SectorSource::kDefaultSectorSize;
  const std::uint64_t total = source.LastSector(true);
  qm::SilentFrontEnd front_end;
  qm::OperationFlags flags;
  qm::ResultStore store(front_end, flags, nullptr);
  store.BeginScan(qm::ScanLimits{total, kSector, false});
  qm::Carver carver(source, store, flags, kSector, total);
  std::vector<std::uint8_t> chunk(std::size_t{kChunkSectors} * kSector);

  Run run;
  const auto sweep_start = std::chrono::steady_clock::now();
  for (std::uint64_t sector = 0; sector < total; sector += kChunkSectors) {
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkSectors, total - sector));
    const std::size_t bytes = source.ReadSectors(sector, count, chunk, kSector);
    if (bytes == 0) {
      ++run.failed_reads;
      continue;
    }
    carver.CarveChunk(std::span<const std::uint8_t>(chunk).first(bytes), sector);
    run.bytes_swept += bytes;
  }
  run.sweep_seconds = SecondsSince(sweep_start);
  run.carved = store.Count();

  // Recovery of what was found: each file's sectors read back in one request.
  const auto read_start = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> file;
  for (std::uint32_t i = 0; i < run.carved; ++i) {
    const qm::FoundFile& record = store.Record(i);
    const auto size = static_cast<std::uint64_t>(record.size);
    const std::uint64_t sectors = (size + kSector - 1) / kSector;
    if (sectors == 0 || sectors > UINT32_MAX) continue;
    file.resize(sectors * kSector);
    if (source.ReadSectors(record.start, static_cast<std::uint32_t>(sectors), file, kSector) == 0) {
      ++run.failed_reads;
      continue;
    }
    run.bytes_read_back += size;
    const auto placed = manifest.by_sector.find(record.start);
    if (placed != manifest.by_sector.end() && placed->second.size == size &&
        std::memcmp(file.data(), placed->second.original->data(), size) == 0) {
      ++run.exact;
    }
  }
  run.read_back_seconds = SecondsSince(read_start);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s IMAGE [MANIFEST]\n", argv[0]);
    return 2;
  }
  Manifest manifest;
  if (argc == 3 && !LoadManifest(argv[2], manifest)) {
    std::fprintf(stderr, "cannot read the manifest %s or an original it names\n", argv[2]);
    return 1;
  }
  qm::SectorSource source;
  if (source.OpenImage(argv[1]) != qm::OpenStatus::Opened) {
    std::fprintf(stderr, "cannot open %s as an image\n", argv[1]);
    return 1;
  }
  SweepAndReadBack(source, manifest);  // fills the page cache
  const Run run = SweepAndReadBack(source, manifest);
  const double gb = 1e9;
  std::printf("image:                  %s\n", argv[1]);
  std::printf("bytes swept:            %llu\n", static_cast<unsigned long long>(run.bytes_swept));
  std::printf("sweep seconds:          %.3f\n", run.sweep_seconds);
  std::printf("sweep GB/s:             %.2f\n", static_cast<double>(run.bytes_swept) / gb / run.sweep_seconds);
  std::printf("files carved:           %u\n", run.carved);
  std::printf("bytes read back:        %llu\n", static_cast<unsigned long long>(run.bytes_read_back));
  std::printf("read-back seconds:      %.3f\n", run.read_back_seconds);
  std::printf("sweep+read-back seconds: %.3f\n", run.sweep_seconds + run.read_back_seconds);
  std::printf("byte-exact files:       %u of %zu in the manifest\n", run.exact, manifest.by_sector.size());
  if (run.failed_reads != 0) std::printf("failed reads:           %u\n", run.failed_reads);
  return 0;
}
