#pragma once
// What happens to a record after its fields are filled: the file-type and
// folder catalogues classify and count it, and the active filter decides
// whether it is shown. The store calls these for every record it adds.
#include <atomic>
#include <cstdint>

#include "scan/found_file.h"

namespace qm {

class RecordHooks {
 public:
  virtual ~RecordHooks() = default;
  // Called before the first record of a scan is added: create the tree roots.
  virtual void CreateRoots() = 0;
  // Sets the folder node, extension, type description and type node; may
  // lower the condition of types whose data cannot be judged.
  virtual void Classify(FoundFile& record) = 0;
  virtual bool FiltersEnabled() const = 0;
  virtual bool PassesFilter(const FoundFile& record) = 0;
  // Enters the record into the type catalogue's counts.
  virtual void CatalogueAddFile(FoundFile& record) = 0;
  // The counts changed: relabel the type tree's root.
  virtual void CountsChanged(std::uint32_t files_found, std::uint32_t files_shown) = 0;
  // The records' folders changed (a deep scan rebuilt their paths): file
  // them again. Runs on the main thread.
  virtual void RelinkFolders(const std::atomic<bool>& /*cancel*/) {}
};

}  // namespace qm
