#include "disk/sector_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "common/checked_math.h"
#include "common/le_reader.h"
#include "disk/boot_sector_kind.h"
#include "disk/compressed_image.h"
#include "disk/raw_image.h"

namespace qm {
namespace {

// A drive is usable when its first 16 sectors of 512 bytes can be read.
constexpr std::uint32_t kDeviceCheckSectors = 16;
constexpr int kMaxReadGranularity = 64;
// The boot-sector search reads up to this many sectors (and bytes) at once.
constexpr std::uint64_t kSearchBatchSectors = 256;
// Bounds the search buffer when sectors are large: at 65,536 bytes per sector a batch is 16
// sectors, not 256.
constexpr std::uint64_t kSearchBatchBytes = 1 << 20;
constexpr char kShortRead[] = "The drive ended before the requested sectors.";

OpenStatus ClassifyDeviceFailure(int error, bool past_end) {
  // The end of the medium outranks the error number, because a device may report EIO for a read
  // that merely ran off its end.
  if (past_end) return OpenStatus::TooShort;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EBUSY:
      return OpenStatus::NotReady;
    case EACCES:
    case EPERM:
      return OpenStatus::AccessDenied;
    default:
      return OpenStatus::Unreadable;
  }
}

}  // namespace

std::uint32_t UsableSectorSize(std::optional<std::uint32_t> reported) {
  const bool usable = reported && *reported >= SectorSource::kDefaultSectorSize &&
                      *reported <= SectorSource::kMaxSectorSize;
  return usable ? *reported : SectorSource::kDefaultSectorSize;
}

std::uint64_t DeviceLastSector(std::optional<std::uint32_t> sector_size,
                               std::optional<std::uint64_t> partition_length,
                               std::optional<std::uint64_t> geometry_sectors) {
  const bool size_known = sector_size.has_value() && *sector_size > 0;
  const std::uint64_t bytes_per_sector = size_known ? *sector_size : SectorSource::kDefaultSectorSize;
  if (partition_length) {
    // Clearing the lowest bit rounds down to even: 1,000,001 sectors become 1,000,000, so the last
    // sector is 999,999. A single sector rounds to 0 and must not have 1 taken from it, as the
    // unsigned result would wrap.
    const std::uint64_t even_sectors = (*partition_length / bytes_per_sector) & ~std::uint64_t{1};
    return even_sectors > 0 ? even_sectors - 1 : 0;
  }
  if (size_known && geometry_sectors && *geometry_sectors > 0) return *geometry_sectors - 1;
  return 0;
}

SectorSource::SectorSource(MediumOpener opener) : opener_(std::move(opener)) {}

OpenStatus SectorSource::Open(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a block device opens as a drive. A path that stat
  // cannot resolve goes to OpenImage, which reports the failure.
  if (stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) return OpenDevice(path);
  return OpenImage(path);
}

OpenStatus SectorSource::OpenImage(const std::string& path) {
  Close();
  OpenedMedium opened = opener_(path, Access::Scan);
  std::optional<std::uint64_t> size;
  if (opened.medium) size = opened.medium->SizeBytes();
  // On this and the later failures the medium is still held by the local variable, so returning
  // releases it and the source stays closed.
  if (!size) return Fail(OpenStatus::Unopenable, opened.error);
  if (*size == 0) return Fail(OpenStatus::EmptyImage, 0);

  std::array<std::uint8_t, kCompressedImageProbeBytes> header{};
  const IoResult header_read = opened.medium->ReadAt(0, header);
  if (header_read.error != 0) return Fail(OpenStatus::Unopenable, header_read.error);
  // Only the bytes really read are tested, since an image may be shorter than the probe.
  if (IsCompressedImageHeader(std::span(header).first(header_read.bytes)))
    return Fail(OpenStatus::CompressedImage, 0);

  // The trailer must be read before Install, which takes the medium away from `opened`.
  const std::uint32_t bytes_per_sector = RawImageSectorSize(*opened.medium, *size);
  Install(std::move(opened.medium), SourceKind::Image, path, bytes_per_sector);
  return OpenStatus::Opened;
}

OpenStatus SectorSource::OpenToCopy(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return OpenImage(path);
  // Without the first-sector check the granularity is not probed either and stays at 1.
  return OpenDevice(path, false);
}

