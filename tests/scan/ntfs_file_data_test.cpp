// Reading found files back from the NTFS fixture for previews: resident
// content from the record, non-resident data through the record's runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scan/file_start.h"
#include "scan/ntfs_reader.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

TEST(NtfsFileData, DeletedFilesReadBackByteForByte) {
  const auto source = test::OpenMemorySource(test::ReadGzFixture("ntfs.img.gz"));
  ASSERT_NE(source, nullptr);
  std::vector<std::uint8_t> boot(512);
  ASSERT_EQ(source->ReadSectors(0, 1, boot, 512), 512u);
  const auto layout = ReadNtfsBootSector(boot, 512);
  ASSERT_TRUE(layout);
  test::ScriptedFrontEnd front_end;
  OperationFlags flags;
  ResultStore store(front_end, flags, nullptr);
  NtfsReader reader(*source, *layout, store, flags, nullptr);
  ASSERT_TRUE(reader.LoadMftLayout());

  const struct {
    std::uint64_t record;
    const char* name;
    std::size_t size;
  } files[] = {{71, "report.pdf", 20000}, {70, "Meeting notes.txt", 300}};
  FileStartLoader loader;
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    FoundFile record{};
    record.start = file.record;
    record.size = static_cast<std::int64_t>(file.size);
    FileDataSource from;
    from.source = source.get();
    from.ntfs = &reader;
    const auto data = loader.LoadFileStart(record, from);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->size(), file.size + FileStartLoader::kSlack);
    EXPECT_EQ(std::string(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(file.size)),
              test::NumberedLines(file.name, file.size));
  }
  // Only as much as asked for, however large the file.
  FileDataSource from;
  from.source = source.get();
  from.ntfs = &reader;
  FoundFile report{};
  report.start = 71;
  report.size = 20000;
  const auto part = LoadFoundFileData(report, from, 100);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->size(), 100u);
  report.start = 1'000'000;  // beyond the MFT
  EXPECT_FALSE(LoadFoundFileData(report, from, 100));
}

}  // namespace
}  // namespace qm
