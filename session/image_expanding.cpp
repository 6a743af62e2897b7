/*
 * Opens the image once to see what it is, and starts a decompression job only when the open status
 * says it is compressed.
 */
#include "session/image_expanding.h"

#include "disk/sector_source.h"

namespace qm {

ExpansionStart StartExpansion(const ScanSession& session, const ExpansionRequest& request,
                              const ChooseOutputPath& choose_output, std::shared_ptr<ExpansionSummary> summary) {
  ExpansionStart start;
  SectorSource image(session.Opener());
  const OpenStatus status = image.OpenImage(request.image_path);
  if (status == OpenStatus::Opened) {
    start.image = ExpansionImage::Plain;
    return start;
  }
  // The result keeps its default of Unopenable here, with the system's reason added for the caller
  // to show.
  if (status != OpenStatus::CompressedImage) {
    start.os_error = image.LastOsError();
    return start;
  }
  start.image = ExpansionImage::Compressed;
  start.job = StartDecompression(request, session.front_end, choose_output, std::move(summary), session.Opener());
  return start;
}

}  // namespace qm
