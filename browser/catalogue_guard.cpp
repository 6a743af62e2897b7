/*
 * Forwards the store's record hooks to the catalogues under one lock. Each hook that changes them
 * moves the atomic counters on before letting go, so a reader holding the lock finds nodes and
 * counters in step.
 */
#include "browser/catalogue_guard.h"

namespace qm {

// Takes no lock itself; CreateRoots and Classify call it with the lock already held.
void CatalogueGuard::TreesRebuilt() {
  ++types_generation_;
  ++folders_generation_;
  ++revision_;
}

void CatalogueGuard::CreateRoots() {
  std::lock_guard hold(lock_);
  catalogues_.CreateRoots();
  TreesRebuilt();
}

void CatalogueGuard::Classify(FoundFile& record) {
  std::lock_guard hold(lock_);
  const std::size_t types = catalogues_.Types().Size();
  catalogues_.Classify(record);
  // Classify creates the roots when a scan's first record comes without CreateRoots.
  if (catalogues_.Types().Size() < types) TreesRebuilt();
  // A record that made the roots moves the revision by two, so compare it for change, not as a
  // count.
  ++revision_;
}

bool CatalogueGuard::FiltersEnabled() const {
  std::lock_guard hold(lock_);
  return catalogues_.FiltersEnabled();
}

bool CatalogueGuard::PassesFilter(const FoundFile& record) {
  std::lock_guard hold(lock_);
  return catalogues_.PassesFilter(record);
}

void CatalogueGuard::CatalogueAddFile(FoundFile& record) {
  std::lock_guard hold(lock_);
  catalogues_.CatalogueAddFile(record);
  ++revision_;
}

void CatalogueGuard::CountsChanged(std::uint32_t files_found, std::uint32_t files_shown) {
  std::lock_guard hold(lock_);
  catalogues_.CountsChanged(files_found, files_shown);
  ++revision_;
}

void CatalogueGuard::RelinkFolders(const std::atomic<bool>& cancel) {
  {
    std::lock_guard hold(lock_);
    catalogues_.RelinkFolders(cancel);
    // Only folders are filed again here, so the types generation stays as it is.
    ++folders_generation_;
    ++revision_;
  }
  if (folders_relinked) folders_relinked();
}

}  // namespace qm
