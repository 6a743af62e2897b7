/*
 * Builds the scan session on the front end and state folder declared before it.
 */
#include "shell/ui/desktop_session.h"

namespace qm {

Session::Session(std::filesystem::path state, std::filesystem::path config, MediumOpener opener)
    : state_dir(std::move(state)), config_dir(std::move(config)), scan(front_end, state_dir, std::move(opener)) {}

}  // namespace qm
