#pragma once
// Words the Fast and the deep scans share in the event log and the status
// line: file-system names, the manual override's lines, numbered lines.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/log_sink.h"
#include "disk/sector_source.h"
#include "scan/scan_settings.h"

namespace qm {

// "FAT12 File System" ... "NTFS File System", as the status line shows them.
std::string FileSystemStatus(FileSystemKind kind);
// The "... File System Detected" line, or "Using Manual setting of ..." when
// the override chose the file system.
std::string FileSystemLine(FileSystemKind kind, bool from_override);
// `format` with one unsigned number in it.
std::string FormatLine(const char* format, unsigned long long value);
// Logs a file whose recorded size is more than its data can hold: its
// folder and name, the size recorded and the size kept.
void LogSizeCut(LogSink* log, std::string_view folder, std::string_view name, std::uint64_t recorded,
                std::uint64_t kept);
// The lines for work that memory ran out for: the scan goes on without it.
inline constexpr char kMftNotReadLine[] = "Out of memory - the MFT could not be read\r\n";
inline constexpr char kOverlapsNotCheckedLine[] = "Out of memory - overlapping files were not checked\r\n";
// "Manual Overrides in effect" and what the override sets, when it is on.
void LogOverrides(LogSink* log, const ScanSettings& settings, const SectorSource& source);

}  // namespace qm
