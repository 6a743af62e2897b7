#pragma once
// Copying sectors between a drive and a drive image file. Create mode reads
// a drive (or a run of its sectors) from sector 0 of the device, whatever
// volume a scan found on it, and writes a raw or compressed image; write
// mode reads an image of either kind and writes it onto a drive from its
// sector 0, erasing what was there. The scanned source is never written: the
// target of a write is opened on its own, write-only and exclusively, and
// only once it is known not to be in use.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/job.h"
#include "common/sector_range.h"
#include "disk/device_identity.h"
#include "disk/drive_catalogue.h"
#include "disk/medium.h"

namespace qm {

enum class ImagingMode { Create, Write };

struct ImagingRequest {
  ImagingMode mode = ImagingMode::Create;
  // The drive read from (create) or written to (write): a block device, or
  // a file standing in for one.
  std::string device_path;
  // How the drive list names it ("Disk 1 (7.45 GB) /dev/sdb"), for the
  // log, the window caption and the questions; the path when empty.
  std::string device_text;
  std::string image_path;
  // Create: write a compressed image.
  bool compress = false;
  // Create: copy the sectors range->First() <= x < range->Last() only.
  std::optional<SectorRange> range;
  // Create: ask at the end whether to open the new image (a front end with
  // a drive list); the answer is in the summary.
  bool offer_to_open = false;
  // The option word whose bit hides the progress window.
  std::uint32_t progress_options = 0;
  // Threads compressing or inflating blocks; 0: one per processor.
  unsigned threads = 0;
};

// What became of a run, for the front end's follow-up.
struct ImagingSummary {
  bool started = false;             // the copy began (every check passed)
  std::uint64_t sectors_done = 0;   // device sectors copied
  std::uint64_t sectors_total = 0;  // device sectors the copy was to cover
  std::uint64_t unreadable = 0;     // create: sectors written as zeros
  bool partial = false;             // write: the target is smaller than the image
  bool open_image = false;          // create: the user asked to open the new image
};

// The question "is this device in use?" as a write asks it: why it is, or
// nothing when it is free.
using DeviceInUseCheck = std::function<std::optional<std::string>(const std::string& device_path)>;

// The system questions a run asks; empty ones ask the system itself (tests
// give their own answers).
struct ImagingChecks {
  DeviceInUseCheck in_use;
  SameDeviceCheck same_device;
};

// The job. `opener` opens the source drive and the image file for reading
// and the write target for writing (tests hand in media held in memory).
Job ImagingJobFor(ImagingRequest request, std::shared_ptr<ImagingSummary> summary,
                  MediumOpener opener = OpenFileMedium, ImagingChecks checks = {});

// The file name offered for an image of `source`: "Disk_2_Image.bin" for
// the drive list's disk 2, "sdb1_Drive_Image.bin" for a volume, with "Zip_"
// before "Image" when the image is compressed.
std::string ProposedImageName(const DriveEntry& source, bool compress);

// "%s of %s Saved": the progress window's detail line while an image is
// made, written or expanded.
std::string SavedOfText(std::uint64_t sectors_done, std::uint64_t sectors_whole, std::uint32_t bytes_per_sector);

}  // namespace qm
