#pragma once
// What a front end asks about the media before it scans one: the drives it
// can offer, and the partitions on one of them. Both read devices and may
// be slow (a drive that spins up, a failing disk), so the desktop program
// calls them off its window thread.

#include <optional>
#include <string>

#include "common/front_end.h"
#include "disk/drive_catalogue.h"
#include "disk/medium.h"
#include "disk/partitions.h"

namespace qm {

// The media that can be scanned, listed afresh with `settings`. While
// `running` names a long operation the list is not read again and the user
// is told why: nothing then.
std::optional<DriveList> ListDrives(const DriveCatalogueSettings& settings, std::optional<Operation> running,
                                    FrontEnd& front_end);

// Why some drives are missing from `list`, in words fit for the user who
// runs the program; nothing when every drive could be opened.
std::optional<std::string> MissingDrivesHint(const DriveList& list);

// The whole of the medium at `path`, its partitions and the space between
// them. Opening it asks again for a drive that is not ready and tells of
// an image that cannot be opened, through `front_end`.
PartitionDiscovery FindPartitions(const std::string& path, FrontEnd& front_end,
                                  const MediumOpener& opener = OpenFileMedium);

}  // namespace qm
