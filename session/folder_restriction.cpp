/*
 * Brings folder names into the scan's backslash form, after cutting off the mount point where
 * there is one.
 */
#include "session/folder_restriction.h"

#include <filesystem>

namespace qm {

std::string FolderRestriction(std::string folder) {
  for (char& c : folder) c = c == '/' ? '\\' : c;
  while (!folder.empty() && folder.front() == '\\') folder.erase(0, 1);
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::optional<std::string> FolderRestrictionFor(const std::string& mount_point, const std::string& chosen) {
  const std::filesystem::path root = std::filesystem::path(mount_point).lexically_normal();
  // The comparison is by text alone and follows no links. Under "/media/card",
  // "/media/card/DCIM/100" gives "DCIM\100", while "/media/other" gives "../other" and is refused.
  const std::filesystem::path relative = std::filesystem::path(chosen).lexically_normal().lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return relative == "." ? std::string() : FolderRestriction(relative.generic_string());
}

}  // namespace qm
