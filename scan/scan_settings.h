#pragma once
// What the user chose for a scan: its type, the manual override, the folder
// it is limited to and the options that shape what it records.
#include <cstdint>
#include <optional>
#include <string>

#include "common/sector_range.h"
#include "scan/found_file.h"

namespace qm {

// The bit of the program's option word 0 that leaves files of no length out
// of the results.
inline constexpr std::uint32_t kOptionSkipZeroLength = 0x4;

// Fast reads the file system's own structures; Advanced looks for an MFT
// anywhere and reads it, and falls back to Complete, which reads every sector.
enum class ScanType : std::uint8_t { Fast, Advanced, Complete };

// What the user chose for this scan.
struct ScanSettings {
  ScanType type = ScanType::Fast;
  bool override_active = false;
  // The sectors the override limits the scan to; nothing: the whole source.
  std::optional<SectorRange> override_range;
  std::uint32_t override_sectors_per_cluster = 0;
  FileSystemKind override_file_system = FileSystemKind::None;
  // The entry of the medium's partition list the range was taken from, kept
  // with the results.
  std::uint32_t override_choice = 0;
  // The folder the scan is limited to, without a leading separator; a text
  // shorter than 2 characters is no restriction.
  std::string folder_restriction;
  // The program's option word 0: the progress display starts hidden when
  // its "always hide" bit is set, and files of no length are not recorded
  // when kOptionSkipZeroLength is.
  std::uint32_t progress_options = 0;
};

}  // namespace qm
