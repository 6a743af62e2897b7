// The Advanced and Complete scans on real volumes (mkntfs + ntfs-3g, mkfs.fat
// + mtools), whole and damaged the way users damage them: what the log says,
// which files are found, and that their bytes read back exactly.
#include "scan/deep_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "carving/carve_samples.h"
#include "scan/fast_scan.h"
#include "scan/file_data.h"
#include "support/fixtures.h"
#include "support/log_lines.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Cancels the scan once the store has taken `after` files.
class CancellingFrontEnd : public test::ScriptedFrontEnd {
 public:
  OperationFlags* flags = nullptr;
  std::uint32_t after = 0;
  void ListCountChanged(std::uint32_t count) override {
    ScriptedFrontEnd::ListCountChanged(count);
    if (after > 0 && count >= after) flags->cancel = true;
  }
};

// One scan of a source, and what it found: "path|name" -> the bytes a
// recovery would write.
struct ScanRun {
  explicit ScanRun(std::unique_ptr<SectorSource> opened) : source(std::move(opened)) {}

  DeepScanOutcome Deep(ScanType type) {
    front_end.flags = &flags;
    ScanSettings settings;
    settings.type = type;
    DeepScan scan(*source, store, flags, &log, front_end, settings, "image");
    const DeepScanOutcome outcome = scan.Run();
    state = scan.State();
    volume = scan.TakeVolume();
    return outcome;
  }
  void Fast() {
    FastScan scan(*source, store, flags, &log, front_end, ScanSettings{}, "image");
    scan.Run();
    volume = scan.TakeVolume();
  }
  std::map<std::string, Bytes> Files() const {
    std::map<std::string, Bytes> files;
    for (std::uint32_t i = 0; i < store.Count(); ++i) {
      const FoundFile& record = store.Record(i);
      const std::int64_t size = record.size;
      auto data = LoadFoundFileData(record, volume->Data(), static_cast<std::uint64_t>(size));
      files[std::string(store.PathText(record)) + "|" + store.Text(record.name)] = data.value_or(Bytes{});
    }
    return files;
  }
  // The log's lines, without their time stamps' absence mattering.
  std::string Log() const {
    std::string all;
    for (const std::string& line : log.Lines()) all += line;
    return all;
  }

  std::unique_ptr<SectorSource> source;
  OperationFlags flags;
  CancellingFrontEnd front_end;
  test::LogLines log;
  ResultStore store{front_end, flags, &log};
  DeepScanState state;
  std::unique_ptr<Volume> volume;
};

