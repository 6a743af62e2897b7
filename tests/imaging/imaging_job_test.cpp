// Making images of drives, writing them back and expanding compressed ones,
// with the drives held in memory or in files and the user's answers scripted.
#include "imaging/imaging_job.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "common/le_reader.h"
#include "disk/compressed_image.h"
#include "imaging/block_pipeline.h"
#include "imaging/image_expansion.h"
#include "support/fixtures.h"
#include "support/log_lines.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

using test::LogLines;
using test::ScriptedFrontEnd;
using test::TempDir;

// Sectors whose bytes differ from sector to sector and within each.
std::vector<std::uint8_t> Pattern(std::size_t sectors, std::uint32_t bytes_per_sector = 512) {
  // Byte i is its sector number times 7 plus i modulo 251, cut to eight bits: byte 513 of 512-byte
  // sectors gives 1 * 7 + 11 = 18. As 251 does not divide the sector size, neighbouring sectors
  // start at different values, so a sector copied to the wrong place shows up in a comparison.
  std::vector<std::uint8_t> bytes(sectors * bytes_per_sector);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>((i / bytes_per_sector) * 7 + (i % 251));
  return bytes;
}

// A file that cannot be opened reads as empty rather than throwing, so a missing image shows up as
// a size or content mismatch in the calling test.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The sector counts of a compressed image's blocks, and their bytes inflated with zlib.
struct Inflated {
  std::vector<std::size_t> block_sectors;
  std::vector<std::uint8_t> bytes;
};
// Walks the blocks that follow the header, each a four-byte little-endian length and then that
// many bytes of zlib data. It decodes with zlib directly instead of the program's own reader, so
// an error shared by writer and reader cannot hide. The checks are EXPECT ones because ASSERT
// cannot be used in a function that returns a value.
Inflated InflateWithZlib(const std::vector<std::uint8_t>& image, std::uint32_t bytes_per_sector) {
  Inflated result;
  std::size_t at = kImageHeaderBytes;
  std::vector<std::uint8_t> block(kImageBlockBytes);
  while (at + 4 <= image.size()) {
    const std::uint32_t length = LeReader(std::span(image).subspan(at, 4)).U32(0);
    // uncompress takes the room in the buffer through this variable and leaves the real size in
    // it, so it has to be set afresh for each block.
    uLongf inflated = block.size();
    EXPECT_EQ(uncompress(block.data(), &inflated, image.data() + at + 4, length), Z_OK);
    // The last block may be shorter than the others, so its count comes from what was inflated and
    // not from the block size.
    result.block_sectors.push_back(inflated / bytes_per_sector);
    result.bytes.insert(result.bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(inflated));
    at += 4 + length;
  }
  // The walk has to end exactly at the end of the file: a raw image's four-byte trailer, or a
  // block cut short, would leave the two apart.
  EXPECT_EQ(at, image.size());
  return result;
}

// A drive in memory that raises the cancel flag once it has been read `reads` times.
class CancellingMedium : public MemoryMedium {
 public:
  // Only a reference to the flag is kept, so the flags have to outlive the medium.
  CancellingMedium(std::vector<std::uint8_t> bytes, std::atomic<bool>& cancel, int reads)
      : MemoryMedium(std::move(bytes)), cancel_(cancel), reads_left_(reads) {}
  IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // The flag goes up before the data is served, and the read itself still succeeds. With reads =
    // 3 the counter goes 2, 1, 0 and the third read raises it, so the job meets the cancel between
    // reads and not as a read error.
    if (--reads_left_ <= 0) cancel_ = true;
    return MemoryMedium::ReadAt(offset, out);
  }

 private:
  std::atomic<bool>& cancel_;
  mutable int reads_left_;
};

// A drive that becomes shorter once it has been read `reads` times (a
// stick pulled, an image file cut short meanwhile): from then on it holds
// its first `keep` bytes only.
class ShrinkingMedium : public MemoryMedium {
 public:
  ShrinkingMedium(std::vector<std::uint8_t> bytes, int reads, std::uint64_t keep)
      : MemoryMedium(std::move(bytes)), reads_left_(reads), keep_(keep) {}
  IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // fetch_sub returns the value before the subtraction, so reads = 2 serves two full reads (2,
    // then 1) and the third, which sees 0, is the first to meet the shorter drive.
    if (reads_left_.fetch_sub(1) > 0) return MemoryMedium::ReadAt(offset, out);
    // This has to come before the subtraction below, which would wrap around for an offset past
    // the end.
    if (offset >= keep_) return {};
    // A read across the new end gets only the part before it. With 3000 sectors kept, a 1 MiB read
    // from sector 2048 is served 952 sectors, and the rest of the caller's buffer is left as it
    // was.
    return MemoryMedium::ReadAt(offset, out.first(std::min<std::uint64_t>(out.size(), keep_ - offset)));
  }
  std::optional<std::uint64_t> SizeBytes() const override {
    // The size drops as soon as the last full read has been counted, so it can already be the
    // smaller one before any read comes back short.
    return reads_left_.load() > 0 ? MemoryMedium::SizeBytes() : keep_;
  }

 private:
  // Mutable because ReadAt is const and still has to count.
  mutable std::atomic<int> reads_left_;
  std::uint64_t keep_;
};

