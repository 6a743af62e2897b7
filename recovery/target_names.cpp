#include "recovery/target_names.h"

#include <cstdio>

namespace qm {

std::string SafeNameComponent(std::string_view text) {
  if (text.empty()) return "_";
  // "." and ".." would name the folder itself or its parent; longer runs of
  // dots are no names Windows writes, and are what stands for the lost first
  // folders of a path too long to keep whole: a hidden folder of that name
  // would keep those files out of sight.
  if (text.find_first_not_of('.') == std::string_view::npos) return std::string(text.size(), '_');
  std::string safe(text);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  return safe;
}

std::string TagName(std::string_view name, std::int64_t n) {
  const std::size_t dot = name.rfind('.');
  const std::size_t at = dot == std::string_view::npos ? 0 : dot;
  char tag[40];
  std::snprintf(tag, sizeof tag, " [QMR-%lld]", static_cast<long long>(n));
  std::string tagged(name.substr(0, at));
  tagged += tag;
  tagged += name.substr(at);
  return tagged;
}

bool HasExtension(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view after = name.substr(dot + 1);
  if (after.size() != extension.size()) return false;
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < after.size(); ++i)
    if (fold(after[i]) != fold(extension[i])) return false;
  return true;
}

}  // namespace qm
