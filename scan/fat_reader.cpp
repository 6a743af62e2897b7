#include "scan/fat_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <numeric>

#include "common/file_time.h"
#include "common/le_reader.h"
#include "common/log_sink.h"
#include "common/text.h"
#include "scan/scan_log.h"

namespace qm {
namespace {

constexpr std::chrono::milliseconds kHoldPoll{100};
// The walk, the grading and the size checks look entries up all over the
// table: 32 KiB of it are read at a time.
constexpr std::uint32_t kFatWindowSectors = 64;

int LocalYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// The path as the folder restriction and the recycle-bin test see it: no
// drive prefix and no leading separator.
std::string_view RelativePath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) path.remove_prefix(1);
  return path;
}

bool EqualText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

// Compares the first path component alone: "recycled\a" counts as a recycle bin, "docs\recycled"
// does not.
bool IsRecycleBinPath(std::string_view relative) {
  const std::string_view first = relative.substr(0, relative.find_first_of("\\/"));
  return EqualText(first, "recycled") || EqualText(first, "recycler") ||
         EqualText(first, "$recycle.bin");
}

// The second byte must be blank, or ".." would match as well.
bool IsDotEntry(std::span<const std::uint8_t> entry) {
  return entry[0] == '.' && (entry[1] == ' ' || entry[1] == 0) && (entry[11] & kAttrDirectory);
}

bool IsDotDotEntry(std::span<const std::uint8_t> entry) {
  return entry[0] == '.' && entry[1] == '.' && (entry[11] & kAttrDirectory);
}

}  // namespace

FatReader::FatReader(const SectorSource& source, FatLayout layout, ResultStore& store,
                     OperationFlags& flags, LogSink* log, FatReaderOptions options)
    : source_(source),
      layout_(layout),
      store_(store),
      flags_(flags),
      log_(log),
      options_(std::move(options)),
      table_(source, layout, log, kFatWindowSectors) {
  checks_.current_year = options_.current_year != 0 ? options_.current_year : LocalYear();
  checks_.max_file_size = std::uint64_t{layout_.bytes_per_sector} * layout_.total_sectors;
}

// The word at offset 20 is the upper half of the cluster number on FAT32 and is ignored on the
// other kinds. An upper word of 1 and a lower word of 2 give cluster 65538.
std::uint64_t FatReader::EntryCluster(std::span<const std::uint8_t> entry) const {
  LeReader e(entry);
  const std::uint64_t high = layout_.kind == FileSystemKind::Fat32 ? e.U16(20) : 0;
  return (high << 16) | e.U16(26);
}

// Sets the path, scope and recycle-bin state that apply to entries parsed from here on. A folder
// out of scope is still read, because the restricted one may lie below it: with the restriction
// "a\b", the folder "\a" is itself out of scope but leads there. RecordFile does the filtering.
void FatReader::EnterDirectory(const QueuedDirectory& directory) {
  current_path_ = directory.path;
  if (current_path_.starts_with(kCutPathMark)) {
    // The first folders are gone from the path: the folder it was found in
    // tells where it is.
    path_in_scope_ = directory.in_scope;
    in_recycle_bin_ = directory.in_recycle_bin;
    return;
  }
  const std::string_view relative = RelativePath(current_path_);
  const std::string& restriction = options_.folder_restriction;
  path_in_scope_ = restriction.empty() ||
                   (relative.size() >= restriction.size() &&
                    EqualText(relative.substr(0, restriction.size()), restriction));
  in_recycle_bin_ = IsRecycleBinPath(relative);
}

bool FatReader::FatParseDirectory(std::uint64_t cluster) {
  std::uint64_t first_sector = 0;
  std::uint64_t sectors = 0;
  if (cluster == 0) {
    first_sector = layout_.root_start;
    sectors = layout_.RootAreaSectors();
  } else {
    const std::int64_t start = layout_.ClusterSector(cluster);
    // A negative start would turn into a huge sector number in the unsigned conversion below.
    if (cluster > layout_.total_clusters + 1 || start < 0) return false;
    first_sector = static_cast<std::uint64_t>(start);
    sectors = layout_.sectors_per_cluster;
  }
  buffer_.resize(sectors * layout_.bytes_per_sector);
  // A root area without sectors, as on a FAT32 volume whose root cluster is 0, fails here before
  // any read.
  if (sectors == 0 ||
      source_.ReadSectors(first_sector, static_cast<std::uint32_t>(sectors), buffer_,
                          layout_.bytes_per_sector) == 0) {
    return false;
  }
  // Both modes share checks_, so each sets the flag before it tests a block.
  checks_.deep = false;
  if (!IsDirectoryBlock(buffer_, checks_)) return false;
  RememberDotEntry(buffer_, first_sector);
  ParseEntries(buffer_, first_sector, false);
  return true;
}