OpenStatus SectorSource::OpenDevice(const std::string& path) { return OpenDevice(path, true); }

OpenStatus SectorSource::OpenDevice(const std::string& path, bool check_first_sectors) {
  Close();
  OpenedMedium opened = opener_(path, Access::Scan);
  int error = opened.error;
  if (opened.medium && !opened.medium->IsBlockDevice()) error = ENOTBLK;
  if (!opened.medium && error == 0) error = ENODEV;
  if (error != 0) return Fail(ClassifyDeviceFailure(error, false), error);

  const std::uint32_t bytes_per_sector = UsableSectorSize(opened.medium->LogicalSectorSize());
  Install(std::move(opened.medium), SourceKind::Device, path, bytes_per_sector);
  if (!check_first_sectors) return OpenStatus::Opened;
  std::vector<std::uint8_t> check(kDeviceCheckSectors * kDefaultSectorSize);
  const SectorRead read = ReadRaw(0, kDeviceCheckSectors, check, kDefaultSectorSize);
  if (read.bytes == check.size()) {
    ProbeReadGranularity();
    return OpenStatus::Opened;
  }
  Close();
  const OpenStatus status = Fail(ClassifyDeviceFailure(read.error, read.past_end), read.error);
  if (read.past_end && read.error == 0) last_os_error_ = kShortRead;
  return status;
}

void SectorSource::Close() {
  medium_.reset();
  kind_ = SourceKind::None;
  path_.clear();
  bytes_per_sector_ = kDefaultSectorSize;
  volume_start_ = 0;
  read_granularity_ = 1;
  last_os_error_.clear();
  last_failure_ = OpenStatus::Opened;
}

// Takes ownership of the medium and sets only what depends on it; the other state is expected to
// be fresh from Close.
void SectorSource::Install(std::unique_ptr<Medium> medium, SourceKind kind, const std::string& path,
                           std::uint32_t bytes_per_sector) {
  medium_ = std::move(medium);
  kind_ = kind;
  path_ = path;
  bytes_per_sector_ = bytes_per_sector;
}

OpenStatus SectorSource::Fail(OpenStatus status, int error) {
  last_os_error_ = error != 0 ? std::generic_category().message(error) : std::string();
  last_failure_ = status;
  return status;
}

// Adds the volume start and the override's start to the sector, then multiplies by the caller's
// sector size. Sector 10 with a volume start of 63 and an override at 2048 is absolute sector
// 2121, or byte 1,085,952 at 512 bytes per sector.
SectorSource::SectorRead SectorSource::ReadRaw(std::uint64_t sector, std::uint32_t count,
                                               std::span<std::uint8_t> buffer,
                                               std::uint32_t bytes_per_sector) const {
  const std::uint64_t length = std::uint64_t{count} * bytes_per_sector;
  // An unusable request returns with `requested` at 0 and no error, which tells it apart from a
  // read that failed.
  if (!medium_ || length == 0 || length > buffer.size()) return {};

  SectorRead read;
  read.requested = static_cast<std::size_t>(length);
  // An address that does not fit in 64 bits lies beyond the end of any medium.
  std::optional<std::uint64_t> absolute = CheckedAdd(sector, volume_start_);
  if (absolute) absolute = CheckedAdd(*absolute, OverrideStart());
  const std::optional<std::uint64_t> offset_found =
      absolute ? CheckedMul(*absolute, bytes_per_sector) : std::nullopt;
  // The end of the request must fit in 64 bits as well, so the sum of offset and bytes read
  // further down cannot wrap.
  if (!offset_found || !CheckedAdd(*offset_found, length)) {
    read.past_end = true;
    return read;
  }
  const std::uint64_t offset = *offset_found;

  const IoResult result = medium_->ReadAt(offset, buffer.first(read.requested));
  read.bytes = result.bytes;
  read.error = result.error;
  if (read.bytes < read.requested) {
    // Devices may answer a read beyond their end with EIO or ENXIO instead of a short read.
    const bool end_error = result.error == EIO || result.error == ENXIO;
    const std::optional<std::uint64_t> size = end_error ? medium_->SizeBytes() : std::nullopt;
    // A short read without an error means the end was reached. With EIO or ENXIO it counts as the
    // end only if the bytes read reach the known size; otherwise, or when the size is unknown, it
    // stays a real read error.
    read.past_end = result.error == 0 || (size && offset + read.bytes >= *size);
  }
  return read;
}

