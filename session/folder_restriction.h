#pragma once
// Limiting a Fast scan to one folder: the folder as the user names it (on
// the command line, or picked under a mounted volume in the folder browser),
// in the form the scan's folder paths have.
#include <optional>
#include <string>

namespace qm {

// "DCIM/100" or "\DCIM\100\" as "DCIM\100": backslashes, none leading or
// trailing. The scan keeps the folders whose path starts with it.
std::string FolderRestriction(std::string folder);

// The folder below `mount_point` that `chosen` names, as FolderRestriction
// gives it. Empty for the mount point itself (the whole volume); nothing when
// `chosen` lies outside the volume.
std::optional<std::string> FolderRestrictionFor(const std::string& mount_point, const std::string& chosen);

}  // namespace qm
