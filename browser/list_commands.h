#pragma once
// The selection commands of the result list and the two catalogue trees,
// and the rules that enable them: which files a command reaches (a set of
// type or folder nodes, the highlighted files, the entire list), whether
// selecting or deselecting them would change anything, and the check boxes
// of the tree nodes. The windows only call these.
//
// "Shown" files are the first `listed` records of the store (those that
// pass the filter while one is on). Type commands reach shown files; folder
// commands reach every record filed in the folders, shown or not.
//
// Reading a tree needs the catalogues' lock (CatalogueGuard::Lock()) while
// a scan may still add to them.
#include <cstdint>
#include <span>
#include <vector>

#include "browser/catalogues.h"
#include "scan/result_store.h"

namespace qm {

enum class CatalogueKind : std::uint8_t { Types, Folders };

// The tick of each node's box, by node id.
class TreeBoxes {
 public:
  bool Ticked(std::uint32_t node) const { return node < ticks_.size() && ticks_[node] != 0; }
  void Set(std::uint32_t node, bool ticked);
  void Clear() { ticks_.clear(); }

 private:
  std::vector<std::uint8_t> ticks_;
};

// The files a command reaches.
struct FileScope {
  CatalogueKind tree = CatalogueKind::Types;
  bool everything = false;           // every file of the reach below
  bool every_record = false;         // all records, not only the shown ones
  std::vector<std::uint8_t> member;  // by node id
  bool Contains(const FoundFile& record) const;
};

// The shown files of these type nodes; the root means every shown file.
FileScope TypeScope(const Catalogues& catalogues, std::span<const std::uint32_t> nodes);
// Every record directly in these folders, or in them and their subfolders.
FileScope FolderScope(const Catalogues& catalogues, std::span<const std::uint32_t> nodes, bool subfolders);
// Every shown file.
FileScope EntireListScope();

struct ScopeTally {
  std::uint32_t files = 0;
  std::uint32_t checked = 0;
};
// The scope's files among the shown ones (`shown_only`) or its whole reach.
ScopeTally TallyScope(const ResultStore& store, std::uint32_t listed, const FileScope& scope,
                      bool shown_only = false);

// Whether Select / Deselect would change anything: select while some file
// is unchecked, deselect while some is checked. A scope without files asks
// its box (`box_ticked`): select while unticked, deselect while ticked.
struct CommandEnabling {
  bool select = false;
  bool deselect = false;
};
CommandEnabling EnablingOf(const ScopeTally& tally, bool box_ticked);

// Checks or unchecks every file of the scope (SetChecked); returns how many.
std::uint32_t CheckScope(ResultStore& store, std::uint32_t listed, const FileScope& scope, bool checked);
// Checks or unchecks these store records.
void CheckRecords(ResultStore& store, std::span<const std::uint32_t> records, bool checked);

// Ticks or unticks the folder's box, and with `subfolders` those of its subtree.
void SetFolderBoxes(const Catalogues& catalogues, TreeBoxes& boxes, std::uint32_t node, bool subfolders,
                    bool ticked);
// The File Types boxes follow the files: a type node is ticked when every
// shown file of it is checked, the root when every shown file is. A node
// without shown files keeps its tick. One pass over the shown files.
void SyncTypeBoxes(const ResultStore& store, std::uint32_t listed, const Catalogues& catalogues, TreeBoxes& boxes);

// What the result list shows: every shown file (node kNoNode; the types
// root means the same), the shown files of a type node, or the shown files
// directly in a folder node.
struct ListScope {
  CatalogueKind tree = CatalogueKind::Types;
  std::uint32_t node = kNoNode;
  bool operator==(const ListScope&) const = default;
};
// Whether a record belongs to the scope.
inline bool InScope(const FoundFile& record, const ListScope& scope) {
  if (scope.node == kNoNode) return true;
  return (scope.tree == CatalogueKind::Types ? record.type_node : record.folder_node) == scope.node;
}
// The scope's records among the first `end` of the store, in store order,
// appended to `rows`. One pass; `rows` keeps its memory between calls.
void CollectScopeRows(const ResultStore& store, std::uint32_t begin, std::uint32_t end, const ListScope& scope,
                      std::vector<std::uint32_t>& rows);

// The distinct type / folder nodes of these records.
std::vector<std::uint32_t> TypeNodesOf(const ResultStore& store, std::span<const std::uint32_t> records);
std::vector<std::uint32_t> FolderNodesOf(const ResultStore& store, std::span<const std::uint32_t> records);

// The list's "Select All of the File Type" pair for these records: select
// while the box of some record's type is unticked, deselect while some is ticked.
CommandEnabling TypeBoxesEnabling(const ResultStore& store, std::span<const std::uint32_t> records,
                                  const TreeBoxes& type_boxes);

// The commands of the desktop's three right-click menus and of the tree
// boxes, over one set of results. The caller holds the catalogues' lock and
// says how many files are shown (SetListed) before each use. After a command
// the File Types boxes are already synced.
class SelectionCommands {
 public:
  SelectionCommands(ResultStore& store, const Catalogues& catalogues, TreeBoxes& type_boxes,
                    TreeBoxes& folder_boxes)
      : store_(store), catalogues_(catalogues), type_boxes_(type_boxes), folder_boxes_(folder_boxes) {}

  void SetListed(std::uint32_t listed) { listed_ = listed; }

  // The result list's menu. `highlighted` are store records; `current_folder`
  // is the folder view's folder (kNoNode in the type view); `on_row`: the
  // click was on a row (beside the rows every row item is greyed).
  enum class ListReach { Highlighted, FileType, Folder, FolderAndSubfolders, EntireList };
  CommandEnabling ListEnabling(ListReach reach, std::span<const std::uint32_t> highlighted,
                               std::uint32_t current_folder, bool on_row) const;
  void RunList(ListReach reach, bool check, std::span<const std::uint32_t> highlighted,
               std::uint32_t current_folder);

  // The trees' menus: the clicked node (kNoNode beside the nodes), with its
  // subfolders, or the whole tree.
  enum class NodeReach { Node, NodeAndSubfolders, All };
  CommandEnabling NodeEnabling(CatalogueKind tree, NodeReach reach, std::uint32_t node) const;
  void RunNode(CatalogueKind tree, NodeReach reach, std::uint32_t node, bool check);

  // A click on a node's box: an unticked File Types box checks the shown
  // files of its type (all of them for the root), a ticked one unchecks
  // them; a Folder List box does the same to every file of the folder and
  // its subfolders and ticks or unticks their boxes. Returns the new state.
  bool ClickBox(CatalogueKind tree, std::uint32_t node);

  void SyncTypeBoxes();

 private:
  FileScope NodeScope(CatalogueKind tree, NodeReach reach, std::uint32_t node) const;
  std::vector<std::uint32_t> ListFolders(std::span<const std::uint32_t> highlighted,
                                         std::uint32_t current_folder) const;
  bool BoxesTicked(CatalogueKind tree, std::span<const std::uint32_t> nodes) const;

  ResultStore& store_;
  const Catalogues& catalogues_;
  TreeBoxes& type_boxes_;
  TreeBoxes& folder_boxes_;
  std::uint32_t listed_ = 0;
};

}  // namespace qm
