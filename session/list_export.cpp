/*
 * Writes the result list as CSV to a file or a stream. WriteList does no checking of the target
 * itself, so callers ask MayWriteList first.
 */
#include "session/list_export.h"

#include "browser/csv_export.h"
#include "disk/output_file.h"

namespace qm {
namespace {

void WriteRows(const ScanSession& session, std::ostream& out, ListOrder order) {
  CsvOptions csv;
  csv.sectors_per_cluster = session.SectorsPerCluster();
  // Without an order, the choice is left to ExportCsv's own default.
  if (order) {
    ExportCsv(session.store, out, csv, *order);
  } else {
    ExportCsv(session.store, out, csv);
  }
}

}  // namespace

bool MayWriteList(const ScanSession& session, const std::filesystem::path& path, std::string_view what) {
  return CheckOutputFile(session.front_end, path, what, session.Scanned()) == OutputCheck::Go;
}

bool WriteList(const ScanSession& session, const std::filesystem::path& path, ListOrder order) {
  ReplacementFile out(path);
  WriteRows(session, out.Stream(), order);
  // The result of Commit decides success for the file.
  return out.Commit();
}

bool WriteList(const ScanSession& session, std::ostream& out) {
  WriteRows(session, out, std::nullopt);
  // Flushing first lets errors in buffered output show up in the stream state.
  return static_cast<bool>(out.flush());
}

}  // namespace qm
