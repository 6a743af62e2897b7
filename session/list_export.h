#pragma once
// "Export Scan list": the files found, as comma-separated text, in a file
// the user names or on a stream. The file is checked as every output file
// is before anything fills it (the command line checks it before a scan
// that may take hours), then written whole under a new name and renamed
// into place.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "session/scan_session.h"

namespace qm {

// True when `path` may take the list: never the scanned source nor anything
// but a regular file, onto the scanned drive or over an existing file only
// after a Yes. `what` names the list in the questions ("the exported list").
bool MayWriteList(const ScanSession& session, const std::filesystem::path& path, std::string_view what);

// The order of the list's lines: the store's, or the store indexes of the
// list a window shows.
using ListOrder = std::optional<std::span<const std::uint32_t>>;

// Writes the session's results to `path`; false when the file could not be
// written whole (what was there is left as it was).
bool WriteList(const ScanSession& session, const std::filesystem::path& path, ListOrder order = std::nullopt);
// Writes them to `out`; false when the stream failed.
bool WriteList(const ScanSession& session, std::ostream& out);

}  // namespace qm
