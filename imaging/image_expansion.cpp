/*
 * Expands a compressed drive image into a plain file of sectors. StartDecompression does the work
 * that may need the user: it reads the image's header, settles the output path, checks the free
 * space and returns a job that owns copies of all it needs. When that job runs, Expansion creates
 * the output, feeds the compressed records through a BlockPipeline and appends the inflated blocks
 * in their original order. Errors meet in failed_, which ends the loop, and Conclude turns that
 * flag, the cancel flag and the sector count into the job's end. The caller reads the outcome from
 * the shared ExpansionSummary.
 */
#include "imaging/image_expansion.h"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "common/file_io.h"
#include "common/log_sink.h"
#include "common/progress.h"
#include "common/text.h"
#include "disk/compressed_image.h"
#include "disk/output_file.h"
#include "imaging/block_pipeline.h"
#include "imaging/imaging_job.h"

namespace qm {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(kTickMilliseconds);
constexpr char kFileErrorCaption[] = "File Error";
constexpr char kReadImageError[] = "An error occured reading the image file.";
constexpr char kUncompressError[] = "An error occured uncompressing the image file.";

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && FoldText(text.substr(0, prefix.size())) == FoldText(prefix);
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A bare name such as "disk.bin" has an empty parent path; "." then makes the free space query
// look at the current directory.
std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Multiplying as double keeps a huge sector count from wrapping round in 64 bits.
std::string SizeOf(std::uint64_t sectors, std::uint32_t bytes_per_sector) {
  return FormatSize(static_cast<double>(sectors) * bytes_per_sector);
}

// Good for one Run, since the counters and failed_ are never reset. It holds references to the
// request, image, summary and context, which must outlive it; the job's closure owns the first
// three.
class Expansion {
 public:
  Expansion(const ExpansionRequest& request, const ImageHeader& header, const Medium& image,
            ExpansionSummary& summary, JobContext& context)
      : request_(request), header_(header), image_(image), summary_(summary), context_(context) {}

  // Only a failed creation returns early, before progress has started. After that, errors leave
  // Expand but still pass through the log line, the close and Conclude.
  JobEnd Run() {
    const std::string& output = summary_.output_path;
    // The output is made anew: a file of that name has been agreed to go.
    out_ = CreateFreshFile(output, 0600).fd;
    if (!out_.Valid()) return CannotCreate();
    Log("Uncompressing " + request_.display_name + " to " + output + "\r\n");
    StartProgress(context_.progress, Operation::Decompression, "Image extraction in progress.",
                  static_cast<std::int64_t>(std::time(nullptr)), 0.0, request_.progress_options);
    summary_.sectors_total = header_.sector_count;
    summary_.bytes_per_sector = header_.bytes_per_sector;
    context_.progress.position_sector = 0;
    context_.progress.position_end = header_.sector_count;
    // An image of zero sectors needs no pipeline: Conclude finds 0 >= 0 and reports success with
    // an empty output.
    if (header_.sector_count > 0) Expand();
    Log("Image uncompressed from " + SizeOf(consumed_ / header_.bytes_per_sector, header_.bytes_per_sector) +
        " to " + SizeOf(written_ / header_.bytes_per_sector, header_.bytes_per_sector) + "\r\n");
    context_.progress.active = false;
    // Close is called first and so happens even after a failure; its own error is shown only when
    // no other has been.
    if (!out_.Close() && !failed_) Fail("An error occured writing the image file.");
    return Conclude();
  }

