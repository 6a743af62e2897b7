// Arbitrary bytes as a recovered file's first bytes, under one of a few
// names: the signature table, the rows that look at bytes 4-11 and the
// exceptions for names that already end in a sharing extension. The first
// byte picks the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "common/text.h"
#include "recovery/extension_check.h"

namespace {

constexpr std::string_view kNames[] = {"x", "x.dat", "x.docx", "x.xlsx", "x.pptx", "x.nef", "x.flv", "x.jpg"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view name = kNames[data[0] % std::size(kNames)];
  const auto has_extension = [&](std::string_view extension) {
    return name.size() > extension.size() && name[name.size() - extension.size() - 1] == '.' &&
           qm::CompareText(name.substr(name.size() - extension.size()), extension) == 0;
  };
  const auto found = qm::ExtensionsForContent(std::span(data + 1, size - 1), has_extension);
  // At most the last three checks add one each, and every one names an extension.
  if (found.size() > 3) std::abort();
  for (const std::string_view extension : found)
    if (extension.empty() || extension.find('.') != std::string_view::npos) std::abort();
  return 0;
}