// Tests sectors one at a time, since a buffer may mix directory data with anything else; a partial
// sector at the end is left out. State is kept between calls, so a folder that crosses from one
// buffer into the next stays whole when the buffers come in disk order.
bool FatReader::FatParseDeep(std::span<const std::uint8_t> buffer, std::uint64_t first_sector) {
  checks_.deep = true;
  bool accepted = false;
  const std::size_t sector_bytes = layout_.bytes_per_sector;
  for (std::size_t at = 0; sector_bytes > 0 && at + sector_bytes <= buffer.size();
       at += sector_bytes) {
    const std::span<const std::uint8_t> sector = buffer.subspan(at, sector_bytes);
    // An empty sector proves nothing; one that is not directory data breaks
    // any long name being assembled.
    if (sector[0] == 0 || !IsDirectoryBlock(sector, checks_)) {
      if (sector[0] != 0) long_name_.Clear();
      continue;
    }
    const std::uint64_t sector_number = first_sector + at / sector_bytes;
    // Only a folder's first cluster begins with "."; a directory sector that
    // does not follow the one parsed before belongs to a folder not known
    // (its entries are not filed under the last folder seen elsewhere).
    if (sector_number != next_deep_sector_) current_cluster_ = kUnknownFolder;
    // If sectors 100, 101 and 103 are accepted, 101 keeps the folder of 100, while 103 starts
    // again with an unknown one. The reset comes before ParseEntries, which may then find the real
    // folder in a "." entry or a volume label.
    next_deep_sector_ = sector_number + 1;
    RememberDotEntry(sector, sector_number);
    ParseEntries(sector, sector_number, true);
    accepted = true;
    if (flags_.cancel.load()) break;
  }
  return accepted;
}

// Keeps the first "." entry seen, as the reference point for LearnClusterSize. When that same
// entry reaches LearnClusterSize later, the distance in sectors is 0 and it is ignored.
void FatReader::RememberDotEntry(std::span<const std::uint8_t> block, std::uint64_t first_sector) {
  if (findings_.dot_cluster >= 0) return;
  for (std::size_t at = 0; at + kDirEntrySize <= block.size(); at += kDirEntrySize) {
    const std::span<const std::uint8_t> entry = block.subspan(at, kDirEntrySize);
    if (entry[0] == '.' && entry[1] == ' ' && entry[11] == kAttrDirectory) {
      findings_.dot_cluster = static_cast<std::int64_t>(EntryCluster(entry));
      findings_.dot_sector = static_cast<std::int64_t>(first_sector + at / layout_.bytes_per_sector);
      return;
    }
  }
}

void FatReader::ParseEntries(std::span<const std::uint8_t> block, std::uint64_t first_sector,
                             bool deep) {
  for (std::size_t at = 0; at + kDirEntrySize <= block.size(); at += kDirEntrySize) {
    const std::span<const std::uint8_t> entry = block.subspan(at, kDirEntrySize);
    // A zero first byte ends the directory, so the rest of the block is unused.
    if (entry[0] == 0) return;
    ++entries_parsed_;
    const std::uint8_t attributes = entry[11];
    if (attributes == kAttrVolumeLabel) {
      // Only the root holds the volume's label.
      if (deep) current_cluster_ = kRootFolder;
      layout_.root_start = first_sector;
      if (layout_.kind != FileSystemKind::Fat12 && layout_.kind != FileSystemKind::Fat16)
        findings_.root_sector = first_sector;
    }
    if (findings_.first_directory_sector == 0) findings_.first_directory_sector = first_sector;
    if (attributes == kAttrLongName) {
      long_name_.AddPiece(entry);
      continue;
    }
    // "." followed by ".." marks the start of a folder, which ties a cluster number to a sector.
    // Two such pairs are enough to work out the cluster size.
    if (deep && IsDotEntry(entry) && at + 2 * kDirEntrySize <= block.size() &&
        IsDotDotEntry(block.subspan(at + kDirEntrySize, kDirEntrySize))) {
      LearnClusterSize(EntryCluster(entry), first_sector);
    }
    ParseShortEntry(entry, deep);
    if (flags_.cancel.load()) return;
  }
}

