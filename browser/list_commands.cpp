/*
 * Turns a menu command or a box click into a set of files, then either tells whether the command
 * would change them or changes their check marks. A FileScope carries that set to TallyScope for
 * the enabling questions and to CheckScope for the running ones, so both share one membership
 * test. Running a command changes the store's marks first and the boxes after them; SyncTypeBoxes
 * comes last because it derives type boxes from the finished marks. SelectionCommands keeps
 * references to the store, the catalogues and both box sets, so these must outlive it.
 */
#include "browser/list_commands.h"

#include <algorithm>

#include "browser/selection.h"

namespace qm {
namespace {

// Marks the node itself along with its descendants. `member` is indexed without a check, so it
// must already cover the whole tree; the callers here size it to Size() + 1. Earlier marks stay,
// which lets several subtrees be united in one vector.
void MarkSubtree(const CatalogueTree& tree, std::uint32_t node, std::vector<std::uint8_t>& member) {
  // A stack rather than recursion: folder trees can be deep.
  std::vector<std::uint32_t> pending{node};
  while (!pending.empty()) {
    const std::uint32_t each = pending.back();
    pending.pop_back();
    member[each] = 1;
    const std::vector<std::uint32_t>& children = tree.Node(each).children;
    pending.insert(pending.end(), children.begin(), children.end());
  }
}

// The id equal to Size() is valid: with five nodes, 5 passes and 6 does not. That is why the
// vectors kept by node id have Size() + 1 entries.
bool ValidNode(const CatalogueTree& tree, std::uint32_t node) { return node != kNoNode && node <= tree.Size(); }

// With 100 records and 40 listed, a folder scope is walked over records 0 to 99 and a type scope
// over 0 to 39. A listed count larger than the store is cut down to the records that exist.
std::uint32_t ReachEnd(const ResultStore& store, std::uint32_t listed, const FileScope& scope) {
  return scope.every_record ? store.Count() : std::min(listed, store.Count());
}

// Sorting brings equal nodes together, which std::unique needs to drop repeats. Nodes 7, 3, 7 and
// kNoNode come back as 3, 7. The indexes go to Record as they are, so they must belong to existing
// records.
std::vector<std::uint32_t> DistinctNodes(const ResultStore& store, std::span<const std::uint32_t> records,
                                         bool types) {
  std::vector<std::uint32_t> nodes;
  nodes.reserve(records.size());
  for (const std::uint32_t index : records) {
    const FoundFile& record = store.Record(index);
    // Copied out: the record's fields are packed and may not be referenced.
    const std::uint32_t node = types ? std::uint32_t{record.type_node} : std::uint32_t{record.folder_node};
    nodes.push_back(node);
  }
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  std::erase(nodes, kNoNode);
  return nodes;
}

}  // namespace

// Grows the vector only to store a tick, because Ticked already reads an id past the end as
// unticked. Ticking node 9 in an empty set makes ten entries, the first nine of them unticked.
void TreeBoxes::Set(std::uint32_t node, bool ticked) {
  if (node >= ticks_.size()) {
    if (!ticked) return;
    ticks_.resize(node + 1, 0);
  }
  ticks_[node] = ticked ? 1 : 0;
}

// An id beyond `member` counts as outside, so a record filed in a node added after the scope was
// built is not reached.
bool FileScope::Contains(const FoundFile& record) const {
  if (everything) return true;
  const std::uint32_t node = tree == CatalogueKind::Types ? record.type_node : record.folder_node;
  return node < member.size() && member[node] != 0;
}

// Type nodes other than the root match by their own id alone; no subtree is expanded. Invalid
// nodes are skipped, and a list without a valid node gives a scope that reaches nothing.
FileScope TypeScope(const Catalogues& catalogues, std::span<const std::uint32_t> nodes) {
  FileScope scope;
  scope.tree = CatalogueKind::Types;
  scope.member.assign(catalogues.Types().Size() + 1, 0);
  for (const std::uint32_t node : nodes) {
    if (!ValidNode(catalogues.Types(), node)) continue;
    // The flag makes Contains accept records of whatever type node, including ones that have no
    // entry in `member`.
    if (node == catalogues.TypesRoot()) scope.everything = true;
    scope.member[node] = 1;
  }
  return scope;
}

// Setting `every_record` is what makes ReachEnd go past the listed files. The root gets no
// shortcut here: without `subfolders` it stands only for the files directly in it.
FileScope FolderScope(const Catalogues& catalogues, std::span<const std::uint32_t> nodes, bool subfolders) {
  FileScope scope;
  scope.tree = CatalogueKind::Folders;
  scope.every_record = true;
  scope.member.assign(catalogues.Folders().Size() + 1, 0);
  for (const std::uint32_t node : nodes) {
    if (!ValidNode(catalogues.Folders(), node)) continue;
    if (subfolders) {
      MarkSubtree(catalogues.Folders(), node, scope.member);
    } else {
      scope.member[node] = 1;
    }
  }
  return scope;
}

// `member` can stay empty and `tree` at its default, since Contains returns before using them.
// `every_record` stays false, which keeps the reach to the shown files.
FileScope EntireListScope() {
  FileScope scope;
  scope.everything = true;
  return scope;
}

// `shown_only` overrides the scope's own reach: with 100 records and 40 listed, a folder scope is
// then tallied over the first 40, although CheckScope walks all 100 for it.
ScopeTally TallyScope(const ResultStore& store, std::uint32_t listed, const FileScope& scope, bool shown_only) {
  ScopeTally tally;
  const std::uint32_t end = shown_only ? std::min(listed, store.Count()) : ReachEnd(store, listed, scope);
  for (std::uint32_t i = 0; i < end; ++i) {
    const FoundFile& record = store.Record(i);
    if (!scope.Contains(record)) continue;
    ++tally.files;
    tally.checked += LoadMark(record.checked) != 0 ? 1 : 0;
  }
  return tally;
}

// Both answers can be true: 2 checked of 5 allows selecting and deselecting, while 5 of 5 allows
// only deselecting. Without files exactly one is allowed, as the box decides.
CommandEnabling EnablingOf(const ScopeTally& tally, bool box_ticked) {
  if (tally.files == 0) return {!box_ticked, box_ticked};
  return {tally.checked < tally.files, tally.checked > 0};
}

// The result counts the files reached, not the marks that flipped: a file already in the wanted
// state is counted too.
std::uint32_t CheckScope(ResultStore& store, std::uint32_t listed, const FileScope& scope, bool checked) {
  std::uint32_t changed = 0;
  const std::uint32_t end = ReachEnd(store, listed, scope);
  for (std::uint32_t i = 0; i < end; ++i) {
    FoundFile& record = store.MutableRecord(i);
    if (!scope.Contains(record)) continue;
    SetChecked(record, checked);
    ++changed;
  }
  return changed;
}

// Indexes at or past the store's count are skipped. A repeated index is given the same state
// again, not toggled.
void CheckRecords(ResultStore& store, std::span<const std::uint32_t> records, bool checked) {
  for (const std::uint32_t index : records)
    if (index < store.Count()) SetChecked(store.MutableRecord(index), checked);
}

// An invalid node leaves the boxes as they are. For a subtree the members are gathered first and
// their boxes set afterwards, in id order.
void SetFolderBoxes(const Catalogues& catalogues, TreeBoxes& boxes, std::uint32_t node, bool subfolders,
                    bool ticked) {
  if (!ValidNode(catalogues.Folders(), node)) return;
  if (!subfolders) {
    boxes.Set(node, ticked);
    return;
  }
  std::vector<std::uint8_t> member(catalogues.Folders().Size() + 1, 0);
  MarkSubtree(catalogues.Folders(), node, member);
  for (std::uint32_t each = 1; each < member.size(); ++each)
    if (member[each] != 0) boxes.Set(each, ticked);
}

// Counts each shown file once under its type node and once in `all`, then derives the boxes. A
// type with 2 of 3 shown files checked is unticked; with 3 of 3 it is ticked.
void SyncTypeBoxes(const ResultStore& store, std::uint32_t listed, const Catalogues& catalogues, TreeBoxes& boxes) {
  const std::size_t nodes = catalogues.Types().Size() + 1;
  std::vector<ScopeTally> tallies(nodes);
  ScopeTally all;
  const std::uint32_t end = std::min(listed, store.Count());
  for (std::uint32_t i = 0; i < end; ++i) {
    const FoundFile& record = store.Record(i);
    const std::uint32_t node = record.type_node;
    const std::uint32_t checked = LoadMark(record.checked) != 0 ? 1 : 0;
    ++all.files;
    all.checked += checked;
    // A record whose node has no entry still counts in `all`, so it affects the root's box only.
    if (node < nodes) {
      ++tallies[node].files;
      tallies[node].checked += checked;
    }
  }
  for (std::uint32_t node = 1; node < nodes; ++node) {
    // The root's own tally would hold only records filed directly on it, so the total takes its
    // place.
    const ScopeTally& tally = node == catalogues.TypesRoot() ? all : tallies[node];
    if (tally.files > 0) boxes.Set(node, tally.checked == tally.files);
  }
  // The root is the exception to empty nodes keeping their tick. With nothing shown it is
  // unticked, and ListEnabling then offers selecting for the entire list.
  if (all.files == 0 && catalogues.TypesRoot() != kNoNode) boxes.Set(catalogues.TypesRoot(), false);
}

// Rows already in `rows` are kept, so a caller can extend a list in steps: after a call for 0 to
// 100, one for 100 to 150 adds only the new matches.
void CollectScopeRows(const ResultStore& store, std::uint32_t begin, std::uint32_t end, const ListScope& scope,
                      std::vector<std::uint32_t>& rows) {
  end = std::min(end, store.Count());
  // `end` may have dropped below `begin` when it was limited to the store; without this test the
  // unsigned `end - begin` would wrap to a huge size.
  if (begin >= end) return;
  // With no node chosen each index belongs, so the rows are filled in without reading a record.
  // Range 5 to 8 added to two existing rows writes 5, 6 and 7 at positions 2 to 4.
  if (scope.node == kNoNode) {
    const std::size_t first = rows.size();
    rows.resize(first + (end - begin));
    for (std::uint32_t i = begin; i < end; ++i) rows[first + (i - begin)] = i;
    return;
  }
  for (std::uint32_t i = begin; i < end; ++i)
    if (InScope(store.Record(i), scope)) rows.push_back(i);
}

std::vector<std::uint32_t> TypeNodesOf(const ResultStore& store, std::span<const std::uint32_t> records) {
  return DistinctNodes(store, records, true);
}

std::vector<std::uint32_t> FolderNodesOf(const ResultStore& store, std::span<const std::uint32_t> records) {
  return DistinctNodes(store, records, false);
}

// Asks the boxes, not the marks of the files. Two types, one ticked and one not, enable both
// commands; records without a type node enable neither.
CommandEnabling TypeBoxesEnabling(const ResultStore& store, std::span<const std::uint32_t> records,
                                  const TreeBoxes& type_boxes) {
  CommandEnabling enabling;
  for (const std::uint32_t node : TypeNodesOf(store, records)) {
    const bool ticked = type_boxes.Ticked(node);
    enabling.select = enabling.select || !ticked;
    enabling.deselect = enabling.deselect || ticked;
  }
  return enabling;
}

// --- SelectionCommands ---------------------------------------------------

void SelectionCommands::SyncTypeBoxes() { qm::SyncTypeBoxes(store_, listed_, catalogues_, type_boxes_); }

// The folder view's own folder takes precedence and the highlighted rows are then ignored.
// Otherwise the result can be empty, when no highlighted record has a folder node.
std::vector<std::uint32_t> SelectionCommands::ListFolders(std::span<const std::uint32_t> highlighted,
                                                          std::uint32_t current_folder) const {
  if (current_folder != kNoNode) return {current_folder};
  return FolderNodesOf(store_, highlighted);
}

// The empty list is ruled out first because std::all_of is true for it. A single unticked box
// among several makes the answer false.
bool SelectionCommands::BoxesTicked(CatalogueKind tree, std::span<const std::uint32_t> nodes) const {
  const TreeBoxes& boxes = tree == CatalogueKind::Types ? type_boxes_ : folder_boxes_;
  return !nodes.empty() && std::all_of(nodes.begin(), nodes.end(), [&](std::uint32_t n) { return boxes.Ticked(n); });
}

// An empty result leaves both commands disabled. The highlighted files are asked for their marks,
// the file type for its boxes, and the folder and entire list reaches for a tally with the box as
// fallback.
CommandEnabling SelectionCommands::ListEnabling(ListReach reach, std::span<const std::uint32_t> highlighted,
                                                std::uint32_t current_folder, bool on_row) const {
  switch (reach) {
    case ListReach::Highlighted:
      if (!on_row || highlighted.empty()) return {};
      return {!AllChecked(store_, highlighted), AnyChecked(store_, highlighted)};
    case ListReach::FileType:
      if (!on_row) return {};
      return TypeBoxesEnabling(store_, highlighted, type_boxes_);
    case ListReach::Folder:
    case ListReach::FolderAndSubfolders: {
      // In the folder view a click beside the rows still has a target, the current folder. In the
      // type view the folders come from the highlighted rows, so a row is required.
      if (!on_row && current_folder == kNoNode) return {};
      const std::vector<std::uint32_t> folders = ListFolders(highlighted, current_folder);
      if (folders.empty()) return {};
      const FileScope scope = FolderScope(catalogues_, folders, reach == ListReach::FolderAndSubfolders);
      return EnablingOf(TallyScope(store_, listed_, scope, true), BoxesTicked(CatalogueKind::Folders, folders));
    }
    case ListReach::EntireList:
      return EnablingOf(TallyScope(store_, listed_, EntireListScope()), type_boxes_.Ticked(catalogues_.TypesRoot()));
  }
  return {};
}

// Folder boxes are set here because nothing derives them from the files. Type boxes are not set
// directly: the closing sync computes them from the new marks, whichever reach was run.
void SelectionCommands::RunList(ListReach reach, bool check, std::span<const std::uint32_t> highlighted,
                                std::uint32_t current_folder) {
  switch (reach) {
    case ListReach::Highlighted:
      CheckRecords(store_, highlighted, check);
      break;
    case ListReach::FileType: {
      // The highlighted rows only name the types; the command then reaches all shown files of
      // those types, highlighted or not.
      const std::vector<std::uint32_t> types = TypeNodesOf(store_, highlighted);
      CheckScope(store_, listed_, TypeScope(catalogues_, types), check);
      break;
    }
    case ListReach::Folder:
    case ListReach::FolderAndSubfolders: {
      const bool subfolders = reach == ListReach::FolderAndSubfolders;
      const std::vector<std::uint32_t> folders = ListFolders(highlighted, current_folder);
      CheckScope(store_, listed_, FolderScope(catalogues_, folders, subfolders), check);
      for (const std::uint32_t folder : folders) SetFolderBoxes(catalogues_, folder_boxes_, folder, subfolders, check);
      break;
    }
    case ListReach::EntireList:
      CheckScope(store_, listed_, EntireListScope(), check);
      break;
  }
  SyncTypeBoxes();
}

// `target` gives the span one element to point at. It may go out of scope on return because the
// scope holds its own `member` vector, not the span. In the types tree NodeAndSubfolders acts like
// Node.
FileScope SelectionCommands::NodeScope(CatalogueKind tree, NodeReach reach, std::uint32_t node) const {
  if (tree == CatalogueKind::Types) {
    const std::uint32_t target = reach == NodeReach::All ? catalogues_.TypesRoot() : node;
    return TypeScope(catalogues_, std::span(&target, 1));
  }
  const std::uint32_t target = reach == NodeReach::All ? catalogues_.FoldersRoot() : node;
  return FolderScope(catalogues_, std::span(&target, 1), reach != NodeReach::Node);
}

// `node` is ignored for the whole tree, so that command works beside the nodes too. The box read
// is that of the node the scope was built from, the root for All.
CommandEnabling SelectionCommands::NodeEnabling(CatalogueKind tree, NodeReach reach, std::uint32_t node) const {
  if (reach != NodeReach::All && node == kNoNode) return {};
  const std::uint32_t box_node =
      reach == NodeReach::All ? (tree == CatalogueKind::Types ? catalogues_.TypesRoot() : catalogues_.FoldersRoot())
                              : node;
  const TreeBoxes& boxes = tree == CatalogueKind::Types ? type_boxes_ : folder_boxes_;
  return EnablingOf(TallyScope(store_, listed_, NodeScope(tree, reach, node), true), boxes.Ticked(box_node));
}

// For All the node is replaced by the tree's root, so kNoNode stops only the other two reaches.
void SelectionCommands::RunNode(CatalogueKind tree, NodeReach reach, std::uint32_t node, bool check) {
  if (reach != NodeReach::All && node == kNoNode) return;
  CheckScope(store_, listed_, NodeScope(tree, reach, node), check);
  if (tree == CatalogueKind::Types) {
    // A type without shown files keeps the tick it was given.
    type_boxes_.Set(reach == NodeReach::All ? catalogues_.TypesRoot() : node, check);
  } else {
    const std::uint32_t target = reach == NodeReach::All ? catalogues_.FoldersRoot() : node;
    SetFolderBoxes(catalogues_, folder_boxes_, target, reach != NodeReach::Node, check);
  }
  // Runs for folder commands as well, since checking a folder's files can complete or break the
  // ticks of several types and of the root.
  SyncTypeBoxes();
}

// The wanted state is read before RunNode changes the box. A folder click takes the subtree along,
// while a type click passes one node, which TypeScope widens to all shown files if it is the root.
bool SelectionCommands::ClickBox(CatalogueKind tree, std::uint32_t node) {
  const bool check = !(tree == CatalogueKind::Types ? type_boxes_ : folder_boxes_).Ticked(node);
  RunNode(tree, tree == CatalogueKind::Types ? NodeReach::Node : NodeReach::NodeAndSubfolders, node, check);
  return check;
}

}  // namespace qm
