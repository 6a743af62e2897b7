#include "disk/sector_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "common/le_reader.h"

namespace qm {
namespace {

constexpr char kImageCaption[] = "Image failed to open";
constexpr char kImageOpenFailed[] = "The selected image could not be opened.";
constexpr char kImageEmpty[] = "The selected image is empty.";
constexpr char kCompressedCaption[] = "Compressed Image";
constexpr char kCompressedQuestion[] =
    "The image file is compressed. To scan the image file it must be decompressed first.\r\n"
    "Would you like to decompress this image now?";
constexpr char kDriveCaption[] = "Drive Error";
constexpr char kDriveNotReady[] = "The drive is not ready.\r\nWould you like to try again?";
constexpr char kDriveAccessDenied[] =
    "Access to the drive was denied.\r\n"
    "Run Quillmend with root rights (for example with sudo) to scan this drive.";
constexpr char kInsufficientCaption[] = "Insufficient Sector Data";
constexpr char kInsufficientData[] =
    "Insufficient sector data.  Modify or\r\nremove the manual override settings.";
constexpr char kDriveScanFailed[] =
    "A Linux error is preventing the physical drive scan.\r\n"
    "It is recommended that an image of the drive is created and the image file scanned.\r\n"
    "Would you like to create an image of the drive now?";
constexpr char kShortRead[] = "The drive ended before the requested sectors.";

// An image's recorded sector size is untrusted; larger values are ignored so
// that no caller sizes a buffer from garbage.
constexpr std::uint32_t kMaxImageSectorSize = 65536;
// A drive is usable when its first 16 sectors of 512 bytes can be read.
constexpr std::uint32_t kDeviceCheckSectors = 16;
constexpr int kMaxReadGranularity = 64;
// The boot-sector search reads up to this many sectors (and bytes) at once.
constexpr std::uint64_t kSearchBatchSectors = 256;
constexpr std::uint64_t kSearchBatchBytes = 1 << 20;

// The program's compressed image format starts with a fixed magic number and
// a version word in 0x7654xxxx; such an image must be expanded before a scan.
bool IsCompressedImage(std::span<const std::uint8_t> header) {
  LeReader reader(header);
  const std::uint32_t magic = reader.U32(0);
  const std::uint32_t version = reader.U32(12);
  return reader.ok() && magic == 0x5F32FE01 && (version & 0xFFFF0000) == 0x76540000;
}

// Raw images whose length is 4 more than a multiple of 512 carry their sector
// size in the last 4 bytes.
std::uint32_t TrailerSectorSize(const Medium& medium, std::uint64_t size) {
  if (size % SectorSource::kDefaultSectorSize != 4) return SectorSource::kDefaultSectorSize;
  std::array<std::uint8_t, 4> trailer{};
  if (medium.ReadAt(size - trailer.size(), trailer).bytes != trailer.size()) {
    return SectorSource::kDefaultSectorSize;
  }
  const std::uint32_t recorded = LeReader(trailer).U32(0);
  return recorded > kMaxImageSectorSize ? SectorSource::kDefaultSectorSize : recorded;
}

bool IsBootSector(std::span<const std::uint8_t> sector) {
  LeReader reader(sector);
  const std::uint8_t jump = reader.U8(0);
  const std::uint16_t signature = reader.U16(510);
  return reader.ok() && (jump == 0xEB || jump == 0xEA) && signature == 0xAA55;
}

enum class DeviceFailure { NotReady, AccessDenied, InsufficientData, Other };

DeviceFailure ClassifyDeviceFailure(int error, bool past_end, bool override_active) {
  if (past_end) return override_active ? DeviceFailure::InsufficientData : DeviceFailure::Other;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EBUSY:
      return DeviceFailure::NotReady;
    case EACCES:
    case EPERM:
      return DeviceFailure::AccessDenied;
    default:
      return DeviceFailure::Other;
  }
}

bool AskYes(FrontEnd& front_end, const char* text, const char* caption, Icon icon) {
  return front_end.Ask(Question{text, caption, icon, Buttons::YesNo, {}}).reply == Reply::Yes;
}

}  // namespace

