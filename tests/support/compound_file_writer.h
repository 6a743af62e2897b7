#pragma once
// Writes small compound files (OLE2 structured storage) for tests: no
// Debian package writes .doc/.xls files without a whole office suite, so the
// tests build them here, laid out as the format prescribes.
#include <cstdint>
#include <string>
#include <vector>

namespace qm::test {

struct CompoundStream {
  // "Name" for a stream of the root, "Storage/Name" inside storages.
  std::string path;
  std::vector<std::uint8_t> data;
};

struct CompoundLayout {
  // 9 (512-byte sectors, version 3) or 12 (4096 bytes, version 4).
  std::uint16_t sector_shift = 9;
  // Puts the directory after the streams (writers that write it last), so
  // a large file's directory lies beyond its first bytes.
  bool directory_last = false;
};

// The file's bytes: header, FAT sectors (and DIFAT sectors when the FAT
// outgrows the header's 109 slots), directory, mini FAT, mini stream, then
// the large streams. Streams below 4096 bytes go into the mini stream.
std::vector<std::uint8_t> WriteCompoundFile(const std::vector<CompoundStream>& streams,
                                            CompoundLayout layout = {});

// A stream of `size` bytes filled with a repeating pattern.
std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed);

}  // namespace qm::test
