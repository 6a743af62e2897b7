// Arbitrary bytes as the texts of /proc/self/mountinfo and /proc/swaps: the
// mount source holding a path, the mount point of a device, and why a
// device may not be written. The sysfs tree those checks also read is a
// tree of files and is not built per input: the device is one sysfs does
// not know, so only the texts decide. A device MountPointOf finds mounted
// must be one DeviceInUseReason refuses.
//
//   u32 device major, u32 minor, then mountinfo, a NUL, then swaps; the
//   path asked about is the mountinfo's first word that begins with '/'
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/le_reader.h"
#include "disk/device_identity.h"
#include "disk/device_use.h"

namespace {

constexpr std::size_t kMaxText = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  qm::LeReader numbers(data, 8);
  const qm::DeviceNumber device{numbers.U32(0), numbers.U32(4)};
  // The parsers go line by line through streams, which make each input of
  // tens of kilobytes slow; a few kilobytes hold every kind of line.
  const std::string_view texts(reinterpret_cast<const char*>(data) + 8, std::min<std::size_t>(size - 8, kMaxText));
  const std::size_t nul = texts.find('\0');
  const std::string_view mountinfo = texts.substr(0, nul);
  const std::string_view swaps = nul == std::string_view::npos ? std::string_view() : texts.substr(nul + 1);

  const std::size_t first_slash = mountinfo.find('/');
  const std::string_view path =
      first_slash == std::string_view::npos ? "/" : mountinfo.substr(first_slash, mountinfo.find(' ', first_slash) - first_slash);
  qm::MountSourceOf(mountinfo, std::string(path));
  const auto mount_point = qm::MountPointOf(mountinfo, device);
  const auto reason = qm::DeviceInUseReason(device, mountinfo, swaps, "/nonexistent/sys");
  if (mount_point && device.major != 0 && !reason) std::abort();
  return 0;
}