// Nothing is in use and no path lies on the drive, unless a test says so.
ImagingChecks FreeDevices() {
  // An empty optional means the device is free; a test that wants it busy returns the reason as
  // text, which is then shown to the user.
  return ImagingChecks{[](const std::string&) { return std::optional<std::string>(); },
                       [](const std::filesystem::path&, const std::string&) { return false; }};
}

// One run of an imaging job with all it touches: the scripted answers, the flags, the log and the
// summary. Tests make a new one for each run, so counts of log lines, messages and questions
// belong to that run alone.
struct Imaging {
  ScriptedFrontEnd front_end;
  OperationFlags flags;
  LogLines log;
  // Shared with the job, which fills it in, so the counts can be read here after the job itself is
  // gone.
  std::shared_ptr<ImagingSummary> summary = std::make_shared<ImagingSummary>();

  // Builds the job and runs it to its end before returning, so everything can be checked straight
  // afterwards. Without an opener the paths are opened as real files; tests of drives in memory
  // pass their own.
  JobEnd Image(ImagingRequest request, MediumOpener opener = OpenFileMedium, ImagingChecks checks = FreeDevices()) {
    JobContext context{front_end, flags, &log, front_end.progress};
    // Overrides whatever the request says, so the jobs run with more than one thread on any
    // machine.
    request.threads = 2;
    return ImagingJobFor(std::move(request), summary, std::move(opener), std::move(checks)).run(context);
  }
  // Looks for a part of a message's text, and only among messages: questions are kept in a list of
  // their own.
  bool Said(std::string_view text) const {
    for (const Message& message : front_end.messages)
      if (message.text.find(text) != std::string::npos) return true;
    return false;
  }
};

ImagingRequest CreateRequest(const std::filesystem::path& image, bool compress = false) {
  ImagingRequest request;
  request.mode = ImagingMode::Create;
  // Only a name here: the openers written in these tests ignore it and hand out their own medium.
  request.device_path = "memory-drive";
  request.image_path = image.string();
  request.compress = compress;
  return request;
}

ImagingRequest WriteRequest(const std::filesystem::path& image, const std::filesystem::path& target) {
  ImagingRequest request;
  request.mode = ImagingMode::Write;
  request.device_path = target.string();
  request.image_path = image.string();
  return request;
}