// In Fast mode, an existing file outside the recycle bin is passed over, while folders are
// followed whether deleted or not. In deep mode everything but a volume label is handled.
void FatReader::ParseShortEntry(std::span<const std::uint8_t> entry, bool deep) {
  const bool deleted = entry[0] == kDeletedMark;
  const bool directory = entry[11] & kAttrDirectory;
  // A volume label is no file: the deep scans meet one in every root.
  const bool label = entry[11] == kAttrVolumeLabel;
  if (!label && (deep || deleted || directory || in_recycle_bin_)) {
    const std::string name = long_name_.Empty() ? ShortName(entry) : long_name_.Utf8();
    if (!directory) {
      RecordFile(entry, name, deep);
    } else if (IsDotEntry(entry)) {
      // Entries that follow in this folder take this cluster as their parent.
      current_cluster_ = static_cast<std::uint32_t>(EntryCluster(entry));
    } else if (!IsDotDotEntry(entry)) {
      QueueSubdirectory(entry, name, deep);
    }
  }
  // Cleared for skipped entries too; otherwise their long name would pass to the next file.
  long_name_.Clear();
}

void FatReader::QueueSubdirectory(std::span<const std::uint8_t> entry, const std::string& name,
                                  bool deep) {
  LeReader e(entry);
  QueuedDirectory directory;
  directory.key = static_cast<std::uint32_t>(EntryCluster(entry));
  // Deep mode does not know where the folder it parses lies: the paths are
  // put together from the names once the whole disk has been searched.
  directory.path = deep ? name : SubfolderPath(current_path_, name);
  directory.created = DosDateTimeToFileTime(e.U16(16), e.U16(14));
  directory.parent = current_cluster_;
  // Both flags travel with the folder because EnterDirectory falls back on them when the path has
  // been cut and can no longer be examined.
  directory.in_recycle_bin = in_recycle_bin_;
  directory.in_scope = path_in_scope_;
  queue_.QueueDirectory(std::move(directory));
}

void FatReader::RecordFile(std::span<const std::uint8_t> entry, const std::string& name, bool deep) {
  if (flags_.cancel.load()) return;
  const bool deleted = entry[0] == kDeletedMark;
  LeReader e(entry);
  FoundFileInput input;
  input.name = name;
  input.size = e.U32(28);
  input.attributes = entry[11];
  input.modified = DosDateTimeToFileTime(e.U16(24), e.U16(22));
  input.created = DosDateTimeToFileTime(e.U16(16), e.U16(14));
  input.accessed = DosDateTimeToFileTime(e.U16(18), 0);
  input.start = EntryCluster(entry);
  input.first_extent = static_cast<std::int64_t>(input.start);
  if (deep) {
    // Deep mode finds entries in any data: keep those with a believable date.
    if (input.modified <= kUnixEpochAsFileTime) return;
    input.condition = deleted ? kConditionPoor : kConditionModerate;
    input.active = deleted ? 0 : 1;
    input.parent_ref = current_cluster_;
  } else {
    if (!path_in_scope_) return;
    input.path = current_path_;
    input.condition = in_recycle_bin_ ? kConditionPoor : kConditionUnknown;
    input.active = deleted || in_recycle_bin_ ? 0 : 1;
  }
  // A size the clusters cannot hold (a damaged entry) would have recovery
  // write what is not there: the file is kept at what they hold, and Poor.
  const std::uint64_t held = BytesHeld(input.start, deleted, deep, static_cast<std::uint64_t>(input.size));
  const bool cut = held < static_cast<std::uint64_t>(input.size);
  if (cut) {
    // The name as the list shows it: a lost first letter is '?'.
    std::string shown = name;
    if (IsDeletionMarkAt(shown, 0)) shown[0] = '?';
    LogSizeCut(log_, deep ? std::string_view{} : std::string_view(current_path_), shown,
               static_cast<std::uint64_t>(input.size), held);
    input.size = static_cast<std::int64_t>(held);
    input.size_cut = true;
    input.condition = kConditionPoor;
  }
  const std::uint32_t slot = store_.Count();
  store_.AddFoundFile(input);
  if (cut && store_.Count() > slot) cut_records_.push_back(slot);
}

std::uint64_t FatReader::BytesHeld(std::uint64_t first_cluster, bool deleted, bool deep, std::uint64_t size) {
  const std::uint64_t volume_bytes = checks_.max_file_size;
  const std::uint64_t cluster_bytes = std::uint64_t{layout_.sectors_per_cluster} * layout_.bytes_per_sector;
  const std::uint64_t clusters = layout_.total_clusters;
  if (deep || cluster_bytes == 0 || first_cluster < 2 || first_cluster >= clusters) return std::min(size, volume_bytes);
  const std::uint64_t wanted = std::min((size + cluster_bytes - 1) / cluster_bytes, clusters);
  std::uint64_t held = 0;
  if (!deleted) {
    held = table_.ChainLength(first_cluster, wanted);
  } else if (table_.IsFree(first_cluster)) {
    held = table_.FreeClustersFrom(first_cluster, wanted);
  } else {
    // Another file has its first cluster now: only the volume's end bounds it.
    held = clusters - first_cluster;
  }
  return std::min(size, held * cluster_bytes);
}

