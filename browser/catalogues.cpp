/*
 * Files each found record under a type node and a folder node and keeps the counts in the type
 * labels in step. Classify derives the type from the name, writes texts and folder node into the
 * record and leaves the type in pending_; CatalogueAddFile then counts the record from pending_,
 * so it must follow Classify for the same record, with filtered_out already set. The rebuilds and
 * the recount work from the stored records instead and don't touch pending_. Node numbers held in
 * the tables are valid only until their tree is reset.
 */
#include "browser/catalogues.h"

#include <cstdio>

#include "common/text.h"

namespace qm {
namespace {

constexpr char kAllFiles[] = "All Files";
constexpr char kOtherFiles[] = "Other Files";
constexpr char kFolderRoot[] = "\\ Root";
constexpr char kLostFolder[] = "\\Lost";
constexpr std::size_t kMaxPathChars = 260;

// "%s (%i)", or "%s (%i/%i)" when a filter hides some.
std::string CountLabel(std::string_view text, std::uint32_t shown, std::uint32_t total) {
  // The longest result, two 10-digit counts, takes 24 characters and the terminator, so 32 bytes
  // hold any pair.
  char counts[32];
  if (shown == total) {
    std::snprintf(counts, sizeof counts, " (%u)", shown);
  } else {
    std::snprintf(counts, sizeof counts, " (%u/%u)", shown, total);
  }
  return std::string(text) + counts;
}

// Newer Office formats share the type of their older siblings.
std::string LookupKey(std::string_view extension) {
  // Folding comes first because the comparisons are with lower-case text; dropping the last letter
  // then turns ".docx" into ".doc".
  std::string key = FoldText(extension);
  if (key == ".docx" || key == ".xlsx" || key == ".pptx") key.pop_back();
  return key;
}

}  // namespace

Catalogues::Catalogues(ResultStore& store, TypeAssociations& associations)
    : store_(store), associations_(associations) {}

FileType Catalogues::ClassifyName(std::string_view name) {
  FileType type;
  name = LimitedText(name);
  const std::size_t dot = name.rfind('.');
  // The last dot counts, so "a.tar.gz" gives ".gz". A dot in first place starts no extension:
  // ".profile" has none.
  if (dot != std::string_view::npos && dot >= 1 &&
      CountCharsUpTo(name.substr(dot), kMaxExtensionChars) <= kMaxExtensionChars) {
    type.extension = name.substr(dot);
    type.description = name.substr(dot + 1);
  }
  // A name such as "readme." has the extension "." and an empty description, so it skips the
  // lookup and ends up as "File".
  if (!type.description.empty()) {
    const std::string key = LookupKey(type.extension);
    if (const auto association = associations_.Lookup(key)) {
      type.other = false;
      type.description = FirstChars(association->friendly_name, kMaxDescriptionChars);
      // Classify compares with this exact text, so the two must change together. Without an
      // association the description stays the bare extension.
      if (key == ".m4a" || key == ".m4p") type.description = "iTunes Audio";
      type.icon_name = association->icon_name;
    }
  }
  if (type.description.empty()) type.description = "File";
  return type;
}

// The table, the index and other_node_ refer to nodes of the tree being cleared, so they go with
// it; a leftover entry would count files on a node that is gone.
void Catalogues::ResetTypes() {
  types_.Clear();
  type_table_.clear();
  type_index_.clear();
  other_node_ = kNoNode;
  other_total_ = other_shown_ = 0;
  types_root_ = types_.Insert(kNoNode, kAllFiles, NodeImage::Root);
}

void Catalogues::ResetFolders() {
  folders_.Clear();
  folder_index_.clear();
  folders_root_ = folders_.Insert(kNoNode, kFolderRoot, NodeImage::FolderRoot);
}

void Catalogues::CreateRoots() {
  ResetTypes();
  ResetFolders();
  description_texts_.clear();  // the store's texts were reset with the scan
}

TextRef Catalogues::PooledDescription(const std::string& description) {
  // One text per description serves every record of the type.
  const auto [entry, added] = description_texts_.try_emplace(description, kNoText);
  if (added) entry->second = store_.Pool().PoolAddText(description, false, false);
  return entry->second;
}

void Catalogues::Classify(FoundFile& record) {
  // The first record creates the roots if nothing has done so yet.
  if (types_root_ == kNoNode) CreateRoots();
  pending_ = ClassifyName(store_.Text(record.name));
  // Without a name for the type nothing can be judged from its data.
  if (!pending_.other && pending_.description == "iTunes Audio" &&
      record.condition == kConditionPoor) {
    // ConditionHidden in the filter never hides an unknown condition, so this also keeps the
    // record from being dropped by that criterion.
    record.condition = kConditionUnknown;
  }
  record.extension = store_.Pool().PoolAddText(pending_.extension, false, false);
  record.type_description = PooledDescription(pending_.description);
  record.folder_node = FolderNode(store_.PathText(record));
}

// Walks the path from the root, adding missing components: "\Docs\Old" finds or inserts Docs, then
// Old below it, and returns Old's node. Paths alike in their first 260 characters share a node,
// and an empty path yields the root.
std::uint32_t Catalogues::FolderNode(std::string_view path) {
  path = FirstChars(path, kMaxPathChars);
  key_.assign(path);
  // Only ASCII letters are folded; bytes of multibyte characters pass unchanged.
  for (char& c : key_) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (const auto found = folder_index_.find(key_); found != folder_index_.end())
    return found->second;
  std::uint32_t node = folders_root_;
  // Emptiness is tested first because front() on an empty view is undefined.
  std::size_t start = path.empty() || path.front() != '\\' ? 0 : 1;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty()) {
      const std::uint32_t child = folders_.FindChildNode(node, component);
      node = child != kNoNode ? child : folders_.Insert(node, std::string(component), NodeImage::Folder);
    }
    start = end + 1;
  }
  // Only the whole path is remembered, not its parents, so FolderCount() counts distinct folded
  // paths rather than tree nodes.
  folder_index_.emplace(key_, node);
  return node;
}