// Uses the same address sum as ReadRaw, so the hint covers the bytes a later read at the source's
// own sector size will ask for. It returns nothing, and an address that does not fit is dropped.
void SectorSource::WillRead(std::uint64_t sector, std::uint32_t count) const {
  std::optional<std::uint64_t> absolute = CheckedAdd(sector, volume_start_);
  if (absolute) absolute = CheckedAdd(*absolute, OverrideStart());
  const std::optional<std::uint64_t> offset = absolute ? CheckedMul(*absolute, bytes_per_sector_) : std::nullopt;
  if (medium_ && offset) medium_->WillRead(*offset, std::uint64_t{count} * bytes_per_sector_);
}

std::uint64_t SectorSource::NextDataSector(std::uint64_t sector, std::uint64_t limit) const {
  if (!medium_ || sector >= limit) return std::min(sector, limit);
  std::optional<std::uint64_t> absolute = CheckedAdd(sector, volume_start_);
  if (absolute) absolute = CheckedAdd(*absolute, OverrideStart());
  const std::uint64_t first = absolute.value_or(0);
  const std::optional<std::uint64_t> offset = absolute ? CheckedMul(first, bytes_per_sector_) : std::nullopt;
  // An address that does not fit skips nothing; the read that follows deals with it.
  if (!offset) return sector;
  const std::optional<std::uint64_t> data = medium_->NextData(*offset);
  if (!data) return limit;
  // The sector holding the first data byte, never before `sector`.
  const std::uint64_t data_sector = *data / bytes_per_sector_;
  // The distance is measured in absolute sectors and added to the relative one. With `sector` 10
  // at absolute 73 and data at byte 51,200 (sector 100 at 512 bytes), the result is 10 + 27 = 37,
  // or `limit` if that is lower.
  return data_sector <= first ? sector : std::min(limit, sector + (data_sector - first));
}

std::size_t SectorSource::ReadSectors(std::uint64_t sector, std::uint32_t count,
                                      std::span<std::uint8_t> buffer, std::uint32_t bytes_per_sector,
                                      PastEnd past_end) const {
  const SectorRead read = ReadRaw(sector, count, buffer, bytes_per_sector);
  if (read.bytes == read.requested) return read.bytes;
  if (!read.past_end) return 0;
  // A copy has only the sectors the medium gave, wherever it ends now.
  if (past_end == PastEnd::Unreadable) return read.bytes / bytes_per_sector * bytes_per_sector;
  // Beyond the end of the medium there are only zero sectors: keep the real
  // bytes read before it and report the whole request as read.
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(read.bytes),
            buffer.begin() + static_cast<std::ptrdiff_t>(read.requested), std::uint8_t{0});
  return read.requested;
}

std::uint64_t SectorSource::LastSector(bool ignore_override) const {
  if (!medium_) return 0;
  std::uint64_t last = 0;
  if (kind_ == SourceKind::Image) {
    const std::optional<std::uint64_t> size = medium_->SizeBytes();
    // An image whose size cannot be found counts as one sector.
    last = size ? *size / bytes_per_sector_ : 1;
  } else {
    last = DeviceLastSector(medium_->LogicalSectorSize(), medium_->PartitionLength(),
                            medium_->GeometrySectors());
  }
  return ignore_override ? last : ApplyOverride(last);
}

std::uint64_t SectorSource::SectorCount() const {
  const std::optional<std::uint64_t> size = medium_ ? medium_->SizeBytes() : std::nullopt;
  return size ? *size / bytes_per_sector_ : 0;
}

// The override narrows the source to the chosen range.
std::uint64_t SectorSource::ApplyOverride(std::uint64_t last_sector) const {
  if (!override_) return last_sector;
  const std::uint64_t start = override_->First();
  const std::uint64_t result = last_sector > start ? last_sector - start : 0;
  // Both ends are counted from the override's start. For 100 to 499, a last sector of 1000 gives
  // min(900, 399) = 399, one of 300 gives 200, and one below 100 gives 0. The override's last
  // sector must not lie below its first, or this unsigned subtraction wraps.
  return std::min(result, override_->Last() - start);
}