// True when the lines appear in the log in this order.
::testing::AssertionResult InOrder(const std::string& log, std::initializer_list<const char*> lines) {
  std::size_t at = 0;
  for (const char* line : lines) {
    const std::size_t found = log.find(line, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing in order: " << line << "\n" << log;
    at = found + 1;
  }
  return ::testing::AssertionSuccess();
}

std::string NameOf(const std::string& key) { return key.substr(key.find('|') + 1); }

// The one file in `folder` whose name ends in `suffix` (a deleted FAT file
// has lost its first letter).
const Bytes& FileIn(const std::map<std::string, Bytes>& files, const std::string& folder, const std::string& suffix) {
  static const Bytes none;
  for (const auto& [key, bytes] : files) {
    if (key.starts_with(folder + "|") && key.ends_with(suffix)) return bytes;
  }
  ADD_FAILURE() << "no " << suffix << " in " << folder;
  return none;
}

// ---- NTFS ----

Bytes NtfsFixture() { return test::ReadGzFixture("ntfs.img.gz"); }

// What the Fast scan reads from the whole volume: the reference every deep
// result is held to, by name (deep scans rebuild paths their own way).
std::map<std::string, Bytes> FastFilesByName() {
  ScanRun fast(test::OpenMemorySource(NtfsFixture()));
  fast.Fast();
  std::map<std::string, Bytes> by_name;
  for (auto& [key, bytes] : fast.Files()) by_name[NameOf(key)] = bytes;
  return by_name;
}

void ExpectSameFilesAsFastScan(const std::map<std::string, Bytes>& found, const std::map<std::string, Bytes>& fast) {
  std::map<std::string, Bytes> by_name;
  for (const auto& [key, bytes] : found) by_name[NameOf(key)] = bytes;
  for (const auto& [name, bytes] : fast) {
    // A deep scan cannot tell a recycle bin's $R and $I files from the
    // volume's own $ files without their folder, and leaves both out.
    if (name.starts_with('$')) continue;
    SCOPED_TRACE(name);
    const auto it = by_name.find(name);
    ASSERT_NE(it, by_name.end());
    EXPECT_TRUE(it->second == bytes);
  }
}

TEST(DeepScanNtfs, AdvancedReadsAnIntactMftThroughItsOwnRecordWithoutASweep) {
  const auto fast = FastFilesByName();
  ASSERT_GT(fast.size(), 20u);
  ScanRun run(test::OpenMemorySource(NtfsFixture()));
  ASSERT_EQ(run.Deep(ScanType::Advanced), DeepScanOutcome::Completed);
  // The MFT starts at cluster 4 of 8 sectors.
  EXPECT_TRUE(InOrder(run.Log(), {"Advanced Scan Started\r\n", "NTFS File System Detected\r\n",
                                  "MFT Located at Sector offset 32\r\n", "Total clusters 4096\r\n",
                                  "Sectors per cluster 8\r\n", "Verifying directory structures\r\n",
                                  "Checking for file overlaps\r\n", "Scan has completed - "}));
  EXPECT_EQ(run.Log().find("Complete Scan"), std::string::npos);
  EXPECT_TRUE(run.state.mft_walked);
  const auto found = run.Files();
  ExpectSameFilesAsFastScan(found, fast);
  // Active files too, with their folders.
  EXPECT_TRUE(found.contains("\\|keep.txt"));
}

TEST(DeepScanNtfs, CompleteSweepsFromSectorOneAndReadsRecordsWhereTheyLie) {
  const auto fast = FastFilesByName();
  ScanRun run(test::OpenMemorySource(NtfsFixture()));
  ASSERT_EQ(run.Deep(ScanType::Complete), DeepScanOutcome::Completed);
  EXPECT_TRUE(InOrder(run.Log(), {"Complete Scan Started\r\n", "NTFS File System Detected\r\n",
                                  "Total clusters 4096\r\n", "Sectors per cluster 8\r\n"}));
  EXPECT_EQ(run.Log().find("MFT Located"), std::string::npos);
  EXPECT_FALSE(run.state.mft_walked);
  EXPECT_EQ(run.state.mft_location, 1);
  ExpectSameFilesAsFastScan(run.Files(), fast);
}

TEST(DeepScanNtfs, DamagedVolumesStillGiveTheirFiles) {
  const auto fast = FastFilesByName();
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    const char* line;
  } const cases[] = {
      // The MFT is found from the records the probe meets.
      {"boot sector wiped", [](Bytes& image) { std::fill(image.begin(), image.begin() + 512, 0); },
       "MFT Located at Sector offset 32\r\n"},
      // The MFT's first 16 records (sectors 32-63) are gone, its own among
      // them: the Complete scan reads every record where it lies.
      {"MFT start overwritten",
       [](Bytes& image) { std::fill(image.begin() + 32 * 512, image.begin() + 64 * 512, 0xE5); },
       "Attempting Complete Scan\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image = NtfsFixture();
    c.damage(image);
    ScanRun run(test::OpenMemorySource(std::move(image)));
    ASSERT_EQ(run.Deep(ScanType::Advanced), DeepScanOutcome::Completed);
    EXPECT_NE(run.Log().find(c.line), std::string::npos) << run.Log();
    ExpectSameFilesAsFastScan(run.Files(), fast);
  }
}

// Records 1024 bytes long found by the sweep at sectors 2n and 2n + 1 both
// get number n; recovery finds the second one sector later.
TEST(DeepScanNtfs, ARecordAtAnOddSectorIsReadFromThere) {
  Bytes image = NtfsFixture();
  // Move every MFT record one sector on: the sweep meets them at odd sectors.
  const std::size_t mft = 32 * 512;
  const std::size_t length = 400 * 1024;
  std::memmove(image.data() + mft + 512, image.data() + mft, length);
  std::fill(image.begin(), image.begin() + 512, 0);  // no boot sector to find the MFT by
  ScanRun run(test::OpenMemorySource(std::move(image)));
  ASSERT_EQ(run.Deep(ScanType::Complete), DeepScanOutcome::Completed);
  const auto fast = FastFilesByName();
  const auto found = run.Files();
  // Resident files live in their records: each must read back whole.
  int resident = 0;
  for (const auto& [key, bytes] : found) {
    const auto it = fast.find(NameOf(key));
    if (it == fast.end() || it->second.size() > 700) continue;
    ++resident;
    EXPECT_TRUE(bytes == it->second) << key;
  }
  EXPECT_GT(resident, 5);

  // Results kept and reloaded later reopen the volume from its record: the
  // records are read where the sweep found them, the same bytes again.
  const VolumeContext context{*run.source, run.store, run.flags, nullptr, {}, nullptr};
  run.volume = ReopenVolume(context, run.volume->Record());
  ASSERT_TRUE(run.volume);
  EXPECT_TRUE(run.Files() == found);
}

TEST(DeepScanNtfs, UnreadableSectorsCostOnlyThemselvesAndAreLogged) {
  const auto fast = FastFilesByName();
  // Sectors 20,000-20,099 hold no file's record or data.
  ScanRun run(test::OpenMemorySource(NtfsFixture(), {{20'000 * 512, 100 * 512}}));
  ASSERT_EQ(run.Deep(ScanType::Complete), DeepScanOutcome::Completed);
  EXPECT_EQ(run.log.CountContaining("Sectors 20000 to 20099 could not be read - searched as zeros\r\n"), 1u)
      << run.Log();
  ExpectSameFilesAsFastScan(run.Files(), fast);
}

TEST(DeepScan, ASingleFileIsAnnouncedAsOne) {
  test::CarveImage image;
  image.Place(test::RiffFile("RMID", 700));
  image.PadSectors(64);
  ScanRun run(test::OpenMemorySource(image.Bytes()));
  ASSERT_EQ(run.Deep(ScanType::Complete), DeepScanOutcome::Completed);
  EXPECT_NE(run.Log().find("Scan has completed - 1 File found  (0 Active and 1 Deleted)\r\n"), std::string::npos)
      << run.Log();
}

// ---- FAT ----

// A sparse FAT32 volume of 2.1 GiB written by mtools: large enough to be
// taken as FAT32 by its size, quick to sweep as its holes are skipped.
struct FatVolume {
  test::TempDir dir;
  std::string image = dir.File("fat32.img").string();
  Bytes jpeg = test::JpegFile("-restart 2");
  Bytes png = test::PictureFile("300x200", "p.png");
  Bytes bin = Bytes(300'000, 0x5A);

  bool Make() {
    if (jpeg.empty() || png.empty()) return false;
    std::ofstream(dir.File("a.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    std::ofstream(dir.File("b.png"), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    std::ofstream(dir.File("c.bin"), std::ios::binary).write(reinterpret_cast<const char*>(bin.data()), bin.size());
    return Shell("truncate -s 2200M fat32.img && mkfs.fat -F 32 -n OLD fat32.img && "
                 "mmd -i fat32.img ::/Photos ::/Photos/2024 && mcopy -i fat32.img a.jpg ::/Photos/2024/a.jpg && "
                 "mcopy -i fat32.img b.png ::/Photos/b.png && mcopy -i fat32.img c.bin ::/c.bin && "
                 "mdel -i fat32.img ::/Photos/b.png");
  }
  bool Shell(const std::string& commands) const {
    return std::system(("cd '" + dir.path().string() + "' && (" + commands + ") >/dev/null 2>&1").c_str()) == 0;
  }
  ScanRun Open() const {
    auto source = std::make_unique<SectorSource>();
    EXPECT_EQ(source->OpenImage(image), OpenStatus::Opened);
    return ScanRun(std::move(source));
  }
};

TEST(DeepScanFat, AdvancedFallsBackToCompleteAndFindsFilesByFolderAndContent) {
  FatVolume volume;
  if (!volume.Make()) GTEST_SKIP() << "mtools, cjpeg or ImageMagick missing (tools/install_deps.sh)";
  ScanRun run = volume.Open();
  ASSERT_EQ(run.Deep(ScanType::Advanced), DeepScanOutcome::Completed);
  EXPECT_TRUE(InOrder(run.Log(), {"Advanced Scan Started\r\n", "Scan has completed but no files were found\r\n",
                                  "Attempting Complete Scan\r\n", "FAT 32 File System Detected\r\n",
                                  "Sectors per cluster 8\r\n", "Verifying directory structures\r\n",
                                  "Linking files to directory structures\r\n", "Scan has completed - "}));
  EXPECT_TRUE(run.state.fat_usable);
  const auto files = run.Files();
  // The root has no "." entry: its volume label tells it.
  EXPECT_TRUE(FileIn(files, "\\", "|c.bin") == volume.bin);
  EXPECT_TRUE(FileIn(files, "\\Photos\\2024\\", "|a.jpg") == volume.jpeg);
  EXPECT_TRUE(FileIn(files, "\\Photos\\", ".png") == volume.png);
  EXPECT_TRUE(FileIn(files, "\\Discovered", "|Discovered_1.jpg") == volume.jpeg);
  EXPECT_TRUE(FileIn(files, "\\Discovered", "|Discovered_1.png") == volume.png);
}

TEST(DeepScanFat, AQuickFormattedVolumeKeepsItsFilesInItsOldFoldersAndByContent) {
  FatVolume volume;
  if (!volume.Make() || !volume.Shell("mkfs.fat -F 32 -n NEW fat32.img"))
    GTEST_SKIP() << "mtools, cjpeg or ImageMagick missing (tools/install_deps.sh)";
  ScanRun run = volume.Open();
  ASSERT_EQ(run.Deep(ScanType::Complete), DeepScanOutcome::Completed);
  // The new, empty allocation table still tells the entry width.
  EXPECT_NE(run.Log().find("FAT 32 File System Detected\r\n"), std::string::npos);
  const auto files = run.Files();
  // The root's cluster was cleared by the format, and with it the name of
  // \Photos; the folders below it were not: 2024 keeps its name behind the
  // cut-path mark, the file deleted from \Photos has no folder left.
  EXPECT_TRUE(FileIn(files, "\\...\\2024\\", "|a.jpg") == volume.jpeg);
  EXPECT_TRUE(FileIn(files, "\\Lost", ".png") == volume.png);
  EXPECT_TRUE(FileIn(files, "\\Discovered", "|Discovered_1.jpg") == volume.jpeg);
  EXPECT_TRUE(FileIn(files, "\\Discovered", "|Discovered_1.png") == volume.png);
  // A file found in its folder and the same file found by its content lie at
  // the same sector, so neither counts as overlapping the other.
  std::map<std::string, std::uint64_t> sectors;
  for (std::uint32_t i = 0; i < run.store.Count(); ++i) {
    const FoundFile& record = run.store.Record(i);
    const std::int32_t extent = record.first_extent;
    ASSERT_GE(extent, 0);
    sectors[run.store.Text(record.name)] = run.store.Extents()[static_cast<std::size_t>(extent)].start;
    EXPECT_EQ(std::uint32_t{record.overlap_count}, 0u) << run.store.Text(record.name);
  }
  EXPECT_EQ(sectors.at("a.jpg"), sectors.at("Discovered_1.jpg"));
  // Nothing else: no file made up from the new file system's structures.
  for (const auto& [key, bytes] : files) {
    if (key.find("a.jpg") != std::string::npos || key.find(".png") != std::string::npos ||
        key.find("Discovered_1.jpg") != std::string::npos)
      continue;
    ADD_FAILURE() << "unexpected " << key;
  }
}

TEST(DeepScanFat, ACancelDuringTheSweepStillSettlesAnalysesAndAnnounces) {
  FatVolume volume;
  if (!volume.Make()) GTEST_SKIP() << "mtools, cjpeg or ImageMagick missing (tools/install_deps.sh)";
  ScanRun run = volume.Open();
  run.front_end.after = 1;
  ASSERT_EQ(run.Deep(ScanType::Complete), DeepScanOutcome::Completed);
  const std::string log = run.Log();
  EXPECT_TRUE(InOrder(log, {"Cancel - aborting at sector offset ", "Total clusters ", "Sectors per cluster ",
                            "Scan cancelled by user\r\n", "Checking for file overlaps\r\n",
                            "Scan has completed - "}));
  // Stopped after the chunk that gave the first file: the next chunk's sector.
  const std::size_t at = log.find("Cancel - aborting at sector offset ") + 35;
  const std::uint64_t sector = std::stoull(log.substr(at));
  EXPECT_EQ(sector % 1024, 0u);
  EXPECT_LT(sector, run.state.total_sectors);
  EXPECT_GE(run.store.Count(), 1u);
  EXPECT_EQ(run.front_end.messages.back().text, "You may now select the files you wish to recover.");
}

// A disk over 2 TiB: files beyond sector 2^32 are found where they lie and
// read back from there (a 32-bit sector number would wrap to the disk's start).
TEST(DeepScan, FilesBeyondTheFirst2To32SectorsAreFoundAndReadFromTheirPlace) {
  const Bytes jpeg = test::JpegFile("");
  const Bytes png = test::PictureFile("200x150", "c.png");
  if (jpeg.empty() || png.empty()) GTEST_SKIP() << "cjpeg or ImageMagick missing (tools/install_deps.sh)";
  test::TempDir dir;
  const std::string image = dir.File("big.img").string();
  // Sparse: only the two files take room on the disk.
  if (std::system(("truncate -s 2200G '" + image + "'").c_str()) != 0) GTEST_SKIP() << "no sparse files here";
  const std::uint64_t beyond = (std::uint64_t{1} << 32) + 1000;
  const std::uint64_t across = (std::uint64_t{1} << 32) - 3;  // runs over sector 2^32
  {
    std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(beyond * 512));
    out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    out.seekp(static_cast<std::streamoff>(across * 512));
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    ASSERT_TRUE(out.good());
  }
  // The Advanced scan probes the whole disk for MFT records first; both
  // step over the holes.
  for (const ScanType type : {ScanType::Complete, ScanType::Advanced}) {
    auto source = std::make_unique<SectorSource>();
    ASSERT_EQ(source->OpenImage(image), OpenStatus::Opened);
    ScanRun run(std::move(source));
    ASSERT_EQ(run.Deep(type), DeepScanOutcome::Completed);
    ASSERT_EQ(run.store.Count(), 2u);
    std::map<std::string, std::uint64_t> starts;
    for (std::uint32_t i = 0; i < run.store.Count(); ++i)
      starts[run.store.Text(run.store.Record(i).name)] = run.store.Record(i).start;
    EXPECT_EQ(starts.at("Discovered_1.jpg"), beyond);
    EXPECT_EQ(starts.at("Discovered_1.png"), across);
    const auto files = run.Files();
    EXPECT_TRUE(FileIn(files, "\\Discovered", "|Discovered_1.jpg") == jpeg);
    EXPECT_TRUE(FileIn(files, "\\Discovered", "|Discovered_1.png") == png);
  }
}

TEST(DeepScan, AllocationTableWidthByItsFirstSector) {
  const auto sector = [](std::initializer_list<std::uint8_t> head, bool words32, bool words16) {
    Bytes s(512, 0);
    std::copy(head.begin(), head.end(), s.begin());
    // Entries 5, 6, 7, 8, 9: the start of a chain.
    for (std::uint32_t i = 0; i < 5; ++i) {
      const std::uint32_t word32 = 5 + i;
      const std::uint16_t word16 = static_cast<std::uint16_t>(5 + i);
      if (words32) std::memcpy(&s[(10 + i) * 4], &word32, 4);
      if (words16) std::memcpy(&s[(20 + i) * 2], &word16, 2);
    }
    return s;
  };
  struct Case {
    Bytes sector;
    std::optional<FileSystemKind> kind;
  } const cases[] = {
      {sector({0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}, true, false), FileSystemKind::Fat32},
      {sector({0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, true), FileSystemKind::Fat16},
      {sector({0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}, false, false), FileSystemKind::Fat32},
      {sector({0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, false, false), FileSystemKind::Fat32},
      {sector({0xF8, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x04, 0x00}, false, false), FileSystemKind::Fat16},
      {sector({0xF8, 0xFF, 0xFF, 0x7F}, false, false), std::nullopt},
      {sector({0xF0, 0xFF, 0xFF, 0xFF}, true, false), std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(AllocationTableKind(cases[i].sector), cases[i].kind) << i;
  EXPECT_EQ(KindBySize(32'768), FileSystemKind::Fat12);
  EXPECT_EQ(KindBySize(32'769), FileSystemKind::Fat16);
  EXPECT_EQ(KindBySize(4'194'305), FileSystemKind::Fat32);
}

TEST(DeepScan, AnUnreadableFirstSectorAbortsWithTheBootSectorMessage) {
  // The volume begins at sector 5, which cannot be read.
  auto source = test::OpenMemorySource(Bytes(64 * 512, 0), {{5 * 512, 512}});
  ASSERT_TRUE(source);
  source->SetVolumeStart(5);
  ScanRun run(std::move(source));
  EXPECT_EQ(run.Deep(ScanType::Complete), DeepScanOutcome::Aborted);
  EXPECT_NE(run.Log().find("Scan aborted - insufficient file system data\r\n"), std::string::npos);
  ASSERT_FALSE(run.front_end.messages.empty());
  EXPECT_EQ(run.front_end.messages.back().text, "Unable to locate the boot sector! Cannot proceed with recovery.");
  EXPECT_EQ(run.volume, nullptr);
}

}  // namespace
}  // namespace qm
