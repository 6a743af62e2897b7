/*
 * Opens a source for a scan and turns each status into a message, a question or the user's next
 * command. OpenScanSource picks the image or the drive route, and each route switches on what
 * SectorSource returns. Images are tried once, while a drive that is not ready loops until it
 * opens, fails in another way or the user declines. A failed opening leaves the source closed, so
 * the caller can start imaging or decompression without closing it first.
 */
#include "disk/source_opening.h"

#include <sys/stat.h>

namespace qm {
namespace {

constexpr char kImageCaption[] = "Image failed to open";
constexpr char kImageOpenFailed[] = "The selected image could not be opened.";
constexpr char kImageEmpty[] = "The selected image is empty.";
constexpr char kCompressedCaption[] = "Compressed Image";
constexpr char kCompressedQuestion[] =
    "The image file is compressed. To scan the image file it must be decompressed first.\r\n"
    "Would you like to decompress this image now?";
constexpr char kDriveCaption[] = "Drive Error";
constexpr char kDriveNotReady[] = "The drive is not ready.\r\nWould you like to try again?";
constexpr char kInsufficientCaption[] = "Insufficient Sector Data";
constexpr char kInsufficientData[] =
    "Insufficient sector data.  Modify or\r\nremove the manual override settings.";
constexpr char kDriveScanFailed[] =
    "A Linux error is preventing the physical drive scan.\r\n"
    "It is recommended that an image of the drive is created and the image file scanned.\r\n"
    "Would you like to create an image of the drive now?";

bool AskYes(FrontEnd& front_end, const char* text, const char* caption, Icon icon) {
  // Only an explicit Yes counts; any other reply is taken as a refusal.
  return front_end.Ask(Question{text, caption, icon, Buttons::YesNo, {}}).reply == Reply::Yes;
}

// Returns Abandoned so that a case can show its message and leave in one statement.
OpenOutcome Refuse(FrontEnd& front_end, const char* text, const char* caption) {
  front_end.ShowMessage(Message{text, caption, Icon::Warning});
  return OpenOutcome::Abandoned;
}

}  // namespace

OpenOutcome OpenScanSource(SectorSource& source, const std::string& path, FrontEnd& front_end) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) return OpenScanDevice(source, path, front_end);
  return OpenScanImage(source, path, front_end);
}

OpenOutcome OpenScanImage(SectorSource& source, const std::string& path, FrontEnd& front_end) {
  switch (source.OpenImage(path)) {
    case OpenStatus::Opened: return OpenOutcome::Opened;
    case OpenStatus::EmptyImage: return Refuse(front_end, kImageEmpty, kImageCaption);
    case OpenStatus::CompressedImage:
      return AskYes(front_end, kCompressedQuestion, kCompressedCaption, Icon::Question)
                 ? OpenOutcome::StartDecompression
                 : OpenOutcome::Abandoned;
    // An image that the system refuses or that cannot be read ends here, without the offer to
    // create an image that drives get.
    default: return Refuse(front_end, kImageOpenFailed, kImageCaption);
  }
}

OpenOutcome OpenScanDevice(SectorSource& source, const std::string& path, FrontEnd& front_end) {
  while (true) {
    switch (source.OpenDevice(path)) {
      case OpenStatus::Opened: return OpenOutcome::Opened;
      case OpenStatus::NotReady:
        // `continue` restarts the surrounding loop, not the switch, so the drive is opened afresh
        // with its checks run again.
        if (AskYes(front_end, kDriveNotReady, kDriveCaption, Icon::Warning)) continue;
        return OpenOutcome::Abandoned;
      // data() can serve as a C string because the view covers a whole string literal, which ends
      // in a zero.
      case OpenStatus::AccessDenied: return Refuse(front_end, kDriveAccessDeniedText.data(), kDriveCaption);
      // A drive shorter than its first sectors only cannot be scanned when
      // the override moved the start beyond its end.
      case OpenStatus::TooShort:
        // The override is added to the sectors tested at opening, so changing it may cure this.
        // Without one the drive itself is too short, and the imaging offer below applies.
        if (source.Override()) return Refuse(front_end, kInsufficientData, kInsufficientCaption);
        [[fallthrough]];
      default:
        return AskYes(front_end, kDriveScanFailed, kDriveCaption, Icon::Warning) ? OpenOutcome::StartImaging
                                                                               : OpenOutcome::Abandoned;
    }
  }
}

}  // namespace qm
