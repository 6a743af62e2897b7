#pragma once
// Bounds-checked little-endian access to buffers read from a disk. Every
// structure on a medium is untrusted: a field that lies outside the buffer
// reads as zero and marks the reader as failed instead of touching memory
// that is not there.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace qm {

class LeReader {
 public:
  LeReader() = default;
  explicit LeReader(std::span<const std::uint8_t> data) : data_(data) {}
  LeReader(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data), size) {}

  std::size_t size() const { return data_.size(); }
  // False once any read fell outside the buffer.
  bool ok() const { return ok_; }
  bool Has(std::size_t offset, std::size_t width) const {
    return offset <= data_.size() && width <= data_.size() - offset;
  }

  std::uint8_t U8(std::size_t offset) { return Fixed<std::uint8_t>(offset); }
  std::uint16_t U16(std::size_t offset) { return Fixed<std::uint16_t>(offset); }
  std::uint32_t U32(std::size_t offset) { return Fixed<std::uint32_t>(offset); }
  std::uint64_t U64(std::size_t offset) { return Fixed<std::uint64_t>(offset); }
  // A little-endian unsigned value of 1 to 8 bytes (run lists use odd widths).
  std::uint64_t UN(std::size_t offset, std::size_t width) { return Read(offset, width); }
  std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t width) {
    if (!Has(offset, width)) {
      ok_ = false;
      return {};
    }
    return data_.subspan(offset, width);
  }

 private:
  // A field of a fixed width, read in one load: the host is little-endian,
  // like the disk.
  template <typename T>
  T Fixed(std::size_t offset) {
    static_assert(std::endian::native == std::endian::little);
    if (!Has(offset, sizeof(T))) {
      ok_ = false;
      return 0;
    }
    T value;
    std::memcpy(&value, data_.data() + offset, sizeof(T));
    return value;
  }
  std::uint64_t Read(std::size_t offset, std::size_t width) {
    if (width == 0 || width > 8 || !Has(offset, width)) {
      ok_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | data_[offset + i];
    return value;
  }

  std::span<const std::uint8_t> data_;
  bool ok_ = true;
};

// Stores a little-endian value into a buffer the caller has sized.
inline void PutLe(std::uint8_t* out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace qm
