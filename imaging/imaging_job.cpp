/*
 * Copies a drive into an image file, raw or compressed, or writes such an image back onto a drive.
 * ImagingJobFor wraps a request into a job that builds one ImagingWorker and runs it: the checks
 * first, then the copy, then a common end that finishes the file, closes both sides and tells the
 * user. The copy loops share current_, the next sector on the drive, which moves only after a
 * successful write, so it says how much of the output is good at any stop. Compressed copies read
 * ahead through a BlockPipeline, while writing stays in order on the job's thread. Errors set
 * failed_, which Going tests between steps.
 */
#include "imaging/imaging_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "common/file_io.h"
#include "common/log_sink.h"
#include "common/progress.h"
#include "common/text.h"
#include "disk/compressed_image.h"
#include "disk/device_use.h"
#include "disk/image_sink.h"
#include "disk/output_file.h"
#include "disk/raw_image.h"
#include "disk/sector_source.h"
#include "disk/source_opening.h"
#include "disk/unreadable_sector_log.h"
#include "imaging/block_pipeline.h"

namespace qm {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(kTickMilliseconds);
// Raw copies move this many blocks per read and write: big sequential
// transfers, and progress still moves every megabyte.
constexpr std::uint32_t kRawRunBlocks = 8;
// A read that fails is tried again in pieces of this many sectors, and a
// piece that still fails one sector at a time, so a bad sector costs only
// itself without reading a dying drive sector by sector.
constexpr std::uint32_t kSalvagePieceSectors = 16;

constexpr char kFileErrorCaption[] = "File Error";
constexpr char kReadImageError[] = "An error occured reading the image file.";
constexpr char kWriteImageError[] = "An error occured writing the image file.";
constexpr char kCompressError[] = "An error occured compressing the image file.";
constexpr char kUncompressError[] = "An error occured uncompressing the image file.";
constexpr char kUnableToReadImage[] = "Unable to read the image file";
constexpr char kInvalidCaption[] = "Invalid selection";
constexpr char kSameSource[] = "The source of an image and the drive being imaged cannot be the same.";
constexpr char kCancelledLog[] = "Disk imaging cancelled by user\r\n";
constexpr char kCompletedStatus[] = "Drive Imaging Completed";

// Cuts at either kind of slash. A path that ends in one gives an empty name, which
// ProposedImageName replaces.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// The pattern must hold exactly two %llu; a result longer than 255 characters is cut.
std::string Format(const char* pattern, std::uint64_t a, std::uint64_t b) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
  return text;
}

std::string SizeOf(std::uint64_t sectors, std::uint32_t bytes_per_sector) {
  return FormatSize(static_cast<double>(sectors) * bytes_per_sector);
}

// Serves a single Run in one of two modes. Positions and counts on the drive (start_, end_,
// current_, base_, whole_) are in the drive's sectors of s_ bytes; si_ and total_ describe the
// image being written back. The request, summary, context, opener and checks are held by reference
// and must outlive the worker.
class ImagingWorker {
 public:
  ImagingWorker(const ImagingRequest& request, ImagingSummary& summary, JobContext& context,
                const MediumOpener& opener, const ImagingChecks& checks)
      : request_(request),
        summary_(summary),
        context_(context),
        front_end_(context.front_end),
        flags_(context.flags),
        progress_(context.progress),
        opener_(opener),
        checks_(checks),
        source_(opener),
        sink_(opener),
        unreadable_(context.log, "written as zeros") {}

  // The Prepare methods return nothing when the copy may go on. A refusal leaves before `started`
  // is set and bypasses End, so no trailer is written and no closing message shown. Once StartCopy
  // has run, every path goes through End, whatever happened.
  JobEnd Run() {
    const bool create = request_.mode == ImagingMode::Create;
    const std::optional<JobEnd> refused = create ? PrepareCreate() : PrepareWrite();
    if (refused) return *refused;
    summary_.started = true;
    StartCopy();
    if (create) {
      Create();
    } else if (ExamineImage()) {
      Write();
    }
    return End();
  }

 private:
  // ---- Checks before anything is written -------------------------------

