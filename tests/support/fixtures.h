#pragma once
// Fixture files of tests/fixtures and a sector source that reads bytes held
// in memory, so a test can scan a real image without touching the disk.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/sector_source.h"

namespace qm::test {

// The whole content of a gzip-compressed file; empty when it cannot be read.
std::vector<std::uint8_t> ReadGzFile(const std::string& path);
// The same for a file of tests/fixtures.
std::vector<std::uint8_t> ReadGzFixture(const std::string& file_name);

// The content the fixture scripts give their files: numbered lines that name
// the file as it was written ("NAME line 000001\n" ...), cut to `size`.
std::string NumberedLines(const std::string& name, std::size_t size);

// A FAT16 volume of `sectors` zeroed sectors with a boot sector: 512-byte
// sectors, one sector per cluster, one reserved sector, one FAT of
// `sectors_per_fat` sectors and a one-sector root (16 entries).
std::vector<std::uint8_t> SmallFat16(std::uint32_t sectors, std::uint32_t sectors_per_fat);

// A sector source opened as an image over the bytes (volume start 0);
// nullptr when the source refused them.
std::unique_ptr<SectorSource> OpenMemorySource(std::vector<std::uint8_t> bytes);

// Bytes [offset, offset + length) of a medium that cannot be read.
struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};
// The same, with reads that reach any of the ranges failing (EIO) the way a
// disk with bad sectors fails them.
std::unique_ptr<SectorSource> OpenMemorySource(std::vector<std::uint8_t> bytes,
                                               const std::vector<ByteRange>& unreadable);

// The NTFS fixture (16 MiB of 4 KiB clusters) with a bit error in bit 34
// of report.pdf's real size: 20000 becomes 17179889184, a 17 GB file. Empty
// when the attribute is not where the fixture has it.
std::vector<std::uint8_t> NtfsWithBadReportSize();

// A FAT12 floppy image (1440 KiB) made by mkfs.fat and filled by the shell
// commands `fill`, which find the image's path in $IMG and may call mmd,
// mcopy, mdel and the like (MTOOLS_SKIP_CHECK is set). Empty when the tools
// are missing or a command fails.
std::vector<std::uint8_t> MakeFat12Image(const std::string& fill);
// The same for a volume of `kib` KiB that mkfs.fat makes with `mkfs_options`
// (e.g. "-F 16 -s 1").
std::vector<std::uint8_t> MakeFatImage(const std::string& mkfs_options, std::uint32_t kib, const std::string& fill);

}  // namespace qm::test
