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

}  // namespace qm