  std::optional<JobEnd> PrepareCreate() {
    Log("\r\n");
    Log("Disk imaging started\r\n");
    if (!OpenSource()) return JobEnd::Failed;
    s_ = source_.BytesPerSector();
    const std::uint64_t count = source_.SectorCount();
    end_ = count;
    if (request_.range) {
      // Last is exclusive, like end_. On a drive of 1000 sectors, 0 to 1000 is the whole drive,
      // while 500 to 500 (empty) and 0 to 1001 are refused.
      if (request_.range->First() >= request_.range->Last() || request_.range->Last() > count) {
        Tell("Please select a valid start and end sector value.", kInvalidCaption);
        return JobEnd::Failed;
      }
      start_ = request_.range->First();
      end_ = request_.range->Last();
    }
    const ScannedSource imaged{request_.device_path, source_.IsImage()};
    switch (CheckOutputFile(front_end_, request_.image_path, "the drive image", imaged, checks_.same_device)) {
      case OutputCheck::Go: break;
      case OutputCheck::Refused: return JobEnd::Failed;
      case OutputCheck::Declined: Log(kCancelledLog); return JobEnd::Cancelled;
    }
    // The file about to be replaced gives its room back.
    struct stat existing {};
    const std::uint64_t reclaimed = lstat(request_.image_path.c_str(), &existing) == 0 ? existing.st_size : 0;
    const std::optional<std::uint64_t> free = FreeBytesAt(FolderOf(request_.image_path));
    // The full size is asked for even when compressing, since how far the data shrinks is not
    // known beforehand. 2048 sectors of 512 bytes need 1,048,576 bytes plus the header or trailer.
    const std::uint64_t needed = (end_ - start_) * s_ + (request_.compress ? kImageHeaderBytes : kImageTrailerBytes);
    // When the free space cannot be found out, the copy goes ahead; running out then shows up as a
    // write error.
    if (free && needed > *free + reclaimed) {
      Tell("Insufficient disk space to create drive image.", "Out of space!");
      Log("Disk imaging aborted due to insufficient disk space\r\n");
      return JobEnd::Failed;
    }
    // The file is created last, so a refusal by the checks above leaves no new file behind.
    if (!CreateImageFile()) return JobEnd::Failed;
    Log(DeviceText() + " Selected\r\n");
    return std::nullopt;
  }

  // Asks and tries again for as long as the user says yes, but only for statuses not named here. A
  // compressed or empty image and a denied access would not change by retrying.
  bool OpenSource() {
    while (true) {
      const OpenStatus status = source_.OpenToCopy(request_.device_path);
      switch (status) {
        case OpenStatus::Opened: return true;
        case OpenStatus::CompressedImage:
          Tell("The image file is compressed. Expand it first, then image the expanded file.", "Unable to proceed");
          return false;
        case OpenStatus::AccessDenied: Tell(std::string(kDriveAccessDeniedText), "Drive Error"); return false;
        case OpenStatus::EmptyImage: Tell("The selected image is empty.", "Unable to proceed"); return false;
        default:
          if (AskYes("The drive is not ready.\r\nWould you like to try again?", "Drive Error", Icon::Warning))
            continue;
          return false;
      }
    }
  }

  bool CreateImageFile() {
    // A disk image holds everything on the disk: only its owner may read it.
    FreshFile image = CreateFreshFile(request_.image_path, 0600);
    image_fd_ = std::move(image.fd);
    if (image_fd_.Valid()) return true;
    if (image.removal_failed) {
      Tell("Unable to overwrite existing image file. Please check the file is no longer in use and you have "
           "access to change it.",
           "Image file is in use");
    } else {
      Tell("An error occured creating the image file. Please check you have enough disk space and the disk and "
           "the path specified is correct.",
           "Unable to create image file");
    }
    Log("Disk imaging aborted due to file creation failure\r\n");
    return false;
  }