void Catalogues::CatalogueAddFile(FoundFile& record) {
  EnterType(record, pending_.description, pending_.other, pending_.icon_name);
}

void Catalogues::EnterType(FoundFile& record, const std::string& description, bool other,
                           const std::string& icon_name) {
  const bool passes = record.filtered_out == 0;
  if (other) {
    ++other_total_;
    other_shown_ += passes ? 1 : 0;
    const std::string label = CountLabel(kOtherFiles, other_shown_, other_total_);
    if (other_node_ == kNoNode) {
      other_node_ = types_.Insert(types_root_, label, NodeImage::File);
    } else {
      types_.SetLabel(other_node_, label);
    }
    record.type_node = other_node_;
    return;
  }
  // The size is taken before the entry is appended, so it is the position the new entry will get.
  // Positions stay valid when the vector grows, as pointers would not.
  const auto [found, added] = type_index_.try_emplace(FoldText(description), type_table_.size());
  if (added) {
    // Counts start at zero because the shared code below counts this first file too.
    TypeEntry entry{description, kNoNode, 0, 0};
    entry.node = types_.Insert(types_root_, CountLabel(description, passes ? 1 : 0, 1), NodeImage::File);
    if (!icon_name.empty()) types_.SetIcon(entry.node, icon_name);
    type_table_.push_back(std::move(entry));
  }
  TypeEntry& entry = type_table_[found->second];
  ++entry.total;
  entry.shown += passes ? 1 : 0;
  types_.SetLabel(entry.node, CountLabel(entry.description, entry.shown, entry.total));
  record.type_node = entry.node;
}

void Catalogues::SetAllFilesLabel(std::uint32_t found, std::uint32_t shown) {
  if (types_root_ == kNoNode) return;
  // With a filter, 30 of 120 files read "All Files (30/120)"; without one, shown is ignored and
  // the label is "All Files (120)".
  types_.SetLabel(types_root_, CountLabel(kAllFiles, FiltersEnabled() ? shown : found, found));
}

void Catalogues::CountsChanged(std::uint32_t files_found, std::uint32_t files_shown) {
  SetAllFilesLabel(files_found, files_shown);
}

void Catalogues::RebuildTypeTree() {
  ResetTypes();
  const std::uint32_t count = store_.Count();
  SetAllFilesLabel(count, store_.FilesShown());
  for (std::uint32_t i = 0; i < count; ++i) {
    FoundFile& record = store_.MutableRecord(i);
    const std::string_view extension = store_.Text(record.extension);
    // A record is named when its type is known to the desktop.
    std::optional<TypeAssociation> association;
    // A lone "." is no type, matching the empty-description test in ClassifyName.
    if (extension.size() > 1) association = associations_.Lookup(LookupKey(extension));
    EnterType(record, store_.Text(record.type_description), !association.has_value(),
              association ? association->icon_name : std::string());
  }
}

void Catalogues::RebuildFolderTree(ProgressState* progress, const std::atomic<bool>& cancel) {
  ResetFolders();
  const std::uint32_t count = store_.Count();
  for (std::uint32_t i = 0; i < count; ++i) {
    // Stopping here leaves a tree with just the folders of the records visited so far.
    if (cancel.load()) return;
    // The floating-point factor keeps the division from truncating: record 50 of 100 gives 57.5.
    if (progress != nullptr) progress->percent = 20.0 + 75.0 * i / count;
    FoundFile& record = store_.MutableRecord(i);
    if (record.path == kNoText) record.path = store_.Pool().PoolAddText(kLostFolder, false, false);
    record.folder_node = FolderNode(store_.PathText(record));
  }
}

// Relies on the passing records standing first in the store, so the order, the shown count and the
// filter must be set before the call, as ApplyFilter does. With 4 of 10 files shown, a type at
// indexes 1, 3 and 7 gets "(2/3)".
void Catalogues::RecountTypeLabels() {
  const std::uint32_t count = store_.Count();
  const std::uint32_t shown_limit = FiltersEnabled() ? store_.FilesShown() : count;
  SetAllFilesLabel(count, store_.FilesShown());
  struct Tally {
    // Index of the node's latest record, from which the label's description is read back.
    std::uint32_t total = 0, shown = 0, last = 0;
  };
  std::unordered_map<std::uint32_t, Tally> tallies;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t node = store_.Record(i).type_node;  // copied: the record is packed
    Tally& tally = tallies[node];
    ++tally.total;
    tally.shown += i < shown_limit ? 1 : 0;
    tally.last = i;
  }
  for (const std::uint32_t node : types_.Node(types_root_).children) {
    const auto found = tallies.find(node);
    if (found == tallies.end()) continue;  // a type with no records keeps its label
    const Tally& tally = found->second;
    const std::string text =
        node == other_node_ ? kOtherFiles : store_.Text(store_.Record(tally.last).type_description);
    types_.SetLabel(node, CountLabel(text, tally.shown, tally.total));
  }
  // The counters follow the labels, so that files added later count on from here.
  for (TypeEntry& entry : type_table_) {
    // Entries without records fall to zero; testing count() first keeps operator[] from adding
    // empty tallies.
    const Tally tally = tallies.count(entry.node) ? tallies[entry.node] : Tally{};
    entry.total = tally.total;
    entry.shown = tally.shown;
  }
  const Tally other = tallies.count(other_node_) ? tallies[other_node_] : Tally{};
  other_total_ = other.total;
  other_shown_ = other.shown;
}

}  // namespace qm
