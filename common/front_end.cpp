/*
 * Maps each button set to a fallback reply found among its own buttons, and reduces the overwrite
 * question to yes or no.
 */
#include "common/front_end.h"

namespace qm {

Reply SafeReply(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
      return Reply::Ok;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
    case Buttons::FirstCharacter:
      return Reply::Cancel;
    case Buttons::YesNo:
    case Buttons::Overwrite:
      return Reply::No;
  }
  return Reply::No;
}

bool AskOverwrite(FrontEnd& front_end, const std::string& path, Icon icon) {
  // Any reply but Yes, Cancel included, keeps the file.
  return front_end
             .Ask({path + " already exists!\r\nDo you wish to overwrite the file?", "File already exists", icon,
                   Buttons::YesNo, {}})
             .reply == Reply::Yes;
}

}  // namespace qm