// Works out the cluster size from two folder starts. With the first at cluster 5, sector 1000, and
// another at cluster 9, sector 1032, 32 sectors over 4 clusters make 8 per cluster, and the data
// base is 1000 - 5 * 8 = 960. The first usable pair settles the values; an unusable one leaves the
// reference point in place for the next.
void FatReader::LearnClusterSize(std::uint64_t cluster, std::uint64_t sector) {
  if (findings_.dot_cluster < 0) {
    findings_.dot_cluster = static_cast<std::int64_t>(cluster);
    findings_.dot_sector = static_cast<std::int64_t>(sector);
    return;
  }
  if (findings_.sectors_per_cluster >= 0) return;
  const std::int64_t sectors = static_cast<std::int64_t>(sector) - findings_.dot_sector;
  const std::int64_t clusters = static_cast<std::int64_t>(cluster) - findings_.dot_cluster;
  // The second folder must lie after the first in both sectors and clusters, which also keeps the
  // divisor above zero.
  if (sectors <= 0 || clusters < 1 || clusters > 0xEFFF) return;
  const std::int64_t sectors_per_cluster = sectors / clusters;
  // Fewer sectors than clusters give 0, which cannot be a cluster size and would be a divisor in
  // the log line below.
  if (sectors_per_cluster == 0) return;
  findings_.sectors_per_cluster = sectors_per_cluster;
  findings_.data_base = findings_.dot_sector - findings_.dot_cluster * sectors_per_cluster;
  if (log_ != nullptr) {
    char line[64];
    std::snprintf(line, sizeof line, "Total clusters %lld\r\n",
                  static_cast<long long>(layout_.total_sectors) / sectors_per_cluster);
    log_->AppendLogLine(line);
    std::snprintf(line, sizeof line, "Sectors per cluster %lld\r\n",
                  static_cast<long long>(sectors_per_cluster));
    log_->AppendLogLine(line);
  }
}

// Takes folders from the queue until one has a usable, unread cluster, makes it the current folder
// and returns that cluster; kNoCluster means the queue is empty and ends the walk.
std::int64_t FatReader::NextDirectory() {
  while (const std::optional<QueuedDirectory> next = queue_.NextQueuedDirectory()) {
    // Clusters 0 and 1 are not data clusters, and no folder is read twice:
    // a corrupt tree could otherwise queue a folder under itself.
    if (next->key < 2 || next->key > layout_.total_clusters + 1 || !visited_.insert(next->key).second)
      continue;
    EnterDirectory(*next);
    current_cluster_ = next->key;
    // A leftover piece must not join a name in another folder. Within one folder the pieces are
    // kept, so a long name may run from one cluster into the next.
    long_name_.Clear();
    return next->key;
  }
  return kNoCluster;
}

void FatReader::FatWalk() {
  queue_.Clear();
  cut_records_.clear();
  visited_.clear();
  long_name_.Clear();
  EnterDirectory(QueuedDirectory{.path = "\\"});
  std::int64_t cluster = layout_.root_cluster;
  current_cluster_ = layout_.root_cluster;
  visited_.insert(static_cast<std::uint64_t>(cluster));
  while (cluster != kNoCluster) {
    if (!flags_.WaitWhileHeld(kHoldPoll)) return;
    const auto current = static_cast<std::uint64_t>(cluster);
    if (FatParseDirectory(current) && current != 0) {
      // The directory goes on in its next cluster, unless its chain ends or
      // leads back into clusters already read.
      cluster = table_.FatNextCluster(current);
      if (cluster <= 0 || !visited_.insert(static_cast<std::uint64_t>(cluster)).second)
        cluster = NextDirectory();
    } else {
      cluster = NextDirectory();
    }
    if (flags_.cancel.load()) return;
  }
}

void FatReader::FatGrade() {
  // The records graded here are on show already.
  const RecordRewrite rewrite(store_);
  // Grading in cluster order reads each FAT sector once.
  std::vector<std::uint32_t> order(store_.Count());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return store_.Record(a).start < store_.Record(b).start;
  });
  for (const std::uint32_t index : order) {
    if (flags_.cancel.load()) return;
    FoundFile& record = store_.MutableRecord(index);
    record.condition = table_.FatNextCluster(record.start) == kNoCluster &&
                               !std::binary_search(cut_records_.begin(), cut_records_.end(), index)
                           ? kConditionModerate
                           : kConditionPoor;
  }
}

}  // namespace qm
