#pragma once
// The page count of a PDF as its page tree states it; -1 when the file is
// missing or is no PDF.
#include <QRegularExpression>
#include <QString>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qm::test {

inline int PdfPages(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string pdf = bytes.str();
  if (pdf.rfind("%PDF", 0) != 0) return -1;
  const std::size_t tree = pdf.find("/Type /Pages");
  if (tree == std::string::npos) return -1;
  const QRegularExpression count(QStringLiteral("/Count (\\d+)"));
  const QRegularExpressionMatch match =
      count.match(QString::fromLatin1(pdf.data() + tree, static_cast<qsizetype>(pdf.size() - tree)));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

}  // namespace qm::test
