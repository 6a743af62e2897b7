#include "recovery/target_names.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/text.h"

namespace qm {
namespace {

// Room a shortened name keeps for a tag: " [QMR-99999]".
constexpr std::size_t kTagRoom = 12;

// The name split where a duplicate tag goes: before its last '.', or in
// front of a name without one.
std::pair<std::string_view, std::string_view> TagPlace(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t at = dot == std::string_view::npos ? 0 : dot;
  return {name.substr(0, at), name.substr(at)};
}

// The name with `tag` in its place, cut to `max_bytes`: the part before the
// extension gives way, unless the extension would take most of the room (or
// there is none) and the name is cut at its end instead.
std::string JoinFitted(std::string_view name, std::string_view tag, std::size_t max_bytes) {
  auto [head, tail] = TagPlace(name);
  if (head.size() + tag.size() + tail.size() > max_bytes) {
    const std::size_t room = max_bytes - std::min(max_bytes, tag.size());
    if (!head.empty() && tail.size() <= room / 2)
      head = FirstBytes(head, room - tail.size());
    else
      std::tie(head, tail) = TagPlace(FirstBytes(name, room));
  }
  std::string joined(head);
  joined += tag;
  joined += tail;
  return joined;
}

}  // namespace

std::string SafeNameComponent(std::string_view text, NameUse use) {
  const bool folder = use == NameUse::Folder;
  if (text == ".") return folder ? "[dot folder]" : "[dot]";
  if (text == "..") return folder ? "[dot-dot folder]" : "[dot-dot]";
  if (text.empty()) return "_";
  // A hidden folder of dots would keep the files of a cut path out of sight.
  if (text.find_first_not_of('.') == std::string_view::npos) return std::string(text.size(), '_');
  std::string safe(text);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  return safe;
}

std::string FittedName(std::string_view name, std::size_t max_bytes) {
  if (name.size() <= max_bytes) return std::string(name);
  return JoinFitted(name, "", max_bytes - std::min(kTagRoom, max_bytes / 2));
}

std::string TagName(std::string_view name, std::int64_t n, std::size_t max_bytes) {
  char tag[40];
  std::snprintf(tag, sizeof tag, " [QMR-%lld]", static_cast<long long>(n));
  return JoinFitted(name, tag, max_bytes);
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

std::string DuplicateTags::NextFree(const std::string& folder, std::string_view name,
                                    std::size_t max_bytes,
                                    const std::function<bool(const std::string&)>& taken) {
  std::string key = folder;
  key += '\0';
  key += name;
  std::int64_t& next = next_.try_emplace(std::move(key), 1).first->second;
  for (;; ++next) {
    std::string tagged = TagName(name, next, max_bytes);
    if (!taken(tagged)) {
      ++next;
      return tagged;
    }
  }
}

}  // namespace qm
