#pragma once
// A stretch of sectors from `First` to `Last`, both included. It can only be
// made with first <= last, so code that holds one never meets an empty or
// reversed range. An open end ("to the end of the medium") is the largest
// sector number.
#include <cstdint>
#include <limits>
#include <optional>

namespace qm {

class SectorRange {
 public:
  static constexpr std::uint64_t kOpenEnd = std::numeric_limits<std::uint64_t>::max();

  // Nothing when `last` lies before `first`.
  static constexpr std::optional<SectorRange> Make(std::uint64_t first, std::uint64_t last) {
    if (last < first) return std::nullopt;
    return SectorRange(first, last);
  }
  // From `first` to the end of whatever medium it is applied to.
  static constexpr SectorRange From(std::uint64_t first) { return SectorRange(first, kOpenEnd); }

  constexpr std::uint64_t First() const { return first_; }
  constexpr std::uint64_t Last() const { return last_; }
  constexpr bool OpenEnded() const { return last_ == kOpenEnd; }

  constexpr bool operator==(const SectorRange&) const = default;

 private:
  constexpr SectorRange(std::uint64_t first, std::uint64_t last) : first_(first), last_(last) {}

  std::uint64_t first_;
  std::uint64_t last_;
};

}  // namespace qm
