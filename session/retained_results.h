#pragma once
// Retained scan results: the whole result of the last scan kept in the
// private state folder between runs ("QuillmendLog.Bin"), so that the user
// can browse and recover after a restart without scanning again. The file is
// a header with the volume's layout and the scan settings, then one 944-byte
// slot per record: the record's first 99 bytes and its five texts,
// NUL-terminated in zero-filled fields. What is read back is untrusted: a
// damaged file gives an empty store and a message, never a crash.
//
// The header's first 331 bytes keep the low halves of its sector numbers.
// Its 32-bit field at byte 21, zero in the first format, holds the format
// number: format 2 follows those bytes with the four sector numbers in full
// (64 bits each: volume start, override start, image range start and last),
// so that results from beyond 2 TiB reopen where they were found. Files of
// the first format are still read; their sector numbers have no high half.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/front_end.h"
#include "scan/found_file.h"
#include "scan/result_store.h"

namespace qm {

class EventLog;

inline constexpr std::string_view kRetainedResultsName = "QuillmendLog.Bin";
// The header of the first format, and the header this program writes.
inline constexpr std::size_t kRetainedFirstHeaderBytes = 331;
inline constexpr std::size_t kRetainedHeaderBytes = kRetainedFirstHeaderBytes + 4 * 8;
inline constexpr std::uint32_t kRetainedFirstFormat = 0;
inline constexpr std::uint32_t kRetainedFormat = 2;
inline constexpr std::size_t kRetainedSlotBytes = 944;
// Room for new records beside the reloaded ones.
inline constexpr std::uint32_t kRetainedSpareRecords = 20'000;

// The source identity byte: there are no drive letters on Linux, so a block
// device is marked '#' and named by its device path in the path field.
inline constexpr char kImageIdentity = '*';
inline constexpr char kDeviceIdentity = '#';

struct RetainedHeader {
  char source_identity = kImageIdentity;
  std::uint64_t mft_start_cluster = 0;
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t mft_record_size = 0;
  std::uint32_t fat_data_base = 0;  // the sector where cluster 0 would begin
  std::uint32_t total_clusters = 0;
  std::uint32_t reserved_sectors = 0;
  std::uint64_t volume_start = 0;
  FileSystemKind file_system = FileSystemKind::None;
  bool deep_scan = false;
  bool fat_usable = false;
  std::string source_path;  // the image file or the block device
  std::uint32_t override_choice = 0;
  std::uint32_t image_range_choice = 0;
  bool override_active = false;
  std::uint8_t override_file_system = 0;
  std::uint32_t override_sectors_per_cluster = 0;
  std::uint64_t override_start = 0;
  std::uint64_t image_range_start = 0;
  std::uint64_t image_range_last = 0;

  bool operator==(const RetainedHeader&) const = default;
};

// The longest source path the header holds (its field keeps a NUL).
inline constexpr std::size_t kRetainedPathBytes = 259;

std::array<std::uint8_t, kRetainedHeaderBytes> EncodeRetainedHeader(const RetainedHeader& header);
// Reads either format. Nothing when the header cannot describe a scan
// (unknown format, file system or source kind, no path, cut short).
std::optional<RetainedHeader> DecodeRetainedHeader(std::span<const std::uint8_t> bytes);

// One record's slot; its texts are taken from the store's pool.
void EncodeRetainedSlot(const ResultStore& store, const FoundFile& record,
                        std::span<std::uint8_t, kRetainedSlotBytes> slot);

// Writes the header and every record. False (after the "Save Error"
// message) when the file could not be written in full.
bool WriteRetainedResults(const std::filesystem::path& dir, const RetainedHeader& header,
                          const ResultStore& store, FrontEnd& front_end);

// Deletes the retained results and their log copy.
void DeleteRetainedResults(const std::filesystem::path& dir);

struct RetainedLoad {
  bool loaded = false;  // records were loaded and their source reopened
  RetainedHeader header;
};

// Reopens the source the results came from and sets it up as the header
// says; false when it cannot be opened.
using ReopenSource = std::function<bool(const RetainedHeader&)>;

// Offers the retained results (unless `ask` is false) and loads them into
// the store, with the retained event log. When the file is damaged, memory
// is short or the source cannot be reopened, the store is left empty.
RetainedLoad LoadRetainedResults(const std::filesystem::path& dir, FrontEnd& front_end,
                                 ResultStore& store, EventLog& log, const ReopenSource& reopen,
                                 bool ask = true);

}  // namespace qm