// A numbered disk gives Disk_ and its number; anything else gives the last part of the device path
// and _Drive. _Zip goes in before _Image.bin when the image is compressed, so /dev/nvme0n1p2
// becomes nvme0n1p2_Drive_Zip_Image.bin.
TEST(ImageCreate, TheProposedFileNameTellsTheDriveAndWhetherItIsCompressed) {
  const struct {
    DriveEntry source;
    bool compress;
    const char* name;
  } cases[] = {
      {{"Disk 2 /dev/sdc (7.45 GB)", DriveKind::Physical, "/dev/sdc"}, false, "Disk_2_Image.bin"},
      {{"Disk 12 /dev/loop3 (1.41 MB)", DriveKind::Physical, "/dev/loop3"}, true, "Disk_12_Zip_Image.bin"},
      {{"/dev/sdb1 USB (7.45 GB)", DriveKind::Removable, "/dev/sdb1"}, false, "sdb1_Drive_Image.bin"},
      {{"/dev/nvme0n1p2 (100 GB)", DriveKind::Logical, "/dev/nvme0n1p2"}, true, "nvme0n1p2_Drive_Zip_Image.bin"},
      // A disk line without its number names the device instead.
      {{"Disk /dev/sdd", DriveKind::Physical, "/dev/sdd"}, false, "sdd_Drive_Image.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProposedImageName(c.source, c.compress), c.name) << c.source.text;
}

TEST(ImageCreate, RawImageIsTheSectorsAndTheTrailer) {
  TempDir dir;
  const std::vector<std::uint8_t> drive = Pattern(1000);
  Imaging run;
  EXPECT_EQ(run.Image(CreateRequest(dir.File("a.bin")), MemoryOpener(drive)), JobEnd::Completed);
  const std::vector<std::uint8_t> image = ReadAll(dir.File("a.bin"));
  // 1000 * 512 bytes of sectors and the four bytes of the trailer.
  ASSERT_EQ(image.size(), 512004u);
  EXPECT_TRUE(std::equal(drive.begin(), drive.end(), image.begin()));
  // The trailer is the sector size as a little-endian number: 0, 2, 0, 0 is 0x200, or 512.
  EXPECT_EQ(std::vector<std::uint8_t>(image.end() - 4, image.end()), (std::vector<std::uint8_t>{0, 2, 0, 0}));
  EXPECT_EQ(run.summary->sectors_done, 1000u);
  EXPECT_EQ(run.log.CountContaining("Disk imaging completed successfully"), 1u);
  // Only sectors count as saved: 512000 / 1024 is 500.00 KB, without the trailer.
  EXPECT_EQ(run.log.CountContaining("500.00 KB of 500.00 KB Saved"), 1u);
  EXPECT_EQ(run.front_end.progress.Detail(), "500.00 KB of 500.00 KB Saved");
  EXPECT_EQ(run.front_end.progress.ShortSavedText(), "500.00 KB Saved");
  // An image can hold any file of the drive, so other users of the machine must not be able to
  // read it.
  EXPECT_EQ(std::filesystem::status(dir.File("a.bin")).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
}

TEST(ImageCreate, CompressedImageHasTheHeaderAndBlocksOf256Sectors) {
  TempDir dir;
  const std::vector<std::uint8_t> drive = Pattern(1000);
  Imaging run;
  EXPECT_EQ(run.Image(CreateRequest(dir.File("z.bin"), true), MemoryOpener(drive)), JobEnd::Completed);
  const std::vector<std::uint8_t> image = ReadAll(dir.File("z.bin"));
  LeReader header(image);
  EXPECT_EQ(header.U32(0), 0x5F32FE01u);
  // The sector count is a 64-bit field at byte 4, straight after the first 32-bit value.
  EXPECT_EQ(header.U64(4), 1000u);
  EXPECT_EQ(header.U32(12), 0x76540001u);
  const Inflated inflated = InflateWithZlib(image, 512);
  // 3 * 256 + 232 = 1000: the last block holds only what is left and is not padded.
  EXPECT_EQ(inflated.block_sectors, (std::vector<std::size_t>{256, 256, 256, 232}));
  EXPECT_EQ(inflated.bytes, drive);
  EXPECT_EQ(run.log.CountContaining("Image file is being compressed"), 1u);
  EXPECT_EQ(run.log.CountContaining("Image compressed from 500.00 KB to"), 1u);
}

TEST(ImageCreate, RangeCopiesFromItsFirstSectorUpToItsEnd) {
  TempDir dir;
  const std::vector<std::uint8_t> drive = Pattern(1000);
  Imaging run;
  ImagingRequest request = CreateRequest(dir.File("r.bin"));
  request.range = SectorRange::Make(100, 300);
  EXPECT_EQ(run.Image(request, MemoryOpener(drive)), JobEnd::Completed);
  const std::vector<std::uint8_t> image = ReadAll(dir.File("r.bin"));
  // The range's end is exclusive: 100 to 300 is 200 sectors, and sector 300 itself is not copied.
  // The trailer follows a range just as it does a whole drive.
  ASSERT_EQ(image.size(), 200u * 512 + 4);
  EXPECT_TRUE(std::equal(image.begin(), image.end() - 4, drive.begin() + 100 * 512));
  EXPECT_EQ(run.log.CountContaining("Imaging sectors 100 to 300"), 1u);
  EXPECT_EQ(run.front_end.progress.Detail(), "100.00 KB of 100.00 KB Saved");
  // The cluster map shows the copy's way across the drive.
  EXPECT_EQ(run.front_end.progress.position_sector.load(), 300u);
  // Both positions are counted from the start of the drive and not of the range, so they end at
  // 300 and not at 200.
  EXPECT_EQ(run.front_end.progress.position_end.load(), 300u);
}

TEST(ImageCreate, ImageOfADiskStartsAtItsSectorZeroWhateverVolumeItHolds) {
  TempDir dir;
  std::vector<std::uint8_t> disk = Pattern(2048);
  // The volume starts at sector 2048, 1 MiB into the disk. An image that began at the volume would
  // lose the sectors before it, and the size check below would fail.
  const std::vector<std::uint8_t> volume = test::SmallFat16(952, 4);
  disk.insert(disk.end(), volume.begin(), volume.end());
  Imaging run;
  EXPECT_EQ(run.Image(CreateRequest(dir.File("d.bin")), MemoryOpener(disk)), JobEnd::Completed);
  const std::vector<std::uint8_t> image = ReadAll(dir.File("d.bin"));
  ASSERT_EQ(image.size(), disk.size() + 4);
  EXPECT_TRUE(std::equal(disk.begin(), disk.end(), image.begin()));
}

TEST(ImageCreate, InvalidRangesAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  // The first range is empty, as its end is exclusive; the second ends one sector past the drive's
  // 1000.
  for (const auto& [first, last] : {std::pair<std::uint64_t, std::uint64_t>{300, 300}, {0, 1001}}) {
    Imaging run;
    ImagingRequest request = CreateRequest(dir.File("bad.bin"));
    request.range = SectorRange::Make(first, last);
    EXPECT_EQ(run.Image(request, MemoryOpener(Pattern(1000))), JobEnd::Failed);
    EXPECT_TRUE(run.Said("Please select a valid start and end sector value.")) << first << "-" << last;
    // The range has to be checked before the image file is created, or a refused request would
    // leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.bin")));
  }
}

TEST(ImageCreate, CancelledRawImageStillEndsWithItsTrailer) {
  TempDir dir;
  Imaging run;
  // The medium raises the same flag the job watches through its context, so the cancel always
  // comes at a known read and does not depend on timing.
  const auto opener = [&](const std::string&, Access) {
    // 1 MiB runs: the third read of 4000 sectors cancels after two runs.
    return OpenedMedium{std::make_unique<CancellingMedium>(Pattern(8000), run.flags.cancel, 3), 0};
  };
  EXPECT_EQ(run.Image(CreateRequest(dir.File("c.bin")), opener), JobEnd::Cancelled);
  const std::vector<std::uint8_t> image = ReadAll(dir.File("c.bin"));
  ASSERT_GT(image.size(), 4u);
  EXPECT_LT(image.size(), 8000u * 512);
  // Whole sectors plus four bytes: a cancel must not leave part of a sector in front of the
  // trailer, or the sectors could not be told from it.
  EXPECT_EQ(image.size() % 512, 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(image.end() - 4, image.end()), (std::vector<std::uint8_t>{0, 2, 0, 0}));
  EXPECT_TRUE(run.Said("Imaging of drive has been aborted."));
  EXPECT_EQ(run.log.CountContaining("Disk imaging cancelled by user"), 1u);
}

// A compressed image cut short by a cancel: its header names exactly the
// sectors of the blocks written, so it expands to them.
TEST(ImageCreate, CancelledCompressedImageHeaderNamesTheBlocksWritten) {
  TempDir dir;
  Imaging run;
  const std::vector<std::uint8_t> drive = Pattern(8000);
  const auto opener = [&](const std::string&, Access) {
    // Opening reads once, then a read per block of 256 sectors.
    return OpenedMedium{std::make_unique<CancellingMedium>(drive, run.flags.cancel, 6), 0};
  };
  EXPECT_EQ(run.Image(CreateRequest(dir.File("c.bin"), true), opener), JobEnd::Cancelled);
  const std::vector<std::uint8_t> image = ReadAll(dir.File("c.bin"));
  // Parsed from the finished file, so this is the count as it stands after the cancel, not the
  // 8000 sectors the job set out to copy.
  const std::optional<ImageHeader> header = ParseImageHeader(image);
  ASSERT_TRUE(header);
  const Inflated blocks = InflateWithZlib(image, 512);
  EXPECT_GT(header->sector_count, 0u);
  EXPECT_LT(header->sector_count, 8000u);
  // The header and the blocks have to agree exactly. A count that is too high would send a reader
  // past the last block, and one that is too low would drop sectors that were saved.
  EXPECT_EQ(blocks.bytes.size(), header->sector_count * 512);
  EXPECT_TRUE(std::equal(blocks.bytes.begin(), blocks.bytes.end(), drive.begin()));
  EXPECT_EQ(run.log.CountContaining("Disk imaging cancelled by user"), 1u);
}

TEST(ImageCreate, UnreadableSectorsBecomeZerosAndAreCountedAndLogged) {
  TempDir dir;
  const std::vector<std::uint8_t> drive = Pattern(1000);
  const auto opener = [&](const std::string&, Access) {
    auto medium = std::make_unique<MemoryMedium>(drive);
    // Sectors 10 to 12 fail as one run and sector 600 alone, both well inside larger reads, so the
    // job has to save the good sectors around them.
    medium->FailReads(10 * 512, 3 * 512, EIO);
    medium->FailReads(600 * 512, 512, EIO);
    return OpenedMedium{std::move(medium), 0};
  };
  for (const bool compress : {false, true}) {
    // An image left from the round before would bring up the overwrite question, and with no
    // answer scripted the run would end as cancelled.
    std::filesystem::remove(dir.File("u.bin"));
    Imaging run;
    EXPECT_EQ(run.Image(CreateRequest(dir.File("u.bin"), compress), opener), JobEnd::Partial);
    std::vector<std::uint8_t> expected = drive;
    std::fill(expected.begin() + 10 * 512, expected.begin() + 13 * 512, 0);
    std::fill(expected.begin() + 600 * 512, expected.begin() + 601 * 512, 0);
    const std::vector<std::uint8_t> image = ReadAll(dir.File("u.bin"));
    // Only a raw image has the trailer to take off before comparing; the compressed one is exactly
    // its inflated blocks.
    const std::vector<std::uint8_t> sectors =
        compress ? InflateWithZlib(image, 512).bytes : std::vector<std::uint8_t>(image.begin(), image.end() - 4);
    EXPECT_EQ(sectors, expected) << compress;
    EXPECT_EQ(run.summary->unreadable, 4u);
    // Neighbouring bad sectors share one line. Both numbers are inclusive here, unlike the end of
    // an imaged range, so a single sector reads 600 to 600.
    EXPECT_EQ(run.log.CountContaining("Sectors 10 to 12 could not be read - written as zeros"), 1u);
    EXPECT_EQ(run.log.CountContaining("Sectors 600 to 600 could not be read - written as zeros"), 1u);
    EXPECT_TRUE(run.Said("4 sectors could not be read")) << compress;
    // A copy with holes must not be logged as a success, even though the image is complete in
    // length.
    EXPECT_EQ(run.log.CountContaining("completed successfully"), 0u);
  }
}

// The sectors a drive no longer holds once it has become shorter are
// unreadable ones, not zeros that pass for a whole copy.
TEST(ImageCreate, SectorsADriveLosesDuringTheCopyAreUnreadable) {
  TempDir dir;
  const std::vector<std::uint8_t> drive = Pattern(8000);
  const auto opener = [&](const std::string&, Access) {
    // Opening reads the image's first bytes, the copy its first run of sectors.
    return OpenedMedium{std::make_unique<ShrinkingMedium>(drive, 2, 3000 * 512), 0};
  };
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "raw");
    std::filesystem::remove(dir.File("s.bin"));
    Imaging run;
    EXPECT_EQ(run.Image(CreateRequest(dir.File("s.bin"), compress), opener), JobEnd::Partial);
    std::vector<std::uint8_t> expected = drive;
    // The image keeps the length of the drive as it was at the start; the 5000 sectors lost, 3000
    // to 7999, are zeros.
    std::fill(expected.begin() + 3000 * 512, expected.end(), 0);
    const std::vector<std::uint8_t> image = ReadAll(dir.File("s.bin"));
    const std::vector<std::uint8_t> sectors =
        compress ? InflateWithZlib(image, 512).bytes : std::vector<std::uint8_t>(image.begin(), image.end() - 4);
    EXPECT_TRUE(sectors == expected);
    EXPECT_EQ(run.summary->unreadable, 5000u);
    // The lost sectors span many reads, yet they are logged as one range: a run of bad sectors
    // carries on from one read to the next.
    EXPECT_EQ(run.log.CountContaining("Sectors 3000 to 7999 could not be read - written as zeros"), 1u);
    EXPECT_TRUE(run.Said("5000 sectors could not be read"));
  }
}

TEST(ImageCreate, AnExistingImageIsReplacedOnlyWhenTheUserAgrees) {
  TempDir dir;
  const std::string path = dir.WriteFile("old.bin", {1, 2, 3});
  Imaging refused;
  // No answer is scripted, which counts as a refusal, so the old file has to stay as it was.
  EXPECT_EQ(refused.Image(CreateRequest(path), MemoryOpener(Pattern(10))), JobEnd::Cancelled);
  ASSERT_EQ(refused.front_end.questions.size(), 1u);
  EXPECT_EQ(refused.front_end.questions[0].text, path + " already exists!\r\nDo you wish to overwrite the file?");
  EXPECT_EQ(ReadAll(path).size(), 3u);
  Imaging agreed;
  agreed.front_end.Script(Reply::Yes);
  EXPECT_EQ(agreed.Image(CreateRequest(path), MemoryOpener(Pattern(10))), JobEnd::Completed);
  EXPECT_EQ(ReadAll(path).size(), 10u * 512 + 4);
}

TEST(ImageCreate, AnImageIsNeverWrittenOverItsOwnSource) {
  TempDir dir;
  const std::string path = dir.WriteFile("self.bin", Pattern(10));
  Imaging run;
  ImagingRequest request = CreateRequest(path);
  request.device_path = path;
  // The user would agree to overwriting, so only the check against the source can stop the run.
  // Without it the file would be emptied before it was read.
  run.front_end.Script(Reply::Yes);
  EXPECT_EQ(run.Image(request), JobEnd::Failed);
  EXPECT_TRUE(run.Said("the source being read: it cannot be replaced"));
  EXPECT_EQ(ReadAll(path), Pattern(10));
}

// The write target: a file standing in for a drive of `sectors` sectors.
std::filesystem::path Target(const TempDir& dir, std::size_t sectors, std::uint8_t fill = 0xEE) {
  // The fill byte marks what the job has not touched, so a stray write past the image or after a
  // refusal shows up.
  return dir.WriteFile("target.img", std::vector<std::uint8_t>(sectors * 512, fill));
}

TEST(ImageWrite, SmallerTargetGetsWhatFitsAndThePartialMessage) {
  TempDir dir;
  const std::vector<std::uint8_t> sectors = Pattern(2000);
  std::vector<std::uint8_t> raw = sectors;
  // The sector size trailer, added by hand as a raw image would have it; it must not count as data
  // to be written.
  raw.insert(raw.end(), {0, 2, 0, 0});
  const std::string image = dir.WriteFile("big.bin", raw);
  const auto target = Target(dir, 1500);
  Imaging run;
  run.front_end.Script(Reply::Yes);
  EXPECT_EQ(run.Image(WriteRequest(image, target)), JobEnd::Partial);
  EXPECT_EQ(ReadAll(target), std::vector<std::uint8_t>(sectors.begin(), sectors.begin() + 1500 * 512));
  EXPECT_TRUE(run.Said("Insufficient disk space. The image has been paritially written to disk."));
  EXPECT_EQ(run.summary->sectors_done, 1500u);
}

TEST(ImageWriteThreads, LargerTargetKeepsWhatLiesBeyondTheImage) {
  TempDir dir;
  for (const bool compressed : {false, true}) {
    const std::vector<std::uint8_t> sectors = Pattern(1000);
    Imaging create;
    ASSERT_EQ(create.Image(CreateRequest(dir.File("src.bin"), compressed), MemoryOpener(sectors)),
              JobEnd::Completed);
    const auto target = Target(dir, 5000);
    Imaging run;
    run.front_end.Script(Reply::Yes);
    EXPECT_EQ(run.Image(WriteRequest(dir.File("src.bin"), target)), JobEnd::Completed) << compressed;
    std::vector<std::uint8_t> expected = sectors;
    // The 4000 sectors after the image have to keep their fill. The raw image's trailer would show
    // here too if it were written as data after sector 999.
    expected.resize(5000 * 512, 0xEE);
    EXPECT_EQ(ReadAll(target), expected) << compressed;
    EXPECT_EQ(run.log.CountContaining("Writing of the image has completed successfully"), 1u);
    ASSERT_EQ(run.front_end.questions.size(), 1u);
    EXPECT_EQ(run.front_end.questions[0].text,
              "src.bin has been selected to write to " + target.string() +
                  ".\r\nThis operation will erase all the data on " + target.string() +
                  ".\r\nAre you sure you want to proceed?");
    // Otherwise the next round's create would meet this file, ask whether to replace it and be
    // cancelled.
    std::filesystem::remove(dir.File("src.bin"));
  }
}

TEST(ImageWrite, DifferentSectorSizesAskFirst) {
  TempDir dir;
  const std::vector<std::uint8_t> sectors = Pattern(100, 4096);
  std::vector<std::uint8_t> raw = sectors;
  // 0x1000, the 4096-byte sector size, lowest byte first; this is what the job compares with the
  // target's 512.
  raw.insert(raw.end(), {0, 0x10, 0, 0});
  const std::string image = dir.WriteFile("4k.bin", raw);
  const auto target = Target(dir, 1000);
  Imaging refused;
  // Answers are used in the order they are scripted: the question about erasing comes first and
  // the one about sector sizes second.
  refused.front_end.Script(Reply::Yes);  // erase
  refused.front_end.Script(Reply::No);   // sector sizes
  EXPECT_EQ(refused.Image(WriteRequest(image, target)), JobEnd::Cancelled);
  ASSERT_EQ(refused.front_end.questions.size(), 2u);
  EXPECT_EQ(refused.front_end.questions[1].text,
            "The image was created on a disk with 4096 byte physical sectors. The target disk has 512 byte "
            "physical sectors.\r\nIf the image is written to the target disk then it may not function correctly. "
            "Are you sure you want to proceed?");
  // Refusing the second question has to leave the target whole, so nothing may be written between
  // the two.
  EXPECT_EQ(ReadAll(target), std::vector<std::uint8_t>(1000 * 512, 0xEE));

  Imaging agreed;
  agreed.front_end.Script(Reply::Yes);
  agreed.front_end.Script(Reply::Yes);
  EXPECT_EQ(agreed.Image(WriteRequest(image, target)), JobEnd::Completed);
  // Sectors are counted in the target's size: 100 * 4096 / 512 = 800.
  EXPECT_EQ(agreed.summary->sectors_done, 800u);
  const std::vector<std::uint8_t> written = ReadAll(target);
  EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), written.begin()));
}

