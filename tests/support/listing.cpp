/*
 * Supplies the rows a scan should find and compares them with those it did find, both as
 * tab-separated text. Differences are gathered into one GoogleTest failure, which lets the test go
 * on. The time zone helper changes TZ for the whole process, so nested objects must end in reverse
 * order.
 */
#include "support/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qm::test {

std::vector<std::string> ReadListing(const std::string& file_name) {
  std::ifstream in(std::filesystem::path(QM_FIXTURE_DIR) / file_name);
  std::vector<std::string> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line))
    if (!line.empty()) rows.push_back(line);
  return rows;
}

std::vector<std::string> RowsUnder(const std::vector<std::string>& rows,
                                   const std::string& restriction) {
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::vector<std::string> kept;
  for (const std::string& row : rows) {
    // A row starting with \Docs has its tab at index 5, so the 4 characters Docs are taken; the
    // restriction "do" would keep it, and Documents too.
    const std::string folder = row.substr(1, row.find('\t') - 1);
    if (lower(folder).starts_with(lower(restriction))) kept.push_back(row);
  }
  return kept;
}

void ExpectSameRows(std::vector<std::string> actual, std::vector<std::string> expected) {
  std::sort(actual.begin(), actual.end());
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> missing, unexpected;
  // set_difference needs both lists sorted, and it counts duplicates instead of merging them.
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                      std::back_inserter(missing));
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                      std::back_inserter(unexpected));
  std::string report;
  for (const std::string& row : missing) report += "  missing:    " + row + "\n";
  for (const std::string& row : unexpected) report += "  unexpected: " + row + "\n";
  EXPECT_TRUE(report.empty()) << report;
}

ForeignTimeZone::ForeignTimeZone() {
  if (const char* zone = std::getenv("TZ")) saved_ = zone;
  // POSIX counts this offset westward, so -5:30 lies east: noon UTC is 17:30 here.
  setenv("TZ", "QMT-5:30", 1);
  tzset();
}

ForeignTimeZone::~ForeignTimeZone() {
  // A TZ that was unset is removed again, since an empty value is not the same as none.
  if (saved_) {
    setenv("TZ", saved_->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace qm::test
