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

// A sector source opened as an image over the bytes (volume start 0);
// nullptr when the source refused them.
std::unique_ptr<SectorSource> OpenMemorySource(std::vector<std::uint8_t> bytes);

}  // namespace qm::test