  std::optional<JobEnd> PrepareWrite() {
    Log("\r\n");
    Log("Image write started\r\n");
    Log(request_.image_path + " Image Selected\r\n");
    OpenedMedium opened = opener_(request_.image_path, Access::Scan);
    if (!opened.medium) {
      Tell("Unable to open the image file.", kFileErrorCaption);
      Log("Disk imaging aborted due to file open error\r\n");
      return JobEnd::Failed;
    }
    image_ = std::move(opened.medium);
    // Besides naming the same thing twice, the image may be a file that lies on the target drive;
    // writing would then destroy the image while it is being read.
    if (IsSameSource(request_.image_path, request_.device_path) ||
        SameDevice(request_.image_path, request_.device_path)) {
      Tell(kSameSource, kInvalidCaption);
      return JobEnd::Failed;
    }
    const std::optional<std::string> reason =
        checks_.in_use ? checks_.in_use(request_.device_path) : DeviceInUseReason(request_.device_path);
    if (reason) return RefuseInUse(*reason);
    // The drive is opened before the user confirms, so a yes is not followed by a failure to open
    // it. No sectors are written until Write.
    if (!sink_.Open(request_.device_path)) {
      // The sink hands out only the error's text, so a busy drive is recognised by comparing it
      // with the system's message for EBUSY.
      if (sink_.LastOsError() == std::generic_category().message(EBUSY))
        return RefuseInUse("another program has it open");
      Tell("Unable to open " + DeviceText() + " for writing:\r\n" + sink_.LastOsError(), "Drive Error");
      Log("Image write aborted: the drive could not be opened\r\n");
      return JobEnd::Failed;
    }
    Log(DeviceText() + " Selected\r\n");
    const std::string name = FileName(request_.image_path);
    if (!AskYes(name + " has been selected to write to " + DeviceText() + ".\r\nThis operation will erase all the data on " +
                    DeviceText() + ".\r\nAre you sure you want to proceed?",
                "Warning", Icon::Warning)) {
      Log("Image write cancelled by user\r\n");
      return JobEnd::Cancelled;
    }
    s_ = sink_.BytesPerSector();
    // The drive's whole size for now; ExamineImage lowers it when the image is smaller.
    end_ = sink_.SectorCount();
    return std::nullopt;
  }

  JobEnd RefuseInUse(const std::string& reason) {
    Tell(DeviceText() + " cannot be written while it is in use: " + reason + ".\r\nUnmount it first.", "Drive in use");
    Log("Image write aborted: the drive is in use\r\n");
    return JobEnd::Failed;
  }

  bool SameDevice(const std::string& path, const std::string& device) const {
    if (checks_.same_device) return checks_.same_device(path, device);
    return PathIsOnDevice(path, device);
  }

  // ---- The copy ---------------------------------------------------------

  void StartCopy() {
    // Write mode learns its end from the image: the texts are set once it is known.
    base_ = end_ - start_;
    whole_ = end_ - start_;
    StartProgress(progress_, Operation::Imaging, "Drive imaging in progress.",
                  static_cast<std::int64_t>(std::time(nullptr)), 0.0, request_.progress_options);
    SetSourceText(end_);
    progress_.position_sector = start_;
    progress_.position_end = end_;
    if (request_.mode == ImagingMode::Create && request_.range)
      Log(Format("Imaging sectors %llu to %llu\r\n", start_, end_));
    current_ = start_;
  }

  // "Image File: name (size)", the label cut at the name's first '.'.
  void SetSourceText(std::uint64_t sectors) {
    std::string label = "Image File: " + FileName(request_.image_path);
    // The cut comes before the size is added, so a '.' in the size survives: "disk.bin" gives
    // "Image File: disk" and then the size in brackets.
    label = label.substr(0, label.find('.'));
    progress_.SetSourceText(label + " (" + SizeOf(sectors, s_) + ")");
  }

  void Create() {
    if (request_.compress) {
      // The header promises the full range before any block exists. If the copy stops early,
      // RewriteHeader corrects it.
      const auto header = EncodeImageHeader(end_ - start_, s_);
      if (!WriteImage(header)) return;
      // Set only once the header is in the file; End takes a value above zero as proof that there
      // is a header to rewrite.
      image_bytes_ = header.size();
      Log("Image file is being compressed\r\n");
      CreateCompressed();
    } else {
      CreateRaw();
    }
  }

  std::uint32_t SectorsPerBlock(std::uint32_t bytes_per_sector) const {
    // A sector larger than a block would give 0, and the loops would never advance; such a drive
    // gets one sector per block.
    return std::max<std::uint32_t>(kImageBlockBytes / bytes_per_sector, 1);
  }

