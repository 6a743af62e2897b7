// Reading found files back from the NTFS fixture: resident content from the
// record, non-resident data through the record's runs, and a disk that
// fails a sector of a file's data.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "disk/medium.h"
#include "scan/file_start.h"
#include "scan/ntfs_reader.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

// The fixture opened as an image in memory, with its master file table
// read; the medium fails to read the byte at `failing_byte` when given.
class NtfsVolume {
 public:
  explicit NtfsVolume(std::optional<std::uint64_t> failing_byte = std::nullopt)
      : store_(front_end_, flags_, nullptr) {
    source_ = std::make_unique<SectorSource>([failing_byte](const std::string&, Access) {
      auto medium = std::make_unique<MemoryMedium>(test::ReadGzFixture("ntfs.img.gz"));
      if (failing_byte) medium->FailReads(*failing_byte, 1, EIO);
      return OpenedMedium{std::move(medium), 0};
    });
    if (source_->OpenImage("ntfs") != OpenStatus::Opened) return;
    std::vector<std::uint8_t> boot(512);
    if (source_->ReadSectors(0, 1, boot, 512) != 512) return;
    const auto layout = ReadNtfsBootSector(boot, 512);
    if (!layout) return;
    reader_.emplace(*source_, *layout, store_, flags_, nullptr);
    if (!reader_->LoadMftLayout()) reader_.reset();
  }

  const NtfsReader* Reader() const { return reader_ ? &*reader_ : nullptr; }
  FileDataSource From() const {
    FileDataSource from;
    from.source = source_.get();
    from.ntfs = Reader();
    return from;
  }

 private:
  test::ScriptedFrontEnd front_end_;
  OperationFlags flags_;
  ResultStore store_;
  std::unique_ptr<SectorSource> source_;
  std::optional<NtfsReader> reader_;
};

FoundFile RecordOf(std::uint64_t number, std::int64_t size) {
  FoundFile record{};
  record.start = number;
  record.size = size;
  return record;
}

TEST(NtfsFileData, DeletedFilesReadBackByteForByte) {
  const NtfsVolume volume;
  ASSERT_NE(volume.Reader(), nullptr);
  const struct {
    std::uint64_t record;
    const char* name;
    std::size_t size;
  } files[] = {{71, "report.pdf", 20000}, {70, "Meeting notes.txt", 300}};
  FileStartLoader loader;
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const auto data = loader.LoadFileStart(RecordOf(file.record, static_cast<std::int64_t>(file.size)),
                                           volume.From());
    ASSERT_TRUE(data);
    ASSERT_EQ(data->size(), file.size + FileStartLoader::kSlack);
    EXPECT_EQ(std::string(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(file.size)),
              test::NumberedLines(file.name, file.size));
  }
  // Only as much as asked for, however large the file.
  const auto part = LoadFoundFileData(RecordOf(71, 20000), volume.From(), 100);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->size(), 100u);
  EXPECT_FALSE(LoadFoundFileData(RecordOf(1'000'000, 20000), volume.From(), 100));  // beyond the MFT
}

// One sector of report.pdf's data cannot be read: that sector alone reads as
// zeros, and the reader counts it with its volume sector.
TEST(NtfsFileData, AnUnreadableSectorCostsOnlyItself) {
  const NtfsVolume good;
  ASSERT_NE(good.Reader(), nullptr);
  const auto located = good.Reader()->LocateFileData(71);
  ASSERT_TRUE(located);
  ASSERT_FALSE(located->runs.empty());
  const std::uint64_t bad =
      located->runs[0].start_cluster * good.Reader()->Layout().sectors_per_cluster + 3;

  const NtfsVolume failing(bad * 512 + 20);
  ASSERT_NE(failing.Reader(), nullptr);
  FileReader reader(failing.From());
  std::string data;
  EXPECT_EQ(reader.Read(RecordOf(71, 20000), UINT64_MAX,
                        [&](std::span<const std::uint8_t> part) {
                          data.append(part.begin(), part.end());
                          return true;
                        }),
            FileDataOutcome::Delivered);
  std::string expected = test::NumberedLines("report.pdf", 20000);
  std::fill_n(expected.begin() + 3 * 512, 512, '\0');
  EXPECT_TRUE(data == expected);
  EXPECT_EQ(reader.Unreadable().count, 1u);
  EXPECT_EQ(reader.Unreadable().ranges, (std::vector<SectorRange>{*SectorRange::Make(bad, bad)}));
}

}  // namespace
}  // namespace qm
