#pragma once
// A medium of any size that holds only a few pieces of data and reads as
// zeros everywhere else, so that a fuzz input can place a boot sector, a
// FAT or MFT records where a volume's own figures put them without the
// target filling megabytes per input. Later pieces cover earlier ones.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "disk/medium.h"

namespace qm::fuzz {

class SparseMedium : public Medium {
 public:
  explicit SparseMedium(std::uint64_t size) : size_(size) {}

  void Place(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (offset >= size_) return;
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), size_ - offset));
    pieces_.push_back({offset, {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept)}});
  }
  // Reads reaching [offset, offset + length) fail with EIO from `offset` on.
  void FailReads(std::uint64_t offset, std::uint64_t length) { bad_.push_back({offset, length}); }

  IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset >= size_) return {0, 0};
    std::uint64_t end = offset + std::min<std::uint64_t>(out.size(), size_ - offset);
    int error = 0;
    for (const auto& [bad, length] : bad_) {
      if (bad < end && bad + length > offset) {
        end = std::max(bad, offset);
        error = EIO;
      }
    }
    const std::size_t count = static_cast<std::size_t>(end - offset);
    std::memset(out.data(), 0, count);
    for (const Piece& piece : pieces_) {
      const std::uint64_t from = std::max(piece.offset, offset);
      const std::uint64_t to = std::min(piece.offset + piece.bytes.size(), end);
      if (from < to)
        std::memcpy(out.data() + (from - offset), piece.bytes.data() + (from - piece.offset), to - from);
    }
    return {count, error};
  }
  IoResult WriteAt(std::uint64_t, std::span<const std::uint8_t>) override { return {0, EROFS}; }
  std::optional<std::uint64_t> SizeBytes() const override { return size_; }
  bool IsBlockDevice() const override { return false; }
  std::optional<std::uint32_t> LogicalSectorSize() const override { return std::nullopt; }
  std::optional<std::uint64_t> PartitionLength() const override { return std::nullopt; }
  std::optional<std::uint64_t> GeometrySectors() const override { return std::nullopt; }

 private:
  struct Piece {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
  };
  std::uint64_t size_;
  std::vector<Piece> pieces_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bad_;
};

}  // namespace qm::fuzz
