#include "session/recovery_start.h"

namespace qm {

void TickFiles(ScanSession& session, FileChoice choice) {
  for (std::uint32_t i = 0; i < session.store.Count(); ++i) {
    FoundFile& record = session.store.MutableRecord(i);
    const bool active = record.active != 0;
    const bool wanted = choice == FileChoice::All || (choice == FileChoice::Active) == active;
    StoreMark(record.checked, wanted ? 1 : 0);
  }
}

bool MayRecoverInto(const ScanSession& session, const std::string& folder) {
  return ConfirmRecoveryTarget(session.front_end, folder, session.Scanned());
}

}  // namespace qm