 private:
  void Expand() {
    CompressedImageReader reader;
    reader.Start(image_, header_);
    BlockPipeline pipeline(InflateImageBlocks(header_.BlockBytes()), request_.threads);
    const std::uint32_t si = header_.bytes_per_sector;
    bool reading = true;
    const char* read_failure = nullptr;
    while (summary_.sectors_done < header_.sector_count && !failed_ && !Cancelled()) {
      // Records are read ahead until the slots are full. A read error is only noted here, because
      // blocks already submitted are still good: with three pending, three more rounds write them,
      // and the error is reported only if sectors are then still missing.
      while (reading && pipeline.HasFreeSlot()) {
        const ImageBlockStatus status = reader.NextRecord();
        if (status != ImageBlockStatus::Block) {
          reading = false;
          read_failure = status == ImageBlockStatus::UncompressError ? kUncompressError : kReadImageError;
          break;
        }
        // The record is copied into the slot's own buffer, so the reader can go on to the next one
        // while a thread inflates this one.
        pipeline.Input().assign(reader.Record().begin(), reader.Record().end());
        pipeline.Submit();
      }
      consumed_ = reader.Consumed();
      // Nothing pending means the inner loop ran out of records, so read_failure has been set by
      // now.
      if (pipeline.Pending() == 0) return Fail(read_failure);
      const BlockPipeline::Result block = pipeline.WaitOldest();
      if (!block.ok) return Fail(kUncompressError);
      // A stop here drops the inflated block unwritten, and sectors_done does not count it.
      if (!context_.flags.WaitWhileHeld(kPoll)) return;
      const std::uint64_t m = block.bytes.size() / si;
      if (!WriteAll(out_.Get(), std::string_view(reinterpret_cast<const char*>(block.bytes.data()), block.bytes.size())))
        return Fail("An error occured writing the image file.");
      written_ += block.bytes.size();
      // The slot's bytes are valid only up to this call, so the write has to come before it. The
      // size used below is kept in the local result.
      pipeline.ReleaseOldest();
      summary_.sectors_done += m;
      Advanced(block.bytes.size());
      // A block with no whole sector would make no progress.
      if (m == 0) return Fail(kUncompressError);
    }
  }

  void Advanced(std::uint64_t bytes) {
    ProgressState& progress = context_.progress;
    const std::uint64_t done = summary_.sectors_done;
    const std::uint64_t total = header_.sector_count;
    progress.bytes_done += bytes;
    progress.position_sector = done;
    // No division by zero: Expand runs only for a sector count above zero. 250 of 1000 sectors
    // give 25 %.
    progress.percent = static_cast<double>(done) * 100.0 / static_cast<double>(total);
    progress.SetDetail(SavedOfText(done, total, header_.bytes_per_sector));
    progress.SetShortSavedText(SizeOf(done, header_.bytes_per_sector) + " Saved");
  }

  JobEnd Conclude() {
    FrontEnd& front_end = context_.front_end;
    // A cancel outranks the rest: the job ends as Cancelled even when the last sector had already
    // been written. Without a cancel, a failure or a missing sector ends it as Failed, with this
    // general message after the specific one.
    const bool cancelled = Cancelled();
    const bool whole = summary_.sectors_done >= header_.sector_count && !failed_;
    if (!whole && !cancelled) {
      front_end.ShowMessage(Message{"Unable to read the image file", kFileErrorCaption, Icon::Warning});
      return JobEnd::Failed;
    }
    // What was expanded before a cancel is kept, and shown in the drive list.
    summary_.register_output = true;
    if (cancelled) {
      front_end.ShowMessage(Message{"Drive image extraction has been aborted.", "Image extraction", Icon::Question});
      return JobEnd::Cancelled;
    }
    constexpr char kDone[] = "Drive image has extracted successfully.";
    if (request_.offer_to_scan) {
      summary_.scan_now = front_end.Ask(Question{std::string(kDone) + "\r\nWould you like to scan the drive image now?",
                                                 "Drive image opened", Icon::Question, Buttons::YesNo, {}})
                              .reply == Reply::Yes;
    } else {
      front_end.ShowMessage(Message{kDone, "Drive image opened", Icon::Information});
    }
    return JobEnd::Completed;
  }

  JobEnd CannotCreate() {
    context_.front_end.ShowMessage(
        Message{"An error occured creating the image file. Please check you have enough disk space and the disk "
                "and the path specified is correct.",
                "Unable to create image file", Icon::Warning});
    return JobEnd::Failed;
  }

