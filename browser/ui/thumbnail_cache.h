#pragma once
// Decoded, already scaled thumbnails of the result list's pictures, by store
// index. Bounded by a count and by a byte budget; the least recently used
// thumbnail goes first when either is reached. A file whose bytes did not
// decode is remembered too (a null image), so it is not read again.
//
// GUI thread only: the decoding workers hand their images over by signal.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

namespace qm {

class ThumbnailCache {
 public:
  static constexpr std::size_t kDefaultMaxEntries = 200;
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{64} << 20;

  explicit ThumbnailCache(std::size_t max_entries = kDefaultMaxEntries,
                          std::size_t max_bytes = kDefaultMaxBytes);

  // The entry for the file, made the most recently used; null when none.
  // A stored null image means the bytes are no picture.
  const QImage* Find(std::uint32_t store_index);
  bool Contains(std::uint32_t store_index) const { return entries_.count(store_index) != 0; }
  // Adds or replaces the entry, then drops the least recently used ones
  // until both bounds hold (the new entry stays, whatever its size).
  void Insert(std::uint32_t store_index, QImage image);
  void Clear();

  std::size_t Count() const { return entries_.size(); }
  std::size_t Bytes() const { return bytes_; }
  std::size_t MaxEntries() const { return max_entries_; }
  void SetLimits(std::size_t max_entries, std::size_t max_bytes);

 private:
  struct Entry {
    QImage image;
    std::list<std::uint32_t>::iterator use;  // position in uses_
  };
  void Trim();
  static std::size_t CostOf(const QImage& image) { return static_cast<std::size_t>(image.sizeInBytes()); }

  std::size_t max_entries_;
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::list<std::uint32_t> uses_;  // most recently used first
  std::unordered_map<std::uint32_t, Entry> entries_;
};

}  // namespace qm
