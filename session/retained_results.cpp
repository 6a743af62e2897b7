#include "session/retained_results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "common/le_reader.h"
#include "common/text.h"
#include "session/event_log.h"
#include "session/state_dir.h"

namespace qm {
namespace {

constexpr std::size_t kRecordBytesKept = 99;
// Where each text of a slot lives and how long its field is.
constexpr std::size_t kOverlapAt = 97, kOverlapBytes = 262;
constexpr std::size_t kPathAt = 359, kPathBytes = 262;
constexpr std::size_t kTypeAt = 621, kTypeBytes = 40;
constexpr std::size_t kExtensionAt = 661, kExtensionBytes = 21;
constexpr std::size_t kNameAt = 682, kNameBytes = 262;
constexpr std::size_t kPathFieldAt = 40, kPathFieldBytes = 260;
// Slots read per request.
constexpr std::size_t kSlotsPerRead = 1024;

constexpr const char* kLoadQuestion =
    "The scan results have been retained. Would you like to reload the retained scan results?";
constexpr const char* kOutOfMemory = "Insufficient free memory to load previous scan results";
constexpr const char* kDamaged = "The retained scan results are damaged and could not be loaded.";
constexpr const char* kOtherFormat =
    "The retained scan results were saved by a newer version of the program and could not be loaded.";

// Where the format number sits, and the full sector numbers of format 2.
constexpr std::size_t kFormatAt = 21;
constexpr std::size_t kVolumeStartAt = kRetainedFirstHeaderBytes;
constexpr std::size_t kOverrideStartAt = kVolumeStartAt + 8;
constexpr std::size_t kRangeStartAt = kOverrideStartAt + 8;
constexpr std::size_t kRangeLastAt = kRangeStartAt + 8;

// The header's length in the file's format; nothing for a format this
// program does not know.
std::optional<std::size_t> HeaderBytesOfFormat(std::uint32_t format) {
  if (format == kRetainedFirstFormat) return kRetainedFirstHeaderBytes;
  if (format == kRetainedFormat) return kRetainedHeaderBytes;
  return std::nullopt;
}

// Copies the text into a zero-filled field, keeping its NUL; a text too long
// for the field is cut before a UTF-8 character that would not fit.
void PutText(std::span<std::uint8_t> slot, std::size_t at, std::size_t field, std::string_view text) {
  const std::size_t length = FirstBytes(text, field - 1).size();
  std::memcpy(slot.data() + at, text.data(), length);
  slot[at + length] = 0;
}

// The text of a field up to its NUL; a field without one holds no usable text.
std::string_view GetText(std::span<const std::uint8_t> slot, std::size_t at, std::size_t field) {
  const auto* begin = reinterpret_cast<const char*>(slot.data() + at);
  const std::size_t length = strnlen(begin, field);
  return length == field ? std::string_view() : std::string_view(begin, length);
}

// Memory the system could still give without swapping, from /proc/meminfo.
std::uint64_t AvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  while (meminfo >> key >> value) {
    std::getline(meminfo, unit);
    if (key == "MemAvailable:") return value * 1024;
  }
  return UINT64_MAX;  // unknown: let the allocation decide
}

void Unlink(const std::filesystem::path& dir, std::string_view name) {
  ::unlink((dir / std::string(name)).c_str());
}

}  // namespace

