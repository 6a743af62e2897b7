#pragma once
// The raw media behind the sector source: a file or block device reached
// through a POSIX descriptor, and a byte vector that tests and fuzzers put
// behind the same interface. A medium knows byte offsets only; sectors,
// volume starts and overrides are the sector source's business.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm {

// Outcome of one transfer: the bytes moved and, when it stopped early, the
// errno that stopped it (0 when the medium simply ended).
struct IoResult {
  std::size_t bytes = 0;
  int error = 0;
};

class Medium {
 public:
  virtual ~Medium() = default;

  // Transfers until the span is done, the medium ends or an error stops it.
  virtual IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
  virtual IoResult WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
  // Length in bytes; nullopt when it cannot be found out.
  virtual std::optional<std::uint64_t> SizeBytes() const = 0;
  virtual bool IsBlockDevice() const = 0;
  // The device queries; nullopt when the query fails (always for a regular file).
  virtual std::optional<std::uint32_t> LogicalSectorSize() const = 0;
  virtual std::optional<std::uint64_t> PartitionLength() const = 0;
  // Cylinders x heads x sectors of the legacy geometry.
  virtual std::optional<std::uint64_t> GeometrySectors() const = 0;
  // The first byte at or after `offset` that may hold data: the holes of a
  // sparse image file read as zeros and can be skipped. Nothing when only
  // holes follow. A medium that cannot tell answers `offset`.
  virtual std::optional<std::uint64_t> NextData(std::uint64_t offset) const { return offset; }
  // Tells the medium these bytes will be read soon, so that it may start
  // reading them now. A hint only.
  virtual void WillRead(std::uint64_t /*offset*/, std::uint64_t /*length*/) const {}
  // Makes what was written reach the medium; the errno when it could not (0 when it did).
  virtual int Sync() { return 0; }
};

enum class Access {
  Scan,        // read-only: every scan source
  ImageWrite,  // write-only and exclusive: the target of an image-to-disk write
};

// A medium, or the errno that kept it from opening.
struct OpenedMedium {
  std::unique_ptr<Medium> medium;
  int error = 0;
};

using MediumOpener = std::function<OpenedMedium(const std::string& path, Access access)>;

// Opens a regular file or a block device. Anything else (a directory, a FIFO,
// a socket, a character device) is refused before it is opened, so a FIFO
// cannot block the caller.
OpenedMedium OpenFileMedium(const std::string& path, Access access);

// An opener that hands out the bytes as an in-memory medium, the first time
// it is asked (tests, fuzzers and benchmarks open images held in memory).
MediumOpener MemoryOpener(std::vector<std::uint8_t> bytes);
// The same for a medium made by the caller (one of a fuzzer's own kind).
MediumOpener OpenerOf(std::unique_ptr<Medium> medium);

class FileMedium : public Medium {
 public:
  // Takes ownership of the descriptor.
  FileMedium(int fd, bool block_device);
  ~FileMedium() override;
  FileMedium(const FileMedium&) = delete;
  FileMedium& operator=(const FileMedium&) = delete;

  IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;
  IoResult WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override;
  std::optional<std::uint64_t> SizeBytes() const override;
  bool IsBlockDevice() const override { return block_device_; }
  std::optional<std::uint32_t> LogicalSectorSize() const override;
  std::optional<std::uint64_t> PartitionLength() const override;
  std::optional<std::uint64_t> GeometrySectors() const override;
  std::optional<std::uint64_t> NextData(std::uint64_t offset) const override;
  void WillRead(std::uint64_t offset, std::uint64_t length) const override;
  int Sync() override;

 private:
  int fd_;
  bool block_device_;
};

class MemoryMedium : public Medium {
 public:
  // What the medium answers when it poses as a block device.
  struct DeviceQueries {
    std::optional<std::uint32_t> logical_sector_size;
    std::optional<std::uint64_t> partition_length;
    std::optional<std::uint64_t> geometry_sectors;
  };

  explicit MemoryMedium(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  void ActAsDevice(const DeviceQueries& queries) { device_ = queries; }
  // Reads reaching [offset, offset + length) stop at its start with `error`,
  // the way a disk with unreadable sectors behaves.
  void FailReads(std::uint64_t offset, std::uint64_t length, int error);
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;
  // Writes stop at the end of the bytes (ENOSPC): the medium never grows.
  IoResult WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override;
  std::optional<std::uint64_t> SizeBytes() const override { return bytes_.size(); }
  bool IsBlockDevice() const override { return device_.has_value(); }
  std::optional<std::uint32_t> LogicalSectorSize() const override;
  std::optional<std::uint64_t> PartitionLength() const override;
  std::optional<std::uint64_t> GeometrySectors() const override;

 private:
  struct BadRange {
    std::uint64_t offset;
    std::uint64_t length;
    int error;
  };

  std::vector<std::uint8_t> bytes_;
  std::optional<DeviceQueries> device_;
  std::vector<BadRange> bad_ranges_;
};

}  // namespace qm
