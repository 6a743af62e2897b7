#pragma once
// "Export Scan list": the result list as comma-separated text, one line per
// listed file in the store's current order, lines ended by CR LF.
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "scan/result_store.h"

namespace qm {

struct CsvOptions {
  // A filter is on: only the files that pass it (the first FilesShown()
  // records) are exported.
  bool filter_on = false;
  // Learned by the scan; scales extent starts still counted in clusters. 0
  // or below: not known.
  std::int64_t sectors_per_cluster = 0;
};

// The first line, CR LF included.
std::string CsvHeader();

// One file's line, CR LF included. Names, types, folders and comments that
// hold a comma, a double quote, CR or LF are quoted RFC 4180 style.
std::string CsvRow(const ResultStore& store, const FoundFile& record, const CsvOptions& options);

// Writes the header and a line for every listed file. The stream should be
// binary: the line ends are written as they are.
void ExportCsv(const ResultStore& store, std::ostream& out, const CsvOptions& options);
// The same in the order the result list shows them: `order` holds store
// indexes (those at or past the store's count are left out).
void ExportCsv(const ResultStore& store, std::ostream& out, const CsvOptions& options,
               std::span<const std::uint32_t> order);

}  // namespace qm
