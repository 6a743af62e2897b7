#include "session/drive_operations.h"

#include <unistd.h>

namespace qm {

std::optional<DriveList> ListDrives(const DriveCatalogueSettings& settings, std::optional<Operation> running,
                                    FrontEnd& front_end) {
  DriveList list;
  if (!RefreshDriveList(list, settings, running, front_end)) return std::nullopt;
  return list;
}

std::optional<std::string> MissingDrivesHint(const DriveList& list) {
  if (!list.access_denied) return std::nullopt;
  // Root can still be refused (a container, a security policy): then the
  // usual advice would mislead.
  if (geteuid() == 0)
    return "Some drives could not be opened: the system refused access to them even with root rights.";
  return kRunAsRootHint;
}

PartitionDiscovery FindPartitions(const std::string& path, FrontEnd& front_end, const MediumOpener& opener) {
  return DiscoverPartitions(path, front_end, opener);
}

}  // namespace qm