TEST(ImageWrite, RefusedWhenTheTargetIsInUseOrNotConfirmed) {
  TempDir dir;
  const std::string image = dir.WriteFile("i.bin", Pattern(10));
  const auto target = Target(dir, 20);
  Imaging in_use;
  // The answer stays unused: a target in use is refused before any question is asked, as the empty
  // list of questions below shows.
  in_use.front_end.Script(Reply::Yes);
  ImagingChecks mounted = FreeDevices();
  mounted.in_use = [](const std::string&) { return std::optional<std::string>("/dev/loop9p1 is mounted on /mnt"); };
  EXPECT_EQ(in_use.Image(WriteRequest(image, target), OpenFileMedium, mounted), JobEnd::Failed);
  EXPECT_TRUE(in_use.Said("/dev/loop9p1 is mounted on /mnt"));
  EXPECT_TRUE(in_use.front_end.questions.empty());

  Imaging declined;
  EXPECT_EQ(declined.Image(WriteRequest(image, target)), JobEnd::Cancelled);
  EXPECT_EQ(declined.log.CountContaining("Image write cancelled by user"), 1u);
  EXPECT_EQ(ReadAll(target), std::vector<std::uint8_t>(20 * 512, 0xEE));
}

TEST(ImageWrite, TruncatedCompressedImageFailsWithTheReadError) {
  TempDir dir;
  Imaging create;
  ASSERT_EQ(create.Image(CreateRequest(dir.File("t.bin"), true), MemoryOpener(Pattern(1000))), JobEnd::Completed);
  // Only the end of the last block is lost, so the header and the blocks before it still read well
  // and the failure comes after the job has started writing.
  std::filesystem::resize_file(dir.File("t.bin"), std::filesystem::file_size(dir.File("t.bin")) - 10);
  const auto target = Target(dir, 1000);
  Imaging run;
  run.front_end.Script(Reply::Yes);
  EXPECT_EQ(run.Image(WriteRequest(dir.File("t.bin"), target)), JobEnd::Failed);
  EXPECT_TRUE(run.Said("An error occured reading the image file."));
  EXPECT_TRUE(run.Said("Imaging of drive has been aborted."));
}

