/*
 * Turns a chosen folder into a path relative to the volume by comparing names only, without
 * touching the disk.
 */
#include "shell/folder_restriction.h"

#include <filesystem>

namespace qm {

std::optional<std::string> FolderRestrictionFor(const std::string& mount_point, const std::string& chosen) {
  const std::filesystem::path root = std::filesystem::path(mount_point).lexically_normal();
  const std::filesystem::path relative = std::filesystem::path(chosen).lexically_normal().lexically_relative(root);
  // With mount point /mnt/usb, choosing /mnt/other gives "../other" and is refused.
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  std::string folder;
  for (const std::filesystem::path& part : relative) {
    if (part == "." || part.empty()) continue;
    folder += part.string();
    folder += '\\';
  }
  return folder;
}

}  // namespace qm
