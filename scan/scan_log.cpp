/*
 * Words file-system names, override notices and size cuts as text. Some functions only return a
 * string for the caller to place; those given a sink append to it and do nothing when it is null.
 * Lines meant for the log bring their own "\r\n", while the status text has none.
 */
#include "scan/scan_log.h"

#include <cstdio>

namespace qm {

// The name must have at least 4 characters, or substr throws std::out_of_range. Dropping those 4
// closes the gap in FAT names: "FAT 32" gives "32", then "FAT32 File System".
std::string FileSystemStatus(FileSystemKind kind) {
  const std::string name(FileSystemKindName(kind));
  return (kind == FileSystemKind::Ntfs ? name : "FAT" + name.substr(4)) + " File System";
}

std::string FileSystemLine(FileSystemKind kind, bool from_override) {
  const std::string name(FileSystemKindName(kind));
  return from_override ? "Using Manual setting of " + name + " File System\r\n" : name + " File System Detected\r\n";
}

// `format` must take exactly one %llu; text beyond 159 characters is cut.
std::string FormatLine(const char* format, unsigned long long value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void LogSizeCut(LogSink* log, std::string_view folder, std::string_view name, std::uint64_t recorded,
                std::uint64_t kept) {
  if (log == nullptr) return;
  char sizes[160];
  std::snprintf(sizes, sizeof sizes, ": recorded size %llu bytes is more than its clusters hold - %llu bytes kept\r\n",
                static_cast<unsigned long long>(recorded), static_cast<unsigned long long>(kept));
  // Folder and name stay out of the fixed buffer, so long paths are not cut. Nothing is put
  // between them: `folder` must end in its separator.
  std::string line(folder);
  line += name;
  line += sizes;
  log->AppendLogLine(line);
}

void LogOverrides(LogSink* log, const ScanSettings& settings, const SectorSource& source) {
  if (log == nullptr || !settings.override_active) return;
  log->AppendLogLine("Manual Overrides in effect\r\n");
  if (const std::optional<SectorRange>& range = settings.override_range) {
    // An open end is the source's own last sector.
    const std::uint64_t last = range->OpenEnded() ? source.LastSector(true) : range->Last();
    char line[96];
    std::snprintf(line, sizeof line, "Sectors %llu to %llu being scanned\r\n",
                  static_cast<unsigned long long>(range->First()), static_cast<unsigned long long>(last));
    log->AppendLogLine(line);
  }
  if (settings.override_sectors_per_cluster > 0)
    log->AppendLogLine(FormatLine("Sectors per cluster manually set to %llu\r\n", settings.override_sectors_per_cluster));
  if (settings.override_file_system != FileSystemKind::None)
    log->AppendLogLine("File system override in effect\r\n");
}

}  // namespace qm
