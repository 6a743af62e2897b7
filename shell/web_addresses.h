#pragma once
// The maker's web addresses, as the build set them. A distribution's build
// leaves them empty: its packages bring the updates, and no page of ours is
// opened.
#include <string>

#include "shell/update_check.h"

namespace qm {

// Where "Check for Updates" asks; an empty host when the build named none.
UpdateServer BuiltInUpdateServer();
// The page "Online Support" opens; empty when the build named none.
std::string SupportPage();

}  // namespace qm