std::uint64_t DeviceLastSector(std::optional<std::uint32_t> sector_size,
                               std::optional<std::uint64_t> partition_length,
                               std::optional<std::uint64_t> geometry_sectors) {
  const bool size_known = sector_size.has_value() && *sector_size > 0;
  const std::uint64_t bytes_per_sector = size_known ? *sector_size : SectorSource::kDefaultSectorSize;
  if (partition_length) {
    const std::uint64_t even_sectors = (*partition_length / bytes_per_sector) & ~std::uint64_t{1};
    return even_sectors > 0 ? even_sectors - 1 : 0;
  }
  if (size_known && geometry_sectors && *geometry_sectors > 0) return *geometry_sectors - 1;
  return 0;
}

SectorSource::SectorSource(MediumOpener opener) : opener_(std::move(opener)) {}

OpenOutcome SectorSource::Open(const std::string& path, FrontEnd& front_end) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) return OpenDevice(path, front_end);
  return OpenImage(path, front_end);
}

OpenOutcome SectorSource::OpenImage(const std::string& path, FrontEnd& front_end) {
  Close();
  OpenedMedium opened = opener_(path, Access::Scan);
  std::optional<std::uint64_t> size;
  if (opened.medium) size = opened.medium->SizeBytes();
  if (!size) {
    NoteError(opened.error);
    front_end.ShowMessage(Message{kImageOpenFailed, kImageCaption, Icon::Warning});
    return OpenOutcome::Abandoned;
  }
  if (*size == 0) {
    front_end.ShowMessage(Message{kImageEmpty, kImageCaption, Icon::Warning});
    return OpenOutcome::Abandoned;
  }

  std::array<std::uint8_t, 16> header{};
  const IoResult header_read = opened.medium->ReadAt(0, header);
  if (header_read.error != 0) {
    NoteError(header_read.error);
    front_end.ShowMessage(Message{kImageOpenFailed, kImageCaption, Icon::Warning});
    return OpenOutcome::Abandoned;
  }
  if (IsCompressedImage(std::span(header).first(header_read.bytes))) {
    return AskYes(front_end, kCompressedQuestion, kCompressedCaption, Icon::Question)
               ? OpenOutcome::StartDecompression
               : OpenOutcome::Abandoned;
  }

  image_bytes_per_sector_ = TrailerSectorSize(*opened.medium, *size);
  Install(std::move(opened.medium), SourceKind::Image, path);
  return OpenOutcome::Opened;
}

OpenOutcome SectorSource::OpenDevice(const std::string& path, FrontEnd& front_end) {
  while (true) {
    Close();
    OpenedMedium opened = opener_(path, Access::Scan);
    int error = opened.error;
    bool past_end = false;
    if (opened.medium && !opened.medium->IsBlockDevice()) error = ENOTBLK;
    if (!opened.medium && error == 0) error = ENODEV;

    if (error == 0) {
      Install(std::move(opened.medium), SourceKind::Device, path);
      std::vector<std::uint8_t> check(kDeviceCheckSectors * kDefaultSectorSize);
      const SectorRead read = ReadRaw(0, kDeviceCheckSectors, check, kDefaultSectorSize);
      if (read.bytes == check.size()) {
        ProbeReadGranularity();
        return OpenOutcome::Opened;
      }
      Close();
      error = read.error;
      past_end = read.past_end;
    }
    NoteError(error);
    if (past_end && error == 0) last_os_error_ = kShortRead;

    switch (ClassifyDeviceFailure(error, past_end, override_active_)) {
      case DeviceFailure::NotReady:
        if (AskYes(front_end, kDriveNotReady, kDriveCaption, Icon::Warning)) continue;
        return OpenOutcome::Abandoned;
      case DeviceFailure::AccessDenied:
        front_end.ShowMessage(Message{kDriveAccessDenied, kDriveCaption, Icon::Warning});
        return OpenOutcome::Abandoned;
      case DeviceFailure::InsufficientData:
        front_end.ShowMessage(Message{kInsufficientData, kInsufficientCaption, Icon::Warning});
        return OpenOutcome::Abandoned;
      case DeviceFailure::Other:
        return AskYes(front_end, kDriveScanFailed, kDriveCaption, Icon::Warning) ? OpenOutcome::StartImaging
                                                                               : OpenOutcome::Abandoned;
    }
  }
}