// Runs an expansion to its end inside the constructor. If no job is started, end stays empty,
// which sets a refusal apart from a job that ran and failed.
struct Expanded {
  ScriptedFrontEnd front_end;
  OperationFlags flags;
  LogLines log;
  std::shared_ptr<ExpansionSummary> summary = std::make_shared<ExpansionSummary>();
  std::optional<JobEnd> end;

  Expanded(const std::filesystem::path& image, const std::filesystem::path& output) {
    ExpansionRequest request;
    request.image_path = image.string();
    request.threads = 2;
    // The callback stands for the user choosing where to save, and always answers with the given
    // output.
    const std::optional<Job> job = StartDecompression(
        request, front_end, [&](const std::string&) { return std::optional(output.string()); }, summary);
    if (!job) return;
    JobContext context{front_end, flags, &log, front_end.progress};
    end = job->run(context);
  }
  bool Said(std::string_view text) const {
    for (const Message& message : front_end.messages)
      if (message.text == text) return true;
    return false;
  }
};

TEST(ImageExpansion, ExpandsIntoThePlainSectorsWithoutATrailer) {
  TempDir dir;
  const std::vector<std::uint8_t> drive = Pattern(1000);
  Imaging create;
  ASSERT_EQ(create.Image(CreateRequest(dir.File("z.bin"), true), MemoryOpener(drive)), JobEnd::Completed);
  const Expanded expanded(dir.File("z.bin"), dir.File("plain.bin"));
  EXPECT_EQ(expanded.end, JobEnd::Completed);
  // Equality of the whole file also shows that no trailer was added: the result is the bare
  // sectors, not a raw image.
  EXPECT_EQ(ReadAll(dir.File("plain.bin")), drive);
  EXPECT_TRUE(expanded.summary->register_output);
  EXPECT_EQ(expanded.summary->sectors_done, 1000u);
  EXPECT_EQ(expanded.front_end.progress.position_sector.load(), 1000u);
  EXPECT_EQ(expanded.front_end.progress.position_end.load(), 1000u);
  EXPECT_EQ(expanded.log.CountContaining("Image uncompressed from"), 1u);
  EXPECT_EQ(expanded.log.CountContaining("to 500.00 KB"), 1u);
  EXPECT_TRUE(expanded.Said("Drive image has extracted successfully."));
}