bool SectorSource::FindVolumeStart() {
  // Reads add the volume start, so an old one would shift the whole search; it has to be 0 before
  // the first read.
  volume_start_ = 0;
  const std::uint64_t limit = std::min(LastSector(false), kLastVolumeStartCandidate + 1);
  const std::optional<std::uint64_t> found = FirstBootSector(limit);
  volume_start_ = found.value_or(0);
  return found.has_value();
}

std::optional<std::uint64_t> SectorSource::FirstBootSector(std::uint64_t limit) const {
  const std::uint32_t bytes_per_sector = bytes_per_sector_;
  // A source shorter than a batch needs no buffer of a whole batch.
  const std::uint64_t batch =
      std::clamp<std::uint64_t>(std::min<std::uint64_t>(kSearchBatchBytes / bytes_per_sector, limit), 1,
                                kSearchBatchSectors);
  std::vector<std::uint8_t> buffer(batch * bytes_per_sector);

  for (std::uint64_t first = 0; first < limit; first += batch) {
    const auto count = static_cast<std::uint32_t>(std::min(batch, limit - first));
    const std::span<std::uint8_t> chunk = std::span(buffer).first(std::size_t{count} * bytes_per_sector);
    // One bad sector fails the whole batch; then each sector gets its own try.
    const bool whole = ReadSectors(first, count, chunk, bytes_per_sector) == chunk.size();
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::span<std::uint8_t> sector = chunk.subspan(std::size_t{k} * bytes_per_sector, bytes_per_sector);
      const bool read = whole || ReadSectors(first + k, 1, sector, bytes_per_sector) > 0;
      if (read && HasBootSectorFrame(sector, BootJump::ShortOrFar)) return first + k;
    }
  }
  return std::nullopt;
}

// Tries 1, 2, 3 and so on up to 64 units and keeps the first size that works. If requests of 1 to
// 7 units fail and 4,096 bytes succeed, it stores 8. The result is atomic and mutable, so a const
// source can be probed while other threads read the value.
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

bool ReadSectorsSalvaging(const SectorSource& source, std::uint64_t sector, std::uint32_t count,
                          std::span<std::uint8_t> buffer, std::uint32_t bytes_per_sector, std::uint32_t step,
                          const std::function<void(std::uint64_t first, std::uint32_t sectors)>& unreadable,
                          PastEnd past_end) {
  // The sectors a read placed: all, none (it failed), or those before the
  // end of a medium that ended inside it.
  const auto read = [&](std::uint64_t first, std::uint32_t sectors, std::span<std::uint8_t> part) {
    return static_cast<std::uint32_t>(source.ReadSectors(first, sectors, part, bytes_per_sector, past_end) /
                                      bytes_per_sector);
  };
  const auto lose = [&](std::uint64_t first, std::uint32_t sectors, std::span<std::uint8_t> part) {
    std::fill(part.begin(), part.end(), std::uint8_t{0});
    if (unreadable) unreadable(first, sectors);
  };
  const auto part_at = [&](std::uint32_t at, std::uint32_t sectors) {
    return buffer.subspan(std::size_t{at} * bytes_per_sector, std::size_t{sectors} * bytes_per_sector);
  };
  const std::uint32_t placed = read(sector, count, buffer);
  if (placed == count) return true;
  // Sectors past the end stay missing however they are asked for.
  if (placed > 0) {
    lose(sector + placed, count - placed, part_at(placed, count - placed));
    return false;
  }
  step = std::max<std::uint32_t>(step, 1);
  bool whole = true;
  for (std::uint32_t at = 0; at < count; at += step) {
    const std::uint32_t sectors = std::min(step, count - at);
    const std::uint32_t got = sectors < count ? read(sector + at, sectors, part_at(at, sectors)) : 0;
    if (got == sectors) continue;
    lose(sector + at + got, sectors - got, part_at(at + got, sectors - got));
    whole = false;
  }
  return whole;
}

}  // namespace qm
