#pragma once
// Partition discovery: the whole medium, its MBR (primary, extended and
// logical) or GPT partitions, and the unallocated stretches between them, as
// the list the drive wizard shows and the manual override offers. Every
// table is read from the medium and is untrusted: offsets, counts and sizes
// are bounds-checked and the walk of extended boot records is capped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/front_end.h"
#include "common/sector_range_text.h"
#include "disk/medium.h"
#include "disk/sector_source.h"

namespace qm {

#pragma pack(push, 1)
// One row of the list: 72 bytes, the layout the settings keep by index.
struct PartitionEntry {
  std::uint64_t start = 0;  // first sector, absolute on the medium
  std::uint64_t end = 0;    // last sector; for free space the next partition's start
  char label[50] = {};      // NUL-terminated
  std::uint8_t container = 0;   // 1: extended container or EBR link, never offered
  std::uint32_t slot = 0;       // 0..3 in the table sector it came from
  std::uint8_t free_space = 0;  // 1: "Unallocated - Free Space"

  // The label up to its NUL.
  std::string_view Label() const { return std::string_view(label, strnlen(label, sizeof label)); }
};
#pragma pack(pop)
static_assert(sizeof(PartitionEntry) == 72);

// The list never holds more entries than this; no partition is added once it
// holds more than kPartitionAddLimit.
inline constexpr std::size_t kMaxPartitionEntries = 100;
inline constexpr std::size_t kPartitionAddLimit = 96;
// Free space of this many sectors or less next to a partition is not listed.
inline constexpr std::uint64_t kFreeSpaceSlack = 2048;

// The list of a source opened for discovery (volume start 0, no override):
// Entire Disk, then, when `read_tables` is set, the GPT or MBR partitions
// and the free space between them, sorted by start. Partition devices
// (mounted volumes) and compressed images pass false: only Entire Disk.
std::vector<PartitionEntry> DiscoverPartitions(SectorSource& source, bool read_tables = true);

struct PartitionDiscovery {
  bool opened = false;
  std::string os_error;  // why the source could not be opened, as the system words it
  std::vector<PartitionEntry> entries;
  std::uint32_t bytes_per_sector = 512;
};

// Opens `path` read-only on its own (an image file or a block device), builds
// its list and closes it again. A compressed image is not expanded: it lists
// Entire Disk only. Messages about a source that cannot be opened go to the
// front end, as when a scan opens it.
PartitionDiscovery DiscoverPartitions(const std::string& path, FrontEnd& front_end,
                                      const MediumOpener& opener = OpenFileMedium);

// The list as the range boxes' Auto Settings offer it, entry for entry;
// containers are not offered.
std::vector<SectorRangeChoice> SectorRangeChoices(const std::vector<PartitionEntry>& partitions);

}  // namespace qm
