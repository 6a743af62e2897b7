/*
 * Sorts each found file into two label trees, one by file type and one by folder, and keeps the
 * counts shown in the labels. For a new record Classify runs first: it fills in the type texts and
 * the folder node and remembers the type in last_type_, which CatalogueAddFile then uses to count
 * the record. Counting only marks labels stale; CountsChanged writes them out. The Rebuild and
 * Recount methods derive the same state again from the records already in the store. key_ is one
 * scratch buffer shared by the lookups, so a folded key lasts only until the next lookup that
 * folds into it.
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
  // Two ten-digit counts with brackets, slash and terminator take 25 characters, so the buffer
  // holds any pair of 32-bit values.
  char counts[32];
  if (shown == total) {
    std::snprintf(counts, sizeof counts, " (%u)", shown);
  } else {
    std::snprintf(counts, sizeof counts, " (%u/%u)", shown, total);
  }
  return std::string(text) + counts;
}

// The key a type is looked up by, in `key`: the extension folded. Newer
// Office formats share the type of their older siblings.
void LookupKey(std::string& key, std::string_view extension) {
  FoldInto(key, extension);
  if (key == ".docx" || key == ".xlsx" || key == ".pptx") key.pop_back();
}

}  // namespace

Catalogues::Catalogues(ResultStore& store, TypeAssociations& associations)
    : store_(store), associations_(associations) {}

// Returns a view into the given name, dot included: "a.tar.gz" gives ".gz" and "file." gives ".".
// A name whose only dot comes first, such as ".profile", has no extension, and neither has one
// whose last part is longer than kMaxExtensionChars.
std::string_view Catalogues::ExtensionOf(std::string_view name) {
  name = LimitedText(name);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < 1 ||
      CountCharsUpTo(name.substr(dot), kMaxExtensionChars) > kMaxExtensionChars) {
    return {};
  }
  return name.substr(dot);
}

FileType Catalogues::ClassifyName(std::string_view name) { return TypeOfExtension(ExtensionOf(name)); }

// Falls back in steps: the desktop's description if the extension is known, else the extension
// without its dot (".xyz" gives "xyz"), else "File". An empty extension or a lone "." is never
// looked up and ends as "File".
FileType Catalogues::TypeOfExtension(std::string_view extension) {
  FileType type;
  type.extension = extension;
  if (!extension.empty()) type.description = extension.substr(1);
  if (!type.description.empty()) {
    if (const KnownType* known = Association(type.extension)) {
      type.other = false;
      type.description = known->description;
      type.icon_name = known->icon_name;
    }
  }
  if (type.description.empty()) type.description = "File";
  return type;
}

// Asks the associations once per folded key. A failed lookup is remembered too, as an empty
// optional, so an unknown extension costs one query however many files carry it. Resetting the
// trees leaves these answers in place.
const Catalogues::KnownType* Catalogues::Association(std::string_view extension) {
  LookupKey(key_, extension);
  auto found = known_types_.find(key_);
  if (found == known_types_.end()) {
    std::optional<KnownType> known;
    if (const auto association = associations_.Lookup(key_)) {
      const bool itunes = key_ == ".m4a" || key_ == ".m4p";
      known = KnownType{itunes ? std::string("iTunes Audio")
                               : std::string(FirstChars(association->friendly_name, kMaxDescriptionChars)),
                        association->icon_name};
    }
    found = known_types_.emplace(key_, std::move(known)).first;
  }
  return found->second ? &*found->second : nullptr;
}

void Catalogues::ResetTypes() {
  // The remembered entry is an index into type_table_, which is emptied here; the remembered texts
  // stay usable because the store's pool is not touched.
  last_type_.entry = kNoEntry;
  types_.Clear();
  type_table_.clear();
  type_index_.clear();
  stale_types_.clear();
  other_stale_ = false;
  other_node_ = kNoNode;
  other_total_ = other_shown_ = 0;
  types_root_ = types_.Insert(kNoNode, kAllFiles, NodeImage::Root);
}

void Catalogues::ResetFolders() {
  last_folder_ = {};
  folders_.Clear();
  folder_index_.clear();
  folders_root_ = folders_.Insert(kNoNode, kFolderRoot, NodeImage::FolderRoot);
}

void Catalogues::CreateRoots() {
  ResetTypes();
  ResetFolders();
  description_texts_.clear();  // the store's texts were reset with the scan
  // Here the whole remembered type must go, not just its entry, since its text references belong
  // to the pool that was reset.
  last_type_ = {};
}

TextRef Catalogues::PooledDescription(const std::string& description) {
  // One text per description serves every record of the type.
  const auto [entry, added] = description_texts_.try_emplace(description, kNoText);
  // The map entry is made first with kNoText and filled only when new, so a repeated description
  // adds nothing to the pool.
  if (added) entry->second = store_.Pool().PoolAddText(description, false, false);
  return entry->second;
}

void Catalogues::Classify(FoundFile& record) {
  if (types_root_ == kNoNode) CreateRoots();
  const std::string_view extension = ExtensionOf(store_.Text(record.name));
  // Files of one type mostly come one after another: the type found last,
  // and its texts, serve the next file of that extension.
  if (!last_type_.made || extension != last_type_.type.extension) {
    last_type_.made = true;
    last_type_.entry = kNoEntry;
    last_type_.type = TypeOfExtension(extension);
    last_type_.extension = store_.Pool().PoolAddText(extension, false, false);
    last_type_.description = PooledDescription(last_type_.type.description);
  }
  const FileType& type = last_type_.type;
  // Without a name for the type nothing can be judged from its data.
  if (!type.other && type.description == "iTunes Audio" && record.condition == kConditionPoor) {
    record.condition = kConditionUnknown;
  }
  record.extension = last_type_.extension;
  record.type_description = last_type_.description;
  // The folder is filed here, while the type is only counted later in CatalogueAddFile.
  record.folder_node = FolderNode(store_.PathText(record));
}

std::uint32_t Catalogues::FolderNode(std::string_view path) {
  path = FirstChars(path, kMaxPathChars);
  // So do the files of one folder.
  if (last_folder_.node != kNoNode && path == last_folder_.path) return last_folder_.node;
  // key_ must stay unchanged from here to the emplace below, which stores the finished node under
  // it; the tree calls in between do not use it.
  FoldInto(key_, path);
  if (const auto found = folder_index_.find(key_); found != folder_index_.end()) {
    last_folder_ = {std::string(path), found->second};
    return found->second;
  }
  std::uint32_t node = folders_root_;
  // Empty components are skipped, so "\A\\B\" files under A, then B, and an empty path or a lone
  // "\" gives the root itself.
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
  folder_index_.emplace(key_, node);
  last_folder_ = {std::string(path), node};
  return node;
}

void Catalogues::CatalogueAddFile(FoundFile& record) {
  // Relies on Classify having just run for this same record, because the type is taken from
  // last_type_ and not from the record. The entry handed back spares the next file of that type
  // the map lookup.
  const FileType& type = last_type_.type;
  last_type_.entry = EnterType(record, type.description, type.other, type.icon_name, last_type_.entry);
}

// Counts the record under its type. A label is made again only when the
// counts are announced (RelabelTypes), not for every record; a new node gets
// its label at once, since its place among its siblings follows the labels.
std::size_t Catalogues::EnterType(FoundFile& record, const std::string& description, bool other,
                                  const std::string& icon_name, std::size_t known_entry) {
  // filtered_out has to be settled before this point, as it decides whether the record adds to the
  // shown count or only to the total.
  const bool passes = record.filtered_out == 0;
  if (other) {
    ++other_total_;
    other_shown_ += passes ? 1 : 0;
    if (other_node_ == kNoNode) {
      // Siblings get their current labels before an insertion, because the new node's place is
      // found by comparing label texts.
      RelabelTypes();
      other_node_ = types_.Insert(types_root_, CountLabel(kOtherFiles, other_shown_, other_total_),
                                  NodeImage::File);
    } else {
      other_stale_ = true;
    }
    record.type_node = other_node_;
    return kNoEntry;
  }
  std::size_t index = known_entry;
  bool created = false;
  if (index == kNoEntry) {
    // Types are told apart by folded description, not by extension, so two extensions with the
    // same description share one node and one count.
    FoldInto(key_, description);
    const auto found = type_index_.find(key_);
    if (found != type_index_.end()) {
      index = found->second;
    } else {
      RelabelTypes();
      index = type_table_.size();
      type_index_.emplace(key_, index);
      TypeEntry entry{description, kNoNode, 0, 0};
      // The label already counts this record, "(1)" or "(0/1)", while the entry starts at zero and
      // is raised below. Both then agree, which is why a created entry is not marked stale.
      entry.node = types_.Insert(types_root_, CountLabel(description, passes ? 1 : 0, 1), NodeImage::File);
      if (!icon_name.empty()) types_.SetIcon(entry.node, icon_name);
      type_table_.push_back(std::move(entry));
      created = true;
    }
  }
  // The flag keeps an index from being queued twice in stale_types_; flag and list must be cleared
  // together, or a type would no longer be queued for relabelling.
  if (!created && !type_table_[index].stale) {
    type_table_[index].stale = true;
    stale_types_.push_back(index);
  }
  // Taken only after the push_back above, which may move the table's entries.
  TypeEntry& entry = type_table_[index];
  ++entry.total;
  entry.shown += passes ? 1 : 0;
  record.type_node = entry.node;
  return index;
}

void Catalogues::RelabelTypes() {
  for (const std::size_t index : stale_types_) {
    TypeEntry& entry = type_table_[index];
    entry.stale = false;
    types_.SetLabel(entry.node, CountLabel(entry.description, entry.shown, entry.total));
  }
  stale_types_.clear();
  if (other_stale_ && other_node_ != kNoNode)
    types_.SetLabel(other_node_, CountLabel(kOtherFiles, other_shown_, other_total_));
  other_stale_ = false;
}

void Catalogues::SetAllFilesLabel(std::uint32_t found, std::uint32_t shown) {
  if (types_root_ == kNoNode) return;
  // With no filter on, the found count is passed twice, so the label shows one number instead of a
  // pair.
  types_.SetLabel(types_root_, CountLabel(kAllFiles, FiltersEnabled() ? shown : found, found));
}

void Catalogues::CountsChanged(std::uint32_t files_found, std::uint32_t files_shown) {
  RelabelTypes();
  SetAllFilesLabel(files_found, files_shown);
}

// Works from the extension and description stored in each record, without classifying again, and
// gives each record a node id in the new tree. The filter state is read from filtered_out as it
// stands.
void Catalogues::RebuildTypeTree() {
  ResetTypes();
  const std::uint32_t count = store_.Count();
  SetAllFilesLabel(count, store_.FilesShown());
  for (std::uint32_t i = 0; i < count; ++i) {
    FoundFile& record = store_.MutableRecord(i);
    const std::string_view extension = store_.Text(record.extension);
    // A record is named when its type is known to the desktop.
    const KnownType* known = extension.size() > 1 ? Association(extension) : nullptr;
    EnterType(record, store_.Text(record.type_description), known == nullptr,
              known != nullptr ? known->icon_name : std::string());
  }
  RelabelTypes();
}

// Refiles the records in store order. Cancelling stops between two records, leaving a tree that
// covers only those before it.
void Catalogues::RebuildFolderTree(ProgressState* progress, const std::atomic<bool>& cancel) {
  ResetFolders();
  const std::uint32_t count = store_.Count();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (cancel.load()) return;
    // Runs from 20 towards 95: halfway through the records it reads 57.5. With no records the loop
    // body, and so the division, is not reached.
    if (progress != nullptr) progress->percent = 20.0 + 75.0 * i / count;
    FoundFile& record = store_.MutableRecord(i);
    if (record.path == kNoText) record.path = store_.Pool().PoolAddText(kLostFolder, false, false);
    record.folder_node = FolderNode(store_.PathText(record));
  }
}

// Counts from the records' type_node without rebuilding, so node ids stay valid. The roots must
// exist already, since the root's children are read below.
void Catalogues::RecountTypeLabels() {
  const std::uint32_t count = store_.Count();
  // Shown files are judged by position: with a filter on, 10 records and FilesShown() at 4,
  // records 0 to 3 count as shown.
  const std::uint32_t shown_limit = FiltersEnabled() ? store_.FilesShown() : count;
  SetAllFilesLabel(count, store_.FilesShown());
  struct Tally {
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
    // Any record of a type can supply its description, so the last one seen is used. Records under
    // the other node have differing descriptions, hence the fixed text.
    const std::string text =
        node == other_node_ ? kOtherFiles : store_.Text(store_.Record(tally.last).type_description);
    types_.SetLabel(node, CountLabel(text, tally.shown, tally.total));
  }
  // The counters follow the labels, so that files added later count on from here.
  for (TypeEntry& entry : type_table_) {
    // A type without records restarts from zero, so the next file added to it counts as its first.
    const Tally tally = tallies.count(entry.node) ? tallies[entry.node] : Tally{};
    entry.total = tally.total;
    entry.shown = tally.shown;
  }
  const Tally other = tallies.count(other_node_) ? tallies[other_node_] : Tally{};
  other_total_ = other.total;
  other_shown_ = other.shown;
  for (const std::size_t index : stale_types_) type_table_[index].stale = false;
  stale_types_.clear();
  other_stale_ = false;
}

}  // namespace qm