bool SectorSource::OpenForImageWrite(const std::string& path) {
  Close();
  OpenedMedium opened = opener_(path, Access::ImageWrite);
  if (!opened.medium) {
    NoteError(opened.error);
    return false;
  }
  const SourceKind kind = opened.medium->IsBlockDevice() ? SourceKind::Device : SourceKind::Image;
  Install(std::move(opened.medium), kind, path);
  writable_ = true;
  return true;
}

void SectorSource::Close() {
  medium_.reset();
  kind_ = SourceKind::None;
  path_.clear();
  writable_ = false;
  image_bytes_per_sector_ = kDefaultSectorSize;
  volume_start_ = 0;
  read_granularity_ = 1;
  last_os_error_.clear();
}

void SectorSource::Install(std::unique_ptr<Medium> medium, SourceKind kind, const std::string& path) {
  medium_ = std::move(medium);
  kind_ = kind;
  path_ = path;
}

void SectorSource::NoteError(int error) {
  last_os_error_ = error != 0 ? std::generic_category().message(error) : std::string();
}

SectorSource::SectorRead SectorSource::ReadRaw(std::uint64_t sector, std::uint32_t count,
                                               std::span<std::uint8_t> buffer,
                                               std::uint32_t bytes_per_sector) const {
  const std::uint64_t length = std::uint64_t{count} * bytes_per_sector;
  if (!medium_ || length == 0 || length > buffer.size()) return {};

  SectorRead read;
  read.requested = static_cast<std::size_t>(length);
  // An address that does not fit in 64 bits lies beyond the end of any medium.
  std::uint64_t absolute = 0;
  std::uint64_t offset = 0;
  std::uint64_t end = 0;
  if (__builtin_add_overflow(sector, volume_start_, &absolute) ||
      __builtin_add_overflow(absolute, OverrideStart(), &absolute) ||
      __builtin_mul_overflow(absolute, std::uint64_t{bytes_per_sector}, &offset) ||
      __builtin_add_overflow(offset, length, &end)) {
    read.past_end = true;
    return read;
  }

  const IoResult result = medium_->ReadAt(offset, buffer.first(read.requested));
  read.bytes = result.bytes;
  read.error = result.error;
  if (read.bytes < read.requested) {
    // Devices may answer a read beyond their end with EIO or ENXIO instead of a short read.
    const bool end_error = result.error == EIO || result.error == ENXIO;
    const std::optional<std::uint64_t> size = end_error ? medium_->SizeBytes() : std::nullopt;
    read.past_end = result.error == 0 || (size && offset + read.bytes >= *size);
  }
  return read;
}

std::size_t SectorSource::ReadSectors(std::uint64_t sector, std::uint32_t count,
                                      std::span<std::uint8_t> buffer,
                                      std::uint32_t bytes_per_sector) const {
  const SectorRead read = ReadRaw(sector, count, buffer, bytes_per_sector);
  if (read.bytes == read.requested) return read.bytes;
  if (!read.past_end) return 0;
  // Beyond the end of the medium there are only zero sectors: keep the real
  // bytes read before it and report the whole request as read.
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(read.bytes),
            buffer.begin() + static_cast<std::ptrdiff_t>(read.requested), std::uint8_t{0});
  return read.requested;
}

std::uint32_t SectorSource::WriteSectors(std::uint64_t sector, std::uint32_t count,
                                         std::span<const std::uint8_t> buffer,
                                         std::uint32_t bytes_per_sector) {
  const std::uint64_t length = std::uint64_t{count} * bytes_per_sector;
  std::uint64_t offset = 0;
  if (!medium_ || !writable_ || length == 0 || length > buffer.size() ||
      __builtin_mul_overflow(sector, std::uint64_t{bytes_per_sector}, &offset)) {
    return 0;
  }
  const IoResult result = medium_->WriteAt(offset, buffer.first(static_cast<std::size_t>(length)));
  if (result.bytes != length) {
    NoteError(result.error);
    return 0;
  }
  return count;
}

std::uint32_t SectorSource::ImageSectorSize() {
  image_bytes_per_sector_ = std::max(image_bytes_per_sector_, kDefaultSectorSize);
  return image_bytes_per_sector_;
}

