#pragma once
// The engine keeps its texts as UTF-8 bytes; Qt wants QString.
#include <QString>
#include <string_view>

namespace qm {

inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace qm