TEST(ImageExpansion, TruncatedImageFailsWithBothMessagesAndRegistersNothing) {
  TempDir dir;
  Imaging create;
  ASSERT_EQ(create.Image(CreateRequest(dir.File("z.bin"), true), MemoryOpener(Pattern(1000))), JobEnd::Completed);
  std::filesystem::resize_file(dir.File("z.bin"), std::filesystem::file_size(dir.File("z.bin")) - 1);
  const Expanded expanded(dir.File("z.bin"), dir.File("plain.bin"));
  EXPECT_EQ(expanded.end, JobEnd::Failed);
  // Exactly these two, in this order: the cause first, then the outcome.
  ASSERT_EQ(expanded.front_end.messages.size(), 2u);
  EXPECT_EQ(expanded.front_end.messages[0].text, "An error occured reading the image file.");
  EXPECT_EQ(expanded.front_end.messages[1].text, "Unable to read the image file");
  EXPECT_FALSE(expanded.summary->register_output);
}

TEST(ImageExpansion, RefusesToExpandAnImageOverItself) {
  TempDir dir;
  Imaging create;
  ASSERT_EQ(create.Image(CreateRequest(dir.File("z.bin"), true), MemoryOpener(Pattern(300))), JobEnd::Completed);
  const auto before = ReadAll(dir.File("z.bin"));
  // The chosen output is the image itself. Opening it for writing would destroy the only source,
  // so the refusal has to come before any job exists.
  const Expanded expanded(dir.File("z.bin"), dir.File("z.bin"));
  EXPECT_FALSE(expanded.end.has_value());
  EXPECT_EQ(ReadAll(dir.File("z.bin")), before);
}

