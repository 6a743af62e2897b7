#pragma once
// Limiting a Fast scan to one folder of a mounted volume: the folder the user
// picks in the system's folder browser, as the scan's folder paths name it.
#include <optional>
#include <string>

namespace qm {

// The folder below `mount_point` that `chosen` names, in the scan's form:
// "DCIM\100\" (backslashes, no leading one, a trailing one so that a sibling
// folder whose name starts alike is not included). Empty for the mount point
// itself (the whole volume); nothing when `chosen` lies outside the volume.
std::optional<std::string> FolderRestrictionFor(const std::string& mount_point, const std::string& chosen);

}  // namespace qm
