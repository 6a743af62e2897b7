// Arbitrary bytes as the update server's answer: the reader must stay
// inside the data and its 8,192-byte limit, and a link it returns must be
// part of that data and hold no blank or control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/update_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view received(reinterpret_cast<const char*>(data), size);
  const qm::UpdateOutcome outcome = qm::ReadUpdateAnswer(received);
  if (outcome.link.size() > qm::kUpdateResponseLimit) std::abort();
  const std::string_view looked_at = received.substr(0, qm::kUpdateResponseLimit);
  if (!outcome.link.empty() && looked_at.find(outcome.link) == std::string_view::npos) std::abort();
  for (const char c : outcome.link)
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') std::abort();
  if (outcome.version.given > outcome.version.parts.size()) std::abort();
  return 0;
}
