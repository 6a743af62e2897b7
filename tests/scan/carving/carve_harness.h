#pragma once
// Helpers for the carving tests: files written by real tools, a raw image
// that holds them at sector boundaries, and a sweep of the image through the
// carver that lists what it found.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/operation_flags.h"
#include "scan/carving/carver.h"
#include "scan/result_store.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"
#include "support/tool_files.h"

namespace qm::test {

// A raw image built file by file; each file starts on a sector boundary.
class CarveImage {
 public:
  static constexpr std::uint32_t kSectorSize = 512;

  // Sector 0 stays empty: a record starting at sector 0 is not kept.
  CarveImage() : bytes_(kSectorSize, 0) {}

  enum class Gap { None, Zeros, Random };

  // Appends a gap of `sectors` and then the file, padded with zeros to a
  // whole sector; returns the file's first sector.
  std::uint64_t Place(const std::vector<std::uint8_t>& file, Gap gap = Gap::None, std::uint32_t sectors = 3) {
    if (gap != Gap::None) {
      for (std::uint32_t i = 0; i < sectors * kSectorSize; ++i)
        bytes_.push_back(gap == Gap::Zeros ? 0 : static_cast<std::uint8_t>(random_()));
    }
    const std::uint64_t sector = bytes_.size() / kSectorSize;
    bytes_.insert(bytes_.end(), file.begin(), file.end());
    bytes_.resize((bytes_.size() + kSectorSize - 1) / kSectorSize * kSectorSize, 0);
    return sector;
  }
  void PadSectors(std::uint32_t sectors) { bytes_.resize(bytes_.size() + std::size_t{sectors} * kSectorSize, 0); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  // Fixed seed: a failure can be replayed.
  std::minstd_rand random_{17};
};

struct CarvedRecord {
  std::string name;
  std::string path;
  std::int64_t size = 0;
  std::uint64_t start = 0;
  std::uint8_t attributes = 0;
  std::uint8_t condition = 0;
  std::uint8_t active = 0;
  FileTime accessed = 0;
};

// The sweep of a Complete scan over the image, `chunk_sectors` at a time.
class CarveRun {
 public:
  explicit CarveRun(std::vector<std::uint8_t> bytes, const std::vector<ByteRange>& unreadable = {})
      : image_(bytes), source_(OpenMemorySource(std::move(bytes), unreadable)) {}

  std::vector<CarvedRecord> Sweep(std::uint32_t chunk_sectors = 64) {
    const std::uint32_t s = CarveImage::kSectorSize;
    const std::uint64_t total = image_.size() / s;
    store_.BeginScan(ScanLimits{total, s, false});
    Carver carver(*source_, store_, flags, s, total);
    for (std::uint64_t sector = 0; sector < total; sector += chunk_sectors) {
      const std::uint64_t count = std::min<std::uint64_t>(chunk_sectors, total - sector);
      carver.CarveChunk(std::span(image_).subspan(sector * s, count * s), sector);
    }
    return Records();
  }
  std::vector<CarvedRecord> Records() const {
    std::vector<CarvedRecord> found;
    for (std::uint32_t i = 0; i < store_.Count(); ++i) {
      const FoundFile& r = store_.Record(i);
      found.push_back({store_.Text(r.name), store_.PathText(r), r.size, r.start, r.attributes, r.condition,
                       r.active, r.accessed});
    }
    return found;
  }
  // The bytes a recovery of the record reads: contiguous from its start.
  std::vector<std::uint8_t> Recovered(const CarvedRecord& record) const {
    const std::size_t at = record.start * CarveImage::kSectorSize;
    const std::size_t end = std::min(image_.size(), at + static_cast<std::size_t>(record.size));
    return {image_.begin() + static_cast<std::ptrdiff_t>(at), image_.begin() + static_cast<std::ptrdiff_t>(end)};
  }
  ResultStore& Store() { return store_; }
  const SectorSource& Source() const { return *source_; }

  OperationFlags flags;

 private:
  std::vector<std::uint8_t> image_;
  std::unique_ptr<SectorSource> source_;
  ScriptedFrontEnd front_end_;
  ResultStore store_{front_end_, flags, nullptr};
};

}  // namespace qm::test
