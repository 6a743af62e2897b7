#pragma once
// The file types that a recovered file's first twelve bytes give away, for
// renaming files whose extension does not match their content.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace qm {

// The extensions the file's first bytes call for (missing bytes count as
// 0). Usually none or one; the last three checks of the table may each add
// one. `has_extension` tells whether the file already ends in an extension;
// a signature that several extensions share (a zip container and the Office
// formats built on it) is then left alone.
std::vector<std::string_view> ExtensionsForContent(
    std::span<const std::uint8_t> first_bytes,
    const std::function<bool(std::string_view)>& has_extension);

}  // namespace qm