std::uint32_t SectorSource::BytesPerSector() {
  if (kind_ == SourceKind::Image && scan_running_) return ImageSectorSize();
  const std::optional<std::uint32_t> logical = medium_ ? medium_->LogicalSectorSize() : std::nullopt;
  return logical && *logical > 0 ? *logical : kDefaultSectorSize;
}

std::uint64_t SectorSource::LastSector(bool ignore_override) {
  if (!medium_) return 0;
  std::uint64_t last = 0;
  if (kind_ == SourceKind::Image) {
    const std::optional<std::uint64_t> size = medium_->SizeBytes();
    last = size ? *size / ImageSectorSize() : 1;
  } else {
    last = DeviceLastSector(medium_->LogicalSectorSize(), medium_->PartitionLength(),
                            medium_->GeometrySectors());
  }
  return ignore_override ? last : ApplyOverride(last);
}

void SectorSource::SetOverride(bool active, std::int64_t start, std::int64_t last) {
  override_active_ = active;
  override_start_ = start;
  override_last_ = last;
}

std::uint64_t SectorSource::OverrideStart() const {
  return override_active_ && override_start_ > 0 ? static_cast<std::uint64_t>(override_start_) : 0;
}

// The override narrows the source to the chosen range. A negative start adds
// nothing to read addresses, so it counts as 0 here too; a range whose last
// sector lies before its start holds nothing.
std::uint64_t SectorSource::ApplyOverride(std::uint64_t last_sector) const {
  if (!override_active_) return last_sector;
  const std::uint64_t start = OverrideStart();
  std::uint64_t result = last_sector > start ? last_sector - start : 0;
  if (override_last_ > 0) {
    const std::int64_t range = override_last_ - static_cast<std::int64_t>(start);
    if (range < 0) return 0;
    result = std::min(result, static_cast<std::uint64_t>(range));
  }
  return result;
}

bool SectorSource::FindVolumeStart(std::uint32_t bytes_per_sector) {
  volume_start_ = 0;
  const std::uint64_t limit = std::min(LastSector(false), kLastVolumeStartCandidate + 1);
  const std::optional<std::uint64_t> found = FirstBootSector(limit, bytes_per_sector);
  volume_start_ = found.value_or(0);
  return found.has_value();
}

std::optional<std::uint64_t> SectorSource::FirstBootSector(std::uint64_t limit,
                                                           std::uint32_t bytes_per_sector) const {
  if (bytes_per_sector == 0 || bytes_per_sector > kMaxImageSectorSize) return std::nullopt;
  const std::uint64_t batch =
      std::clamp<std::uint64_t>(kSearchBatchBytes / bytes_per_sector, 1, kSearchBatchSectors);
  std::vector<std::uint8_t> buffer(batch * bytes_per_sector);

  for (std::uint64_t first = 0; first < limit; first += batch) {
    const auto count = static_cast<std::uint32_t>(std::min(batch, limit - first));
    const std::span<std::uint8_t> chunk = std::span(buffer).first(std::size_t{count} * bytes_per_sector);
    // One bad sector fails the whole batch; then each sector gets its own try.
    const bool whole = ReadSectors(first, count, chunk, bytes_per_sector) == chunk.size();
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::span<std::uint8_t> sector = chunk.subspan(std::size_t{k} * bytes_per_sector, bytes_per_sector);
      const bool read = whole || ReadSectors(first + k, 1, sector, bytes_per_sector) > 0;
      if (read && IsBootSector(sector)) return first + k;
    }
  }
  return std::nullopt;
}

void SectorSource::ProbeReadGranularity() const {
  std::vector<std::uint8_t> buffer(kMaxReadGranularity * kDefaultSectorSize);
  read_granularity_ = 1;
  for (int units = 1; units <= kMaxReadGranularity; ++units) {
    const std::span<std::uint8_t> request = std::span(buffer).first(std::size_t(units) * kDefaultSectorSize);
    if (ReadSectors(0, static_cast<std::uint32_t>(units), request, kDefaultSectorSize) == request.size()) {
      read_granularity_ = units;
      return;
    }
  }
}

}  // namespace qm