  void CreateRaw() {
    const std::uint32_t run = SectorsPerBlock(s_) * kRawRunBlocks;
    std::vector<std::uint8_t> buffer(std::size_t{run} * s_);
    while (current_ < end_ && Going()) {
      // The last run is shorter: with runs of 2048 sectors, 5000 sectors go as 2048, 2048 and 904.
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(run, end_ - current_));
      const std::span<std::uint8_t> sectors = std::span(buffer).first(std::size_t{n} * s_);
      ReadDevice(current_, sectors);
      source_.WillRead(current_ + n, run);
      // Asked again after the read, which can take long on a bad drive. A run dropped here is not
      // counted, so current_ still matches what is in the file.
      if (!Going() || !WriteImage(sectors)) break;
      current_ += n;
      Advanced(n);
    }
  }

  // Two positions move through the drive: `next` is how far it has been read, current_ how far the
  // blocks have reached the file. With three blocks read and one written, a cancel leaves current_
  // one block in, and that is what the header will say.
  void CreateCompressed() {
    const std::uint32_t k = SectorsPerBlock(s_);
    BlockPipeline pipeline(CompressImageBlocks(), request_.threads);
    std::uint64_t next = current_;
    while ((current_ < end_ || pipeline.Pending() > 0) && Going()) {
      while (next < end_ && pipeline.HasFreeSlot() && Going()) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(k, end_ - next));
        std::vector<std::uint8_t>& input = pipeline.Input();
        input.resize(std::size_t{n} * s_);
        ReadDevice(next, input);
        pipeline.Submit();
        next += n;
      }
      // Reached with nothing pending only when Going ended the inner loop before it submitted a
      // block.
      if (pipeline.Pending() == 0) break;
      const BlockPipeline::Result block = pipeline.WaitOldest();
      if (!block.ok) {
        Fail(kCompressError);
        break;
      }
      // The block's bytes belong to the pipeline until ReleaseOldest, so they are written and
      // measured before the slot is given back.
      if (!WriteImage(block.bytes)) break;
      image_bytes_ += block.bytes.size();
      pipeline.ReleaseOldest();
      // The result does not carry its sector count, but blocks come back in order and all except
      // the last hold k sectors, so the count follows from the position. With k = 256, 600 sectors
      // come back as 256, 256 and 88.
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(k, end_ - current_));
      current_ += n;
      Advanced(n);
    }
  }

  // Reads device sectors; those that cannot be read become zeros, are
  // counted and logged. So do those a drive that has become shorter since
  // it was opened (a stick pulled) no longer holds.
  void ReadDevice(std::uint64_t first, std::span<std::uint8_t> out) {
    const auto count = static_cast<std::uint32_t>(out.size() / s_);
    // Two nested passes: the outer one hands over each piece of 16 sectors that failed, the inner
    // one reads that piece sector by sector. If sector 37 of a read from 0 is bad, the piece 32 to
    // 47 is read again singly and only 37 is added to the log.
    ReadSectorsSalvaging(
        source_, first, count, out, s_, kSalvagePieceSectors,
        [&](std::uint64_t piece, std::uint32_t sectors) {
          // The piece's place within the buffer: for a read from sector 1000, a piece at 1032 with
          // 512-byte sectors starts at byte 16,384.
          const std::span<std::uint8_t> part = out.subspan(std::size_t(piece - first) * s_, std::size_t{sectors} * s_);
          ReadSectorsSalvaging(
              source_, piece, sectors, part, s_, 1,
              [&](std::uint64_t bad, std::uint32_t bad_count) { unreadable_.Add(bad, bad_count); },
              PastEnd::Unreadable);
        },
        PastEnd::Unreadable);
  }

  bool WriteImage(std::span<const std::uint8_t> bytes) {
    // Writes at the descriptor's current position, so the calls must come in the order of the
    // image.
    if (WriteAll(image_fd_.Get(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
      return true;
    Fail(kWriteImageError);
    return false;
  }

  // Write mode: what the image holds and how much of it fits.
  bool ExamineImage() {
    std::array<std::uint8_t, kImageHeaderBytes> header{};
    const IoResult read = image_->ReadAt(0, header);
    const std::uint64_t length = image_->SizeBytes().value_or(0);
    // Also refuses a raw image shorter than a compressed image's header, as there is then too
    // little to tell the two apart.
    if (read.bytes < header.size()) {
      Fail(kUnableToReadImage);
      return false;
    }
    std::uint64_t image_sectors = 0;
    if (const std::optional<ImageHeader> parsed = ParseImageHeader(header)) {
      compressed_header_ = parsed;
      si_ = parsed->bytes_per_sector;
      image_sectors = parsed->sector_count;
    } else if (IsCompressedImageHeader(header)) {
      // The data looks like a compressed image, but its header does not parse. Taking it for a raw
      // image would put compressed data on the drive as if it were sectors.
      Fail(kUnableToReadImage);
      return false;
    } else {
      si_ = RawImageSectorSize(*image_, length);
      image_sectors = RawImageSectorCount(length, si_);
    }
    // The image's sectors only: a raw image's trailer is no part of the disk.
    const std::uint64_t image_bytes = image_sectors * si_;
    const std::uint64_t fits = image_bytes / s_;
    // Partial means that the image goes past the end of the drive. An image filling 1000 target
    // sectors on a drive of 800 is partial and end_ stays 800; on a drive of 2000 it is not, and
    // end_ becomes 1000.
    summary_.partial = fits > end_ || (fits == end_ && image_bytes % s_ != 0);
    if (!summary_.partial) end_ = fits;
    // For a partial write the base stays the image's full size, so the progress stops at 80 % when
    // 800 of 1000 sectors fit.
    base_ = summary_.partial ? fits : end_;
    whole_ = base_;
    total_ = image_sectors;
    progress_.position_end = end_;
    SetSourceText(base_);
    if (si_ != s_) {
      char text[512];
      std::snprintf(text, sizeof text,
                    "The image was created on a disk with %u byte physical sectors. The target disk has %u byte "
                    "physical sectors.\r\nIf the image is written to the target disk then it may not function "
                    "correctly. Are you sure you want to proceed?",
                    si_, s_);
      if (!AskYes(text, "Information", Icon::Question)) {
        // A no counts as a cancel. Without the flag End would find neither an error nor a cancel
        // and report a completed write, though nothing was written.
        flags_.cancel = true;
        return false;
      }
    }
    return true;
  }

  void Write() {
    if (compressed_header_) {
      WriteCompressed();
    } else {
      WriteRaw();
    }
    // The data must be on the drive before the run says it is.
    if (!failed_ && !sink_.Flush()) FailWrite();
  }

  void WriteRaw() {
    const std::size_t run = std::size_t{SectorsPerBlock(si_)} * si_ * kRawRunBlocks;
    // The buffer is cut to whole target sectors, with at least one, because the drive is written
    // in sectors of s_ bytes: 1,048,576 bytes hold 256 sectors of 4096.
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(run / s_, 1) * s_);
    std::uint64_t offset = 0;
    while (current_ < end_ && Going()) {
      const std::size_t wanted = static_cast<std::size_t>(
          std::min<std::uint64_t>(buffer.size() / s_, end_ - current_) * s_);
      const std::span<std::uint8_t> bytes = std::span(buffer).first(wanted);
      // end_ was limited to what the image holds, so a short read is an error and not the normal
      // end.
      if (image_->ReadAt(offset, bytes).bytes != wanted) {
        Fail(kReadImageError);
        return;
      }
      // `offset` counts bytes in the image and current_ sectors on the drive. Both start at 0 and
      // move by the same amount, so the data keeps its place.
      offset += wanted;
      if (!Going() || !WriteTarget(bytes)) return;
    }
  }

  void WriteCompressed() {
    CompressedImageReader reader;
    reader.Start(*image_, *compressed_header_);
    BlockPipeline pipeline(InflateImageBlocks(compressed_header_->BlockBytes()), request_.threads);
    bool reading = true;
    // Whole target sectors carried from one block to the next: an image
    // with smaller sectors than the target does not fill them block by block.
    std::vector<std::uint8_t> carry;
    while ((current_ < end_) && Going()) {
      // Reads records ahead until the slots are full or a record cannot be had. The reason is kept
      // in read_failure_ and matters only if the blocks already submitted do not reach end_;
      // trouble beyond the end of a smaller drive is thus not reported.
      while (reading && pipeline.HasFreeSlot()) {
        const ImageBlockStatus status = reader.NextRecord();
        if (status != ImageBlockStatus::Block) {
          reading = false;
          if (status == ImageBlockStatus::UncompressError) read_failure_ = kUncompressError;
          else read_failure_ = kReadImageError;
          break;
        }
        std::vector<std::uint8_t>& input = pipeline.Input();
        input.assign(reader.Record().begin(), reader.Record().end());
        pipeline.Submit();
      }
      if (pipeline.Pending() == 0) {
        Fail(read_failure_);
        return;
      }
      const BlockPipeline::Result block = pipeline.WaitOldest();
      if (!block.ok) {
        Fail(kUncompressError);
        return;
      }
      // For 4096-byte target sectors and blocks of 1536 bytes, two blocks give 3072 bytes and no
      // whole sector. The third makes 4608: one sector is written and 512 bytes wait for the next
      // block.
      carry.insert(carry.end(), block.bytes.begin(), block.bytes.end());
      // Safe to give back already, since the bytes have been copied into `carry`.
      pipeline.ReleaseOldest();
      const std::uint64_t m = std::min<std::uint64_t>(carry.size() / s_, end_ - current_);
      // This cannot go on forever: every round uses up one block, and when the records run out the
      // empty pipeline ends the copy with an error.
      if (m == 0) continue;
      if (!Going() || !WriteTarget(std::span(carry).first(static_cast<std::size_t>(m * s_)))) return;
      carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(m * s_));
    }
  }

  // `bytes` must be whole target sectors. A write that falls short fails the run and leaves
  // current_ where it was, so sectors the drive took from that last call are not counted.
  bool WriteTarget(std::span<const std::uint8_t> bytes) {
    const auto m = static_cast<std::uint32_t>(bytes.size() / s_);
    if (sink_.WriteSectors(current_, m, bytes, s_) != m) {
      FailWrite();
      return false;
    }
    current_ += m;
    Advanced(m);
    return true;
  }

  void FailWrite() {
    Fail(("An error occured writing to " + DeviceText() + ":\r\n" + sink_.LastOsError()).c_str(), "Disk Write Error");
  }

  // Progress after every round: the percent, "%s of %s Saved" and its
  // short form, and the rate of work.
  void Advanced(std::uint64_t sectors) {
    const std::uint64_t done = current_ - start_;
    progress_.bytes_done += sectors * s_;
    progress_.position_sector = current_;
    // An empty image has a base of 0, and the percent is then left alone.
    if (base_ > 0) progress_.percent = static_cast<double>(done) * 100.0 / static_cast<double>(base_);
    progress_.SetDetail(SavedOfText(done, whole_, s_));
    progress_.SetShortSavedText(SizeOf(done, s_) + " Saved");
  }

  // Waits while the user is asked something; false once the run is to stop.
  bool Going() { return !failed_ && flags_.WaitWhileHeld(kPoll); }

  // Only records the failure; the caller has to leave its loop itself. The closing steps test
  // failed_ before they call this, so that one error does not bring up several messages.
  void Fail(const char* text, const char* caption = kFileErrorCaption) {
    front_end_.ShowMessage(Message{text, caption, Icon::Warning});
    failed_ = true;
  }

  // ---- The end, whatever happened --------------------------------------

  JobEnd End() {
    unreadable_.Flush();
    summary_.sectors_done = current_ - start_;
    // In create mode the range that was asked for; in write mode the size of the image in target
    // sectors, also when not all of it fits.
    summary_.sectors_total = request_.mode == ImagingMode::Create ? end_ - start_ : whole_;
    summary_.unreadable = unreadable_.Total();
    const bool create = request_.mode == ImagingMode::Create;
    if (create && !request_.compress) {
      // The trailer goes on also after a cancel or an error: the sectors
      // copied so far make a usable image.
      const auto trailer = ImageTrailer(s_);
      // The write comes before the test of failed_, so the trailer is attempted after an error
      // too; only its message is held back then.
      if (!WriteAll(image_fd_.Get(), std::string_view(reinterpret_cast<const char*>(trailer.data()), trailer.size())) &&
          !failed_) {
        Fail(kWriteImageError);
      }
    }
    // Needed only when a header was written and the copy stopped short of end_.
    if (create && request_.compress && image_bytes_ > 0 && current_ != end_) RewriteHeader();
    if (create && request_.compress)
      Log("Image compressed from " + SizeOf(current_ - start_, s_) + " to " + FormatSize(static_cast<double>(image_bytes_)) +
          "\r\n");
    if (create && !image_fd_.Close() && !failed_) Fail(kWriteImageError);
    // The drive is released before Conclude shows its message, so it is not held open while the
    // user reads.
    sink_.Close();
    progress_.active = false;

    const JobEnd end = Conclude();
    // The image's own sector count goes with the image's sector size, while current_ is always in
    // the drive's sectors.
    Log(SizeOf(current_, s_) + " of " + SizeOf(create ? end_ : total_, create ? s_ : si_) + " Saved\r\n");
    return end;
  }

  // A compressed image cut short (cancelled, or stopped by an error) holds
  // fewer blocks than its header promised: the header then names the
  // sectors its blocks hold, so that it expands to them.
  void RewriteHeader() {
    const auto header = EncodeImageHeader(current_ - start_, s_);
    // pwrite replaces just the header at offset 0 and leaves the blocks behind it untouched. If
    // 1000 sectors were promised and 256 written, the header now says 256.
    const ssize_t written = ::pwrite(image_fd_.Get(), header.data(), header.size(), 0);
    if (written != static_cast<ssize_t>(header.size()) && !failed_) Fail(kWriteImageError);
  }

  JobEnd Conclude() {
    const bool cancelled = flags_.cancel.load();
    // After an error this general message follows the specific one from Fail. When the run both
    // failed and was cancelled, it is logged and returned as cancelled.
    if (failed_ || cancelled) {
      front_end_.ShowMessage(Message{"Imaging of drive has been aborted.", "Imaging aborted", Icon::Information});
      Log(cancelled ? kCancelledLog : "Disk imaging aborted due to an error\r\n");
      return cancelled ? JobEnd::Cancelled : JobEnd::Failed;
    }
    if (request_.mode == ImagingMode::Write) {
      // The drive was filled to its end without an error, but the image is longer. This ends as
      // Partial, and the status line is not set to completed.
      if (summary_.partial) {
        Log("\r\n");
        front_end_.ShowMessage(Message{"Insufficient disk space. The image has been paritially written to disk.",
                                       "Imaging complete", Icon::Information});
        return JobEnd::Partial;
      }
      Completed();
      Log("Writing of the image has completed successfully\r\n");
      front_end_.ShowMessage(Message{
          "Writing of the image has completed successfully.\r\nThe system may need to read the drive's partition "
          "table again (reconnect the drive) before it recognises the changes.",
          "Imaging complete", Icon::Information});
      return JobEnd::Completed;
    }
    Completed();
    const std::uint64_t lost = unreadable_.Total();
    std::string text;
    if (lost == 0) {
      Log("Disk imaging completed successfully\r\n");
      text = "Imaging of drive has completed successfully.";
    } else {
      Log("Disk imaging completed with " + std::to_string(lost) +
          (lost == 1 ? " unreadable sector" : " unreadable sectors") + " written as zeros\r\n");
      text = UnreadableText(lost);
    }
    if (request_.offer_to_open) {
      summary_.open_image =
          AskYes(text + "\r\nWould you like to open the drive image now?", "Imaging complete", Icon::Question);
    } else {
      front_end_.ShowMessage(Message{text, "Imaging complete", Icon::Information});
    }
    // An image with unreadable sectors has its full length, yet the job ends as Partial so that
    // the caller can tell it from a perfect copy.
    return lost == 0 ? JobEnd::Completed : JobEnd::Partial;
  }

  static std::string UnreadableText(std::uint64_t lost) {
    return "Imaging of drive has completed, but " + std::to_string(lost) +
           (lost == 1 ? " sector" : " sectors") +
           " could not be read.\r\nThe image holds zeros in their place; the event log lists them.";
  }

  void Completed() {
    front_end_.SetStatus(kCompletedStatus);
    progress_.SetSavedStatus(kCompletedStatus);
  }

  // ---- Talking to the user ---------------------------------------------

  bool AskYes(const std::string& text, const char* caption, Icon icon) {
    // Any reply other than Yes counts as a no.
    return front_end_.Ask(Question{text, caption, icon, Buttons::YesNo, {}}).reply == Reply::Yes;
  }
  void Tell(const std::string& text, const char* caption) {
    front_end_.ShowMessage(Message{text, caption, Icon::Warning});
  }
  void Log(const std::string& line) {
    if (context_.log != nullptr) context_.log->AppendLogLine(line);
  }
  std::string DeviceText() const {
    // Messages fall back to the path when the request has no display text for the drive.
    return request_.device_text.empty() ? request_.device_path : request_.device_text;
  }

  const ImagingRequest& request_;
  ImagingSummary& summary_;
  JobContext& context_;
  FrontEnd& front_end_;
  OperationFlags& flags_;
  ProgressState& progress_;
  const MediumOpener& opener_;
  const ImagingChecks& checks_;

  SectorSource source_;               // create: the drive read
  UniqueFd image_fd_;                 // create: the image written
  std::unique_ptr<Medium> image_;     // write: the image read
  ImageSink sink_;                    // write: the drive written
  std::optional<ImageHeader> compressed_header_;
  UnreadableSectorLog unreadable_;

  std::uint32_t s_ = SectorSource::kDefaultSectorSize;   // the device's bytes per sector
  std::uint32_t si_ = SectorSource::kDefaultSectorSize;  // the image's (write mode)
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;  // exclusive
  std::uint64_t current_ = 0;
  std::uint64_t base_ = 0;   // sectors that make 100 %
  std::uint64_t whole_ = 0;  // sectors the detail line names as the whole
  std::uint64_t total_ = 0;  // write: the image's own sectors
  std::uint64_t image_bytes_ = 0;  // create, compressed: the image file's length
  const char* read_failure_ = kReadImageError;
  bool failed_ = false;
};

}  // namespace