// The leading mark is dropped, _Zip is taken out and a lower-case disk gets its capital. A name
// without the _Zip_Image ending, or no name at all, falls back to Drive_Image.bin.
TEST(ImageExpansion, ProposesANameFromTheImagesName) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"* C_Drive_Zip_Image.bin", "C_Drive_Image.bin"},
      {"* Disk_1_Zip_Image.bin", "Disk_1_Image.bin"},
      {"* disk_2_Zip_Image.bin", "Disk_2_Image.bin"},
      {"* backup.bin", "Drive_Image.bin"},
      {"", "Drive_Image.bin"},
  };
  for (const auto& [display, proposed] : cases) EXPECT_EQ(ProposedExpansionName(display), proposed) << display;
}

TEST(BlockPipelineThreads, ResultsComeBackInTheOrderTheBlocksWentIn) {
  BlockPipeline pipeline(
      [] {
        return [](std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
          // Uneven work, so that threads finish out of order.
          if (in[0] % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          // Turns the block round, so {n, 0, 1} becomes {1, 0, n} and the block's number is found
          // at index 2 of the result.
          out.assign(in.rbegin(), in.rend());
          // Only block 255 reports failure, though it still fills its output: a failed block has
          // to keep its place in the order and its bytes.
          return in[0] != 255;
        };
      },
      4);
  std::vector<int> seen;
  int next = 0;
  // Fills every free slot, then takes one result, until all 256 blocks have gone in and come out.
  // Taking the oldest frees the slot the next block needs.
  while (next < 256 || pipeline.Pending() > 0) {
    while (next < 256 && pipeline.HasFreeSlot()) {
      pipeline.Input().assign({static_cast<std::uint8_t>(next), 0, 1});
      pipeline.Submit();
      ++next;
    }
    const BlockPipeline::Result result = pipeline.WaitOldest();
    // The size of seen is the number of the block expected next, so the failure has to arrive with
    // block 255 and with no other.
    EXPECT_EQ(result.ok, seen.size() != 255);
    ASSERT_EQ(result.bytes.size(), 3u);
    // The result is read before ReleaseOldest gives its slot back for another block.
    seen.push_back(result.bytes[2]);
    pipeline.ReleaseOldest();
  }
  std::vector<int> expected(256);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace qm
