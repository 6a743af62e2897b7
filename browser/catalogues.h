#pragma once
// The two catalogues every found file is entered in while a scan adds it:
// the File Types tree (one node per type description, "Other Files" for
// files whose type has no name) and the Folder List tree (one node per
// folder path component). They give each record its extension, type
// description, type node and folder node, and keep the counts shown in the
// node labels.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "browser/catalogue_tree.h"
#include "browser/type_associations.h"
#include "scan/record_hooks.h"
#include "scan/result_store.h"

namespace qm {

// A type description with its counts.
struct TypeEntry {
  std::string description;
  std::uint32_t node = kNoNode;
  std::uint32_t total = 0;
  std::uint32_t shown = 0;  // those that pass the active filter
  bool stale = false;       // counted since its label was made
};

// What a file's name says about its type.
struct FileType {
  std::string extension;    // with its dot; empty when the name has none
  std::string description;  // the type's friendly name, the bare extension, or "File"
  bool other = true;        // no friendly name: filed under "Other Files"
  std::string icon_name;
};

class Catalogues : public RecordHooks {
 public:
  // Longest extension, dot included; longer ones are no extension at all.
  static constexpr std::size_t kMaxExtensionChars = 19;
  static constexpr std::size_t kMaxDescriptionChars = 39;

  Catalogues(ResultStore& store, TypeAssociations& associations);

  // The active filter; none: every file is shown.
  void SetFilter(std::function<bool(const FoundFile&)> filter) { filter_ = std::move(filter); }

  FileType ClassifyName(std::string_view name);
  // The extension a name's type is judged by, dot included; empty when the
  // name has none (or one too long to be one).
  static std::string_view ExtensionOf(std::string_view name);

  // RecordHooks: called by the store for every record it adds.
  void CreateRoots() override;
  void Classify(FoundFile& record) override;
  bool FiltersEnabled() const override { return static_cast<bool>(filter_); }
  bool PassesFilter(const FoundFile& record) override { return filter_(record); }
  void CatalogueAddFile(FoundFile& record) override;
  void CountsChanged(std::uint32_t files_found, std::uint32_t files_shown) override;
  void RelinkFolders(const std::atomic<bool>& cancel) override { RebuildFolderTree(nullptr, cancel); }

  // Rebuild the trees from the whole store (retained results loaded, folder
  // paths changed by the analysis). The folder rebuild publishes progress
  // from 20 to 95 % and stops when `cancel` is set.
  void RebuildTypeTree();
  void RebuildFolderTree(ProgressState* progress, const std::atomic<bool>& cancel);
  // Recomputes every type label from the records (a filter was applied or removed).
  void RecountTypeLabels();

  const CatalogueTree& Types() const { return types_; }
  const CatalogueTree& Folders() const { return folders_; }
  std::uint32_t TypesRoot() const { return types_root_; }
  std::uint32_t FoldersRoot() const { return folders_root_; }
  std::uint32_t OtherNode() const { return other_node_; }
  const std::vector<TypeEntry>& TypeTable() const { return type_table_; }
  std::size_t FolderCount() const { return folder_index_.size(); }

 private:
  // A type known to the desktop, as the catalogues name it.
  struct KnownType {
    std::string description;
    std::string icon_name;
  };
  // The type of an extension (dot included), looked up once per run and
  // then kept; nothing when the desktop does not know it.
  const KnownType* Association(std::string_view extension);
  FileType TypeOfExtension(std::string_view extension);
  void ResetTypes();
  void ResetFolders();
  static constexpr std::size_t kNoEntry = SIZE_MAX;
  // Counts the record under its type, whose entry in the type table is
  // `known_entry` when the caller knows it; returns that entry (kNoEntry for
  // Other Files).
  std::size_t EnterType(FoundFile& record, const std::string& description, bool other,
                        const std::string& icon_name, std::size_t known_entry = kNoEntry);
  std::uint32_t FolderNode(std::string_view path);
  TextRef PooledDescription(const std::string& description);
  void SetAllFilesLabel(std::uint32_t found, std::uint32_t shown);
  // Makes the labels of the types counted since their labels were made.
  void RelabelTypes();

  ResultStore& store_;
  TypeAssociations& associations_;
  std::function<bool(const FoundFile&)> filter_;

  CatalogueTree types_;
  CatalogueTree folders_;
  std::uint32_t types_root_ = kNoNode;
  std::uint32_t folders_root_ = kNoNode;
  std::uint32_t other_node_ = kNoNode;
  std::uint32_t other_total_ = 0;
  std::uint32_t other_shown_ = 0;
  std::vector<TypeEntry> type_table_;
  std::vector<std::size_t> stale_types_;  // indexes into type_table_
  bool other_stale_ = false;
  std::unordered_map<std::string, std::size_t> type_index_;      // folded description
  std::unordered_map<std::string, std::uint32_t> folder_index_;  // folded path -> node
  std::unordered_map<std::string, TextRef> description_texts_;
  std::unordered_map<std::string, std::optional<KnownType>> known_types_;  // by lookup key
  std::string key_;  // reused for lookups
  // The type Classify found last, which CatalogueAddFile counts, with its
  // texts in the store's pool.
  struct LastType {
    bool made = false;
    FileType type;
    TextRef extension = kNoText;
    TextRef description = kNoText;
    std::size_t entry = kNoEntry;  // in the type table, once counted
  };
  LastType last_type_;
  // The folder node found last, by the path as the record gives it.
  struct LastFolder {
    std::string path;
    std::uint32_t node = kNoNode;
  };
  LastFolder last_folder_;
};

}  // namespace qm