std::string ProposedImageName(const DriveEntry& source, bool compress) {
  const char* image = compress ? "Zip_Image.bin" : "Image.bin";
  // "Disk 2 /dev/sdb (...)": the number the drive list gave the disk.
  if (source.kind == DriveKind::Physical && source.text.starts_with("Disk ")) {
    // "Disk 2 /dev/sdb" has its first non-digit at 6, so one character from 5 is taken:
    // "Disk_2_Image.bin", or "Disk_2_Zip_Image.bin" when compressing. If the digits run to the end
    // of the text, the rest of it is taken. Without a digit at 5, the name comes from the path.
    const std::size_t digits = source.text.find_first_not_of("0123456789", 5);
    if (digits != 5) return "Disk_" + source.text.substr(5, digits - 5) + "_" + image;
  }
  std::string name = FileName(source.path);
  // The path "/dev/sdb" gives "sdb_Drive_Image.bin"; one that ends in a slash has no last part and
  // gives "Drive_Drive_Image.bin".
  if (name.empty()) name = "Drive";
  return name + "_Drive_" + image;
}

// Also used by the expansion job, so both jobs word their detail line alike.
std::string SavedOfText(std::uint64_t sectors_done, std::uint64_t sectors_whole, std::uint32_t bytes_per_sector) {
  return SizeOf(sectors_done, bytes_per_sector) + " of " + SizeOf(sectors_whole, bytes_per_sector) + " Saved";
}

Job ImagingJobFor(ImagingRequest request, std::shared_ptr<ImagingSummary> summary, MediumOpener opener,
                  ImagingChecks checks) {
  // The closure owns the request, opener and checks, which the worker only refers to. The summary
  // is shared with the caller, who can read it when the job has ended.
  return Job{JobKind::Imaging, [request = std::move(request), summary = std::move(summary),
                                opener = std::move(opener), checks = std::move(checks)](JobContext& context) {
               *summary = ImagingSummary{};
               ImagingWorker worker(request, *summary, context, opener, checks);
               return worker.Run();
             }};
}

}  // namespace qm
