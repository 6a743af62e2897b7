#pragma once
// The extensions of the Images group: the filter's group, the names the
// preview shows as pictures without looking at their data first, and those
// the thumbnail view decodes.
#include <string_view>

namespace qm {

inline constexpr std::string_view kPictureExtensions[] = {
    ".bmp", ".png", ".jpg", ".jpeg", ".gif", ".xcf", ".tiff", ".tif", ".ico", ".ras",
    ".pgx", ".jp2", ".j2k", ".wbmp", ".pcx", ".tga", ".mng", ".jng", ".ppm", ".pgm",
    ".pnm", ".jbg", ".emf", ".wmf", ".nef", ".cr2", ".crw"};

}  // namespace qm
