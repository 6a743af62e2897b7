/*
 * Builds the volume images that tests scan and opens them as sector sources. An image is unpacked
 * from a gzip fixture, written field by field or made by shell tools in a temporary folder, and is
 * passed on as a byte vector that the OpenMemorySource functions wrap. Failures come back as an
 * empty vector or a null pointer.
 */
#include "support/fixtures.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/le_reader.h"

#include "disk/medium.h"
#include "support/temp_dir.h"

namespace qm::test {

std::vector<std::uint8_t> ReadGzFile(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  int read = 0;
  while ((read = gzread(file, chunk, sizeof chunk)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + read);
  // gzread gives 0 at the end and a negative number on an error; a partly unpacked file is dropped
  // rather than returned as if whole.
  const bool failed = read < 0;
  gzclose(file);
  if (failed) return {};
  return bytes;
}

std::vector<std::uint8_t> ReadGzFixture(const std::string& file_name) {
  return ReadGzFile((std::filesystem::path(QM_FIXTURE_DIR) / file_name).string());
}

std::string NumberedLines(const std::string& name, std::size_t size) {
  std::string text;
  // With the name a.txt each line takes 18 bytes, so a size of 40 gives two full lines and 4 bytes
  // of a third.
  for (int line = 1; text.size() < size; ++line) {
    char row[512];
    std::snprintf(row, sizeof row, "%s line %06d\n", name.c_str(), line);
    text += row;
  }
  text.resize(size);
  return text;
}

std::vector<std::uint8_t> SmallFat16(std::uint32_t sectors, std::uint32_t sectors_per_fat) {
  std::vector<std::uint8_t> bytes(std::size_t{sectors} * 512, 0);
  bytes[0] = 0xEB;
  PutLe(&bytes[0x0B], 512, 2);
  bytes[0x0D] = 1;
  PutLe(&bytes[0x0E], 1, 2);
  bytes[0x10] = 1;
  PutLe(&bytes[0x11], 16, 2);
  // The field has 16 bits, so `sectors` must stay below 65536.
  PutLe(&bytes[0x13], sectors, 2);
  PutLe(&bytes[0x16], sectors_per_fat, 2);
  bytes[510] = 0x55;
  bytes[511] = 0xAA;
  return bytes;
}

std::unique_ptr<SectorSource> OpenMemorySource(std::vector<std::uint8_t> bytes) {
  auto source = std::make_unique<SectorSource>(MemoryOpener(std::move(bytes)));
  if (source->OpenImage("memory") != OpenStatus::Opened) return nullptr;
  return source;
}

std::unique_ptr<SectorSource> OpenMemorySource(std::vector<std::uint8_t> bytes,
                                               const std::vector<ByteRange>& unreadable) {
  auto medium = std::make_unique<MemoryMedium>(std::move(bytes));
  for (const ByteRange& range : unreadable) medium->FailReads(range.offset, range.length, EIO);
  // The opener moves the medium out of a local variable, so it can serve one open, made here
  // before the return.
  auto source = std::make_unique<SectorSource>(
      [&medium](const std::string&, Access) { return OpenedMedium{std::move(medium), 0}; });
  if (source->OpenImage("memory") != OpenStatus::Opened) return nullptr;
  return source;
}

std::vector<std::uint8_t> NtfsWithBadReportSize() {
  std::vector<std::uint8_t> image = ReadGzFixture("ntfs.img.gz");
  constexpr std::size_t kRecord = 4 * 4096 + 71 * 1024;  // the MFT at cluster 4, record 71
  if (image.size() < kRecord + 1024) return {};
  LeReader r(std::span<const std::uint8_t>(image).subspan(kRecord, 1024));
  // Walks the attributes from the offset stored at byte 20, adding each one's own length. A zero
  // length would loop forever, and the margin of 64 keeps the reads at `at` + 48 inside the
  // record.
  for (std::size_t at = r.U16(20); at + 64 <= 1024 && r.U32(at) != 0xFFFFFFFF && r.U32(at + 4) > 0;
       at += r.U32(at + 4)) {
    if (r.U32(at) == 0x80 && r.U8(at + 8) != 0 && r.U64(at + 48) == 20000) {
      // Byte 4 of the little-endian size holds bits 32 to 39, so 0x04 flips bit 34.
      image[kRecord + at + 48 + 4] ^= 0x04;
      return image;
    }
  }
  return {};
}

std::vector<std::uint8_t> MakeFat12Image(const std::string& fill) { return MakeFatImage("-F 12", 1440, fill); }

std::vector<std::uint8_t> MakeFatImage(const std::string& mkfs_options, std::uint32_t kib, const std::string& fill) {
  const TempDir dir;
  const std::string image = dir.File("fat.img").string();
  // Runs in the temporary folder so that relative names in `fill` land there; a user's PATH may
  // lack the sbin folders that hold mkfs.fat.
  const std::string command = "cd '" + dir.path().string() + "' && export IMG='" + image +
                              "' MTOOLS_SKIP_CHECK=1 PATH=\"$PATH:/usr/sbin:/sbin\" && "
                              "mkfs.fat -C " + mkfs_options + " \"$IMG\" " + std::to_string(kib) +
                              " >/dev/null && { " + fill + "; } >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(image, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qm::test
