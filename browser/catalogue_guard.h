#pragma once
// The catalogues are filled by the scan worker while the desktop's trees
// read them. This hook stands between the store and the catalogues and
// takes one lock around every change, so that a reader holding Lock() sees
// whole nodes, labels and child lists. It also counts the changes a reader
// cares about: a new generation whenever a tree is emptied and refilled
// (node ids start again), a new revision whenever a label or node changes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "browser/catalogues.h"
#include "scan/record_hooks.h"

namespace qm {

class CatalogueGuard : public RecordHooks {
 public:
  explicit CatalogueGuard(Catalogues& catalogues) : catalogues_(catalogues) {}

  Catalogues& Inner() { return catalogues_; }
  const Catalogues& Inner() const { return catalogues_; }
  // Held by every reader of the trees on the views' thread; the views'
  // thread may take it again while it holds it.
  std::recursive_mutex& Lock() const { return lock_; }
  std::uint64_t TypesGeneration() const { return types_generation_.load(); }
  std::uint64_t FoldersGeneration() const { return folders_generation_.load(); }
  std::uint64_t Revision() const { return revision_.load(); }
  // Marks the trees as rebuilt outside the hooks (retained results reloaded).
  void TreesRebuilt();

  // Runs on the views' thread after the folder tree was filed again (a
  // deep scan's relink), with the lock released.
  std::function<void()> folders_relinked;

  // RecordHooks.
  void CreateRoots() override;
  void Classify(FoundFile& record) override;
  bool FiltersEnabled() const override;
  bool PassesFilter(const FoundFile& record) override;
  void CatalogueAddFile(FoundFile& record) override;
  void CountsChanged(std::uint32_t files_found, std::uint32_t files_shown) override;
  void RelinkFolders(const std::atomic<bool>& cancel) override;

 private:
  Catalogues& catalogues_;
  mutable std::recursive_mutex lock_;
  std::atomic<std::uint64_t> types_generation_{0};
  std::atomic<std::uint64_t> folders_generation_{0};
  std::atomic<std::uint64_t> revision_{0};
};

}  // namespace qm