std::array<std::uint8_t, kRetainedHeaderBytes> EncodeRetainedHeader(const RetainedHeader& h) {
  std::array<std::uint8_t, kRetainedHeaderBytes> out{};
  out[0] = static_cast<std::uint8_t>(h.source_identity);
  PutLe(&out[1], h.mft_start_cluster & 0xFFFF'FFFF, 4);
  PutLe(&out[5], h.mft_start_cluster >> 32, 4);
  PutLe(&out[9], h.sectors_per_cluster, 4);
  PutLe(&out[13], h.mft_record_size, 4);
  PutLe(&out[17], h.fat_data_base, 4);
  PutLe(&out[kFormatAt], kRetainedFormat, 4);
  PutLe(&out[25], h.total_clusters, 4);
  PutLe(&out[29], h.reserved_sectors, 4);
  PutLe(&out[33], h.volume_start & 0xFFFF'FFFF, 4);
  out[37] = static_cast<std::uint8_t>(h.file_system);
  out[38] = h.deep_scan ? 1 : 0;
  out[39] = h.fat_usable ? 1 : 0;
  PutText(out, kPathFieldAt, kPathFieldBytes, h.source_path);
  PutLe(&out[301], h.override_choice, 4);
  PutLe(&out[305], h.image_range_choice, 4);
  out[309] = h.override_active ? 1 : 0;
  out[310] = h.override_file_system;
  PutLe(&out[311], h.override_sectors_per_cluster, 4);
  PutLe(&out[315], h.override_start & 0xFFFF'FFFF, 4);
  PutLe(&out[319], h.image_range_start & 0xFFFF'FFFF, 4);
  PutLe(&out[323], h.image_range_last & 0xFFFF'FFFF, 4);
  PutLe(&out[327], h.image_range_last & 0xFFFF'FFFF, 4);
  PutLe(&out[kVolumeStartAt], h.volume_start, 8);
  PutLe(&out[kOverrideStartAt], h.override_start, 8);
  PutLe(&out[kRangeStartAt], h.image_range_start, 8);
  PutLe(&out[kRangeLastAt], h.image_range_last, 8);
  return out;
}

std::optional<RetainedHeader> DecodeRetainedHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kRetainedFirstHeaderBytes) return std::nullopt;
  LeReader r(bytes);
  const std::optional<std::size_t> header_bytes = HeaderBytesOfFormat(r.U32(kFormatAt));
  if (!header_bytes || bytes.size() < *header_bytes) return std::nullopt;
  const bool wide = *header_bytes == kRetainedHeaderBytes;
  RetainedHeader h;
  h.source_identity = static_cast<char>(r.U8(0));
  h.mft_start_cluster = r.U32(1) | std::uint64_t{r.U32(5)} << 32;
  h.sectors_per_cluster = r.U32(9);
  h.mft_record_size = r.U32(13);
  h.fat_data_base = r.U32(17);
  h.total_clusters = r.U32(25);
  h.reserved_sectors = r.U32(29);
  h.volume_start = wide ? r.U64(kVolumeStartAt) : r.U32(33);
  const std::uint8_t kind = r.U8(37);
  h.file_system = static_cast<FileSystemKind>(kind);
  h.deep_scan = r.U8(38) != 0;
  h.fat_usable = r.U8(39) != 0;
  h.source_path = std::string(GetText(bytes, kPathFieldAt, kPathFieldBytes));
  h.override_choice = r.U32(301);
  h.image_range_choice = r.U32(305);
  h.override_active = r.U8(309) != 0;
  h.override_file_system = r.U8(310);
  h.override_sectors_per_cluster = r.U32(311);
  h.override_start = wide ? r.U64(kOverrideStartAt) : r.U32(315);
  h.image_range_start = wide ? r.U64(kRangeStartAt) : r.U32(319);
  h.image_range_last = wide ? r.U64(kRangeLastAt) : r.U32(323);
  const bool known_source = h.source_identity == kImageIdentity || h.source_identity == kDeviceIdentity;
  if (kind < 1 || kind > 4 || !known_source || h.source_path.empty()) return std::nullopt;
  return h;
}

void EncodeRetainedSlot(const ResultStore& store, const FoundFile& record,
                        std::span<std::uint8_t, kRetainedSlotBytes> slot) {
  std::fill(slot.begin(), slot.end(), std::uint8_t{0});
  std::memcpy(slot.data(), &record, kRecordBytesKept);
  const auto text = [&](TextRef ref) { return std::string_view(store.Text(ref)); };
  if (record.path != kNoText) PutText(slot, kPathAt, kPathBytes, text(record.path));
  if (record.name != kNoText) PutText(slot, kNameAt, kNameBytes, text(record.name));
  if (record.type_description != kNoText) PutText(slot, kTypeAt, kTypeBytes, text(record.type_description));
  if (record.extension != kNoText) PutText(slot, kExtensionAt, kExtensionBytes, text(record.extension));
  // Last: a present overlap name covers the record's bytes 97 and 98.
  if (record.overlap_name != kNoText) PutText(slot, kOverlapAt, kOverlapBytes, text(record.overlap_name));
}

bool WriteRetainedResults(const std::filesystem::path& dir, const RetainedHeader& header,
                          const ResultStore& store, FrontEnd& front_end) {
  const UniqueFd fd = OpenPrivateFileForWriting(dir, kRetainedResultsName);
  bool written = fd.Valid() && header.source_path.size() <= kRetainedPathBytes;
  if (written) {
    const auto head = EncodeRetainedHeader(header);
    written = WriteAll(fd.Get(), std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
  }
  std::vector<std::uint8_t> chunk(kSlotsPerRead * kRetainedSlotBytes);
  const std::uint32_t count = store.Count();
  for (std::uint32_t first = 0; written && first < count; first += kSlotsPerRead) {
    const std::uint32_t slots = std::min<std::uint32_t>(kSlotsPerRead, count - first);
    for (std::uint32_t i = 0; i < slots; ++i) {
      EncodeRetainedSlot(store, store.Record(first + i),
                         std::span<std::uint8_t, kRetainedSlotBytes>(chunk.data() + i * kRetainedSlotBytes,
                                                                     kRetainedSlotBytes));
    }
    written = WriteAll(fd.Get(), std::string_view(reinterpret_cast<const char*>(chunk.data()),
                                                  slots * kRetainedSlotBytes));
  }
  if (!written) {
    front_end.ShowMessage({"An error occurred saving the scan results to disk!", "Save Error", Icon::Warning});
  }
  return written;
}

void DeleteRetainedResults(const std::filesystem::path& dir) {
  Unlink(dir, kRetainedResultsName);
  Unlink(dir, kRetainedLogName);
}

RetainedLoad LoadRetainedResults(const std::filesystem::path& dir, FrontEnd& front_end,
                                 ResultStore& store, EventLog& log, const ReopenSource& reopen,
                                 bool ask) {
  RetainedLoad result;
  const UniqueFd fd = OpenPrivateFileForReading(dir, kRetainedResultsName);
  if (!fd.Valid()) return result;
  if (ask &&
      front_end.Ask({kLoadQuestion, "Previous Scan Saved", Icon::Information, Buttons::YesNo, {}}).reply !=
          Reply::Yes) {
    return result;
  }
  store.BeginScan(ScanLimits{});
  const auto fail = [&](const char* text, const char* caption) {
    store.BeginScan(ScanLimits{});
    front_end.ShowMessage({text, caption, Icon::Warning});
    return result;
  };

  struct stat info {};
  std::array<std::uint8_t, kRetainedHeaderBytes> head{};
  const auto read_head = [&](std::size_t from, std::size_t to) {
    return ReadUpTo(fd.Get(), reinterpret_cast<char*>(head.data() + from), to - from) ==
           static_cast<std::int64_t>(to - from);
  };
  if (fstat(fd.Get(), &info) != 0 || info.st_size < static_cast<off_t>(kRetainedFirstHeaderBytes) ||
      !read_head(0, kRetainedFirstHeaderBytes)) {
    return fail(kDamaged, "Previous Scan Saved");
  }
  // The format decides how long the header is, and so where the slots begin.
  const std::optional<std::size_t> header_bytes =
      HeaderBytesOfFormat(LeReader(std::span<const std::uint8_t>(head)).U32(kFormatAt));
  if (!header_bytes) return fail(kOtherFormat, "Previous Scan Saved");
  if (info.st_size < static_cast<off_t>(*header_bytes) || !read_head(kRetainedFirstHeaderBytes, *header_bytes))
    return fail(kDamaged, "Previous Scan Saved");
  const auto header = DecodeRetainedHeader(std::span<const std::uint8_t>(head).first(*header_bytes));
  if (!header) return fail(kDamaged, "Previous Scan Saved");
  result.header = *header;

  // The slot count comes from the file's length: refuse what memory cannot hold.
  const std::uint64_t slots = (static_cast<std::uint64_t>(info.st_size) - *header_bytes) / kRetainedSlotBytes;
  const std::uint64_t records = slots + kRetainedSpareRecords;
  // Each record needs its 119 bytes and, at most, its texts in the pool.
  const std::uint64_t needed = records * sizeof(FoundFile) + slots * (kRetainedSlotBytes - kRecordBytesKept);
  if (records > UINT32_MAX || needed > AvailableMemory() ||
      !store.Reserve(static_cast<std::uint32_t>(records))) {
    return fail(kOutOfMemory, "Out of Memory");
  }

  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(slots, kSlotsPerRead)) *
                                  kRetainedSlotBytes);
  NamePool& pool = store.Pool();
  for (std::uint64_t first = 0; first < slots; first += kSlotsPerRead) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kSlotsPerRead, slots - first));
    const std::int64_t got = ReadUpTo(fd.Get(), reinterpret_cast<char*>(chunk.data()), want * kRetainedSlotBytes);
    if (got < 0) return fail(kDamaged, "Previous Scan Saved");
    const std::size_t whole = static_cast<std::size_t>(got) / kRetainedSlotBytes;  // a file cut short ends here
    for (std::size_t i = 0; i < whole; ++i) {
      const std::span<const std::uint8_t> slot(chunk.data() + i * kRetainedSlotBytes, kRetainedSlotBytes);
      FoundFile record{};
      std::memcpy(&record, slot.data(), kRecordBytesKept);
      record.first_extent = -1;
      record.extent_count = -1;
      bool stored = true;
      const auto add = [&](std::size_t at, std::size_t field) {
        const std::string_view text = GetText(slot, at, field);
        if (text.empty()) return kNoText;
        const TextRef ref = pool.PoolAddText(text, false, false);
        stored = stored && ref != kNoText;
        return ref;
      };
      // Bytes 97 and 98 hold an overlap name's start only when there is one.
      const std::uint32_t overlaps = record.overlap_count;
      if (overlaps > 0) record.overlap_name = add(kOverlapAt, kOverlapBytes);
      record.name = add(kNameAt, kNameBytes);
      record.type_description = add(kTypeAt, kTypeBytes);
      record.extension = add(kExtensionAt, kExtensionBytes);
      record.path = add(kPathAt, kPathBytes);
      if (!stored || !store.AppendRetained(record)) return fail(kOutOfMemory, "Out of Memory");
    }
    if (whole < want) break;
  }

  if (const auto text = ReadPrivateFile(dir, kRetainedLogName, EventLog::kMaxLoadedBytes))
    log.LoadRetainedLog(*text);
  if (!reopen(result.header)) {
    // Without their source the results cannot be recovered from: drop them.
    store.BeginScan(ScanLimits{});
    log.DisableLogging();
    return result;
  }
  result.loaded = true;
  return result;
}

}  // namespace qm
