#pragma once
// Is a block device free to be overwritten? Writing an image onto a disk
// erases it, so a disk that still carries a mounted file system, active
// swap or a mapped volume (LVM, dm-crypt, md) must be refused with a reason
// the user can act on. The write-only exclusive open (Access::ImageWrite)
// remains the last guard; this check names the culprit before anything is
// opened, and also catches uses the kernel's exclusive claim does not see
// on the whole disk.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "disk/device_identity.h"

namespace qm {

// Why the block device at `device_path` may not be written now; nothing when
// it is free, and nothing for a regular file or a path that does not exist.
// Symlinks (/dev/disk/by-id/...) are followed to the device number. The
// device counts as in use when it, one of its partitions or any device built
// on either (sysfs holders, followed up the stack) is mounted, is swap, or
// when any of them is held by another device. Reads /proc/self/mountinfo,
// /proc/swaps and /sys.
std::optional<std::string> DeviceInUseReason(const std::string& device_path);

// The same question over given texts of mountinfo and /proc/swaps and a
// sysfs tree at `sysfs_root` (devices found through dev/block/MAJ:MIN).
// The reason is a short sentence: "/dev/sdb1 is mounted on /mnt/usb",
// "/dev/sdb2 is used as swap", "/dev/sdb1 is in use by dm-0 (vg-data)".
std::optional<std::string> DeviceInUseReason(DeviceNumber device, std::string_view mountinfo,
                                             std::string_view swaps,
                                             const std::filesystem::path& sysfs_root);

}  // namespace qm