  void Fail(const char* text) {
    if (text != nullptr) context_.front_end.ShowMessage(Message{text, kFileErrorCaption, Icon::Warning});
    failed_ = true;
  }

  bool Cancelled() const { return context_.flags.cancel.load(); }

  void Log(const std::string& line) {
    if (context_.log != nullptr) context_.log->AppendLogLine(line);
  }

  const ExpansionRequest& request_;
  const ImageHeader header_;
  const Medium& image_;
  ExpansionSummary& summary_;
  JobContext& context_;
  UniqueFd out_;
  // Starts at the header's length, which is read before the job runs, so the logged compressed
  // size includes it.
  std::uint64_t consumed_ = kImageHeaderBytes;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace

// Works by fixed positions behind the "* " prefix: in "* C_Drive_Zip_Image.bin" index 2 is 'C' and
// index 3 is '_'. Indexes past the end read as '\0', so a short name fails the first test instead
// of being read out of bounds.
std::string ProposedExpansionName(std::string_view display_name) {
  const auto at = [&](std::size_t i) { return i < display_name.size() ? display_name[i] : '\0'; };
  if (at(3) == '_' && std::isalnum(static_cast<unsigned char>(at(2))))
    return std::string(1, at(2)) + "_Drive_Image.bin";
  if (StartsWithFolded(display_name, "* Drive_") || StartsWithFolded(display_name, "* Disk_"))
    return "Disk_" + std::string(1, at(7)) + "_Image.bin";
  return "Drive_Image.bin";
}

std::optional<Job> StartDecompression(const ExpansionRequest& request_in, FrontEnd& front_end,
                                      const ChooseOutputPath& choose_output,
                                      std::shared_ptr<ExpansionSummary> summary, const MediumOpener& opener) {
  ExpansionRequest request = request_in;
  // The "* " is put in front because ProposedExpansionName counts its positions from it.
  if (request.display_name.empty()) request.display_name = "* " + FileName(request.image_path);
  OpenedMedium opened = opener(request.image_path, Access::Scan);
  if (!opened.medium) return std::nullopt;
  std::array<std::uint8_t, kImageHeaderBytes> bytes{};
  // A file shorter than the header ends here, before the user is asked for a path.
  if (opened.medium->ReadAt(0, bytes).bytes != bytes.size()) return std::nullopt;
  const std::optional<ImageHeader> header = ParseImageHeader(bytes);
  if (!header) return std::nullopt;

  const std::optional<std::string> output = choose_output(ProposedExpansionName(request.display_name));
  if (!output || output->empty()) return std::nullopt;
  const ScannedSource source{request.image_path, true};
  if (CheckOutputFile(front_end, *output, "the expanded image", source) != OutputCheck::Go)
    return std::nullopt;
  // The file about to be replaced gives its room back.
  struct stat existing {};
  const std::uint64_t reclaimed = lstat(output->c_str(), &existing) == 0 ? existing.st_size : 0;
  const std::optional<std::uint64_t> free = FreeBytesAt(FolderOf(*output));
  // The product fits: the header's sector size is at most 64 KiB, and a
  // count too big for it is more than any file system can hold anyway.
  const long double needed = static_cast<long double>(header->sector_count) * header->bytes_per_sector;
  // When the free space cannot be found out, the check is skipped. Otherwise 10 GB free plus a 4
  // GB file being replaced leave room for a 12 GB image.
  if (free && needed > static_cast<long double>(*free) + reclaimed) {
    front_end.ShowMessage(Message{"Insufficient disk space to decompress drive image.", "Out of space!", Icon::Warning});
    return std::nullopt;
  }

  *summary = ExpansionSummary{};
  summary->output_path = *output;
  return Job{JobKind::Decompression,
             [request = std::move(request), header = *header,
              image = std::shared_ptr<const Medium>(std::move(opened.medium)), summary](JobContext& context) {
               Expansion expansion(request, header, *image, *summary, context);
               return expansion.Run();
             }};
}

}  // namespace qm
