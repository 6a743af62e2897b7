/*
 * Checks from a table how a chosen folder becomes a path below the mount point, with backslashes
 * and no outer separators.
 */
#include "session/folder_restriction.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The mount point itself gives an empty string, a folder outside it gives nullopt.
// "/media/usbstick" only shares leading letters with "/media/usb", so it counts as outside.
TEST(FolderRestrictionTest, NamesTheFolderBelowTheMountPointInTheScansForm) {
  const struct {
    const char* mount_point;
    const char* chosen;
    std::optional<std::string> restriction;
  } cases[] = {
      {"/media/usb", "/media/usb/DCIM/100CANON", "DCIM\\100CANON"},
      {"/media/usb/", "/media/usb/DCIM/", "DCIM"},
      {"/media/usb", "/media/usb", ""},
      {"/media/usb", "/media/usb/./DCIM/../Photos", "Photos"},
      {"/media/usb", "/media/usbstick/DCIM", std::nullopt},
      {"/media/usb", "/home/me", std::nullopt},
      {"/", "/home", "home"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FolderRestrictionFor(c.mount_point, c.chosen), c.restriction) << c.mount_point << " " << c.chosen;
}

}  // namespace
}  // namespace qm
