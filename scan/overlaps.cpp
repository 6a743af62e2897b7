#include "scan/overlaps.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <string_view>
#include <vector>

#include "common/checked_math.h"
#include "common/large_block.h"
#include "common/text.h"

namespace qm {
namespace {

constexpr std::chrono::milliseconds kHoldPoll{500};

// The parts of an extent the comparison needs, aligned, with its end and
// its place in the table.
struct Span {
  std::uint64_t start;
  std::uint64_t end;
  std::uint32_t owner;
  std::uint32_t entry;
};

// Reorders the records so that position k receives the record that was at
// order[k]. Follows the permutation's cycles with a single spare record
// rather than copying the whole array. Consumes `order`.
void ApplyOrder(ResultStore& store, std::vector<std::uint32_t>& order) {
  const auto count = static_cast<std::uint32_t>(order.size());
  for (std::uint32_t first = 0; first < count; ++first) {
    if (order[first] == first) continue;
    const FoundFile spare = store.Record(first);
    std::uint32_t at = first;
    while (true) {
      const std::uint32_t from = order[at];
      order[at] = at;
      if (from == first) {
        store.MutableRecord(at) = spare;
        break;
      }
      store.MutableRecord(at) = store.Record(from);
      at = from;
    }
  }
}

// Sorts the records by a key taken from each (copied out, since the packed
// fields must not be bound to references). Stable, so equal keys keep their order.
template <typename KeyOf>
void SortRecordsBy(ResultStore& store, std::uint32_t count, KeyOf key_of) {
  std::vector<std::uint32_t> keys(count);
  for (std::uint32_t i = 0; i < count; ++i) keys[i] = key_of(store.Record(i));
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  ApplyOrder(store, order);
}

// Records that `record` shares disk space with `other`. Reads only the
// other's name and size, which marking never changes.
void Mark(FoundFile& record, const FoundFile& other) {
  if (record.condition == kConditionExcellent) return;
  record.overlap_count = record.overlap_count + 1;
  const std::int64_t largest = record.overlap_size;
  const std::int64_t other_size = other.size;
  if (record.overlap_name == kNoText || largest < other_size) {
    record.overlap_name = other.name;
    record.overlap_size = other_size;
  }
}

// `sector` moved by `by` sectors, kept within 0 and the top.
std::uint64_t Shifted(std::uint64_t sector, std::int64_t by) {
  if (by >= 0) return SaturatingAdd(sector, static_cast<std::uint64_t>(by));
  const std::uint64_t back = static_cast<std::uint64_t>(-(by + 1)) + 1;
  return sector > back ? sector - back : 0;
}

}  // namespace

bool CheckOverlaps(ResultStore& store, std::int64_t sectors_per_cluster, bool deep,
                   ProgressState* progress, const OperationFlags& flags, std::int64_t cluster0_sector) {
  // Marking and the two sorts change records that are on show already.
  const RecordRewrite rewrite(store);
  ExtentTable& extents = store.Extents();
  const std::size_t extent_count = extents.Count();
  if (sectors_per_cluster > 0) {
    const auto factor = static_cast<std::uint64_t>(sectors_per_cluster);
    // Figures read from a damaged disk may not fit once scaled: they end at the top.
    const auto scaled = [factor](std::uint64_t clusters) { return SaturatingMul(clusters, factor); };
    for (std::size_t i = 0; i < extent_count; ++i) {
      Extent& extent = extents[i];
      const std::uint8_t units = extent.in_clusters;
      if (units == kExtentInSectors) continue;
      extent.start = scaled(extent.start);
      // A FAT cluster lies that far from where cluster 0 would begin.
      if (units == kExtentStartInClusters) extent.start = Shifted(extent.start, cluster0_sector);
      // A run's length counts clusters as its start does; compared in
      // clusters against sectors, most of the run would never be looked at.
      if (units == kExtentInClusters) extent.length = scaled(extent.length);
      extent.in_clusters = kExtentInSectors;
    }
  }
  LargeArray<Span> spans(extent_count);
  if (spans.size() < extent_count) return false;

  const std::uint32_t count = store.Count();
  bool in_creation_order = true;
  for (std::uint32_t i = 0; i < count; ++i) {
    FoundFile& record = store.MutableRecord(i);
    record.original_index = i;
    // Each check starts afresh, so running it again gives the same marks.
    record.overlap_count = 0;
    record.overlap_size = 0;
    record.overlap_name = kNoText;
    in_creation_order = in_creation_order && (i == 0 || store.Record(i - 1).index <= record.index);
  }
  // Creation order: an extent's owner is then its record's position. A scan
  // that has just finished adding leaves them in that order already.
  if (!in_creation_order)
    SortRecordsBy(store, count, [](const FoundFile& r) -> std::uint32_t { return r.index; });

  for (std::size_t i = 0; i < extent_count; ++i) {
    const Extent extent = extents[i];
    spans[i] = {extent.start, SaturatingAdd(extent.start, extent.length), extent.owner,
                static_cast<std::uint32_t>(i)};
  }
  // By start, and in table order where starts are equal (as a stable sort
  // would leave them, without its spare buffer).
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.start != b.start ? a.start < b.start : a.entry < b.entry;
  });

  const auto owned = [count](std::uint32_t owner) { return owner != kNoOwner && owner < count; };
  const std::size_t n = extent_count;
  for (std::size_t i = 0; i < n; ++i) {
    if (progress != nullptr) {
      const auto step = static_cast<std::uint64_t>(i);
      progress->percent = deep ? static_cast<double>(95 + step * 5 / n)
                               : static_cast<double>(step * 100 / n);
    }
    if (!flags.WaitWhileHeld(kHoldPoll)) break;
    const Span a = spans[i];
    if (!owned(a.owner)) continue;
    for (std::size_t j = i + 1; j < n && spans[j].start < a.end; ++j) {
      const Span b = spans[j];
      // A file never overwrites itself; its runs are not compared with each other.
      if (!owned(b.owner) || b.owner == a.owner) continue;
      FoundFile& first = store.MutableRecord(a.owner);
      FoundFile& second = store.MutableRecord(b.owner);
      if (b.start == a.start &&
          CompareText(store.Text(first.extension), store.Text(second.extension)) == 0)
        continue;  // the same file found twice, e.g. in a directory and by carving
      Mark(first, second);
      Mark(second, first);
    }
  }

  if (!in_creation_order)
    SortRecordsBy(store, count, [](const FoundFile& r) -> std::uint32_t { return r.original_index; });
  return true;
}

}  // namespace qm
