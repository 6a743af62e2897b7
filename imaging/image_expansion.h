#pragma once
// A compressed image cannot be scanned in place: it is expanded into a
// plain image first, the inflated sectors end to end with no trailer. The
// expanded file then takes the compressed one's place as the drive list's
// image.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/front_end.h"
#include "common/job.h"
#include "disk/medium.h"

namespace qm {

// The file name proposed for the expanded copy of the image the drive list
// shows as `display_name` ("* C_Drive_Zip_Image.bin" gives
// "C_Drive_Image.bin", "* Disk_1_Zip_Image.bin" "Disk_1_Image.bin").
std::string ProposedExpansionName(std::string_view display_name);

struct ExpansionRequest {
  std::string image_path;
  // The drive list's name for the image ("* name.bin"); from the path when empty.
  std::string display_name;
  // Ask at the end whether to scan the expanded image (a front end that
  // can); otherwise only say it is done.
  bool offer_to_scan = false;
  std::uint32_t progress_options = 0;
  // Threads inflating blocks; 0: one per processor.
  unsigned threads = 0;
};

struct ExpansionSummary {
  std::string output_path;
  std::uint64_t sectors_done = 0;
  std::uint64_t sectors_total = 0;
  std::uint32_t bytes_per_sector = 0;
  // The output is to become the drive list's image: it was expanded whole,
  // or the user stopped the expansion (what was expanded is kept).
  bool register_output = false;
  bool scan_now = false;  // the user asked to scan it
};

// Asks for the output's path, proposing a name; nothing when the user
// declines.
using ChooseOutputPath = std::function<std::optional<std::string>(const std::string& proposed_name)>;

// Everything before the expansion runs, on the caller's thread: the image's
// header is read, the output chosen and checked as every output file is
// (never the image itself, never anything but a regular file, an existing
// one replaced only when the user agrees) and the free space checked. The
// job, or nothing when one of these ended it (the user has been told why
// where there is a reason).
std::optional<Job> StartDecompression(const ExpansionRequest& request, FrontEnd& front_end,
                                      const ChooseOutputPath& choose_output,
                                      std::shared_ptr<ExpansionSummary> summary,
                                      const MediumOpener& opener = OpenFileMedium);

}  // namespace qm
