#pragma once
// Expected listings of tests/fixtures (tab-separated rows with a header
// line, made by the fixture scripts from The Sleuth Kit's output) and the
// pieces the fixture tests share to compare a scan with them.
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

// The rows of a listing in tests/fixtures, without its header line.
std::vector<std::string> ReadListing(const std::string& file_name);

// The rows whose folder path (the first column), without its leading '\',
// begins with the text in any case: what a scan restricted to that folder
// text keeps.
std::vector<std::string> RowsUnder(const std::vector<std::string>& rows,
                                   const std::string& restriction);

// Compares in any order, naming every row that is missing or not expected
// (a row found twice but listed once is unexpected).
void ExpectSameRows(std::vector<std::string> actual, std::vector<std::string> expected);

// Sets the process's time zone to one far from UTC (5:30 east of it) for the
// object's lifetime: a scan must not let the zone of the machine it runs on
// shift the times it records.
class ForeignTimeZone {
 public:
  ForeignTimeZone();
  ~ForeignTimeZone();
  ForeignTimeZone(const ForeignTimeZone&) = delete;
  ForeignTimeZone& operator=(const ForeignTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace qm::test
