/*
 * Answers Qt's questions about one of the two catalogue trees by reading the tree itself under the
 * guard's lock. known_ divides the nodes the view has been told of from those the tree already
 * holds: the row helpers leave out ids above it, and Sync() moves it forward as it announces them.
 * While the model is detached or the generation has moved on, ChildrenOf() gives an empty list, so
 * the view sees no rows until Sync() resets the model. Methods that hold the lock call others that
 * take it again, so it has to be one its holder can relock.
 */
#include "browser/ui/catalogue_tree_model.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

#include "common/ui/qt_text.h"

namespace qm {
namespace {

// Past this many new nodes at once the view is rebuilt rather than told of each.
constexpr std::uint32_t kLargestInsertBatch = 256;

// One shared empty list, so that ChildrenOf() has something to refer to when there is nothing to
// show.
const std::vector<std::uint32_t>& NoNodes() {
  static const std::vector<std::uint32_t> none;
  return none;
}

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
  return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

}  // namespace

CatalogueTreeModel::CatalogueTreeModel(CatalogueGuard& guard, CatalogueKind kind, QObject* parent)
    : QAbstractItemModel(parent), guard_(guard), kind_(kind) {
  // The trees on show when the model is made (retained results) are its own.
  std::lock_guard hold(guard_.Lock());
  detached_ = false;
  generation_ = CurrentGeneration();
  known_ = static_cast<std::uint32_t>(Tree().Size());
  revision_ = guard_.Revision();
}

const CatalogueTree& CatalogueTreeModel::Tree() const {
  return kind_ == CatalogueKind::Types ? guard_.Inner().Types() : guard_.Inner().Folders();
}

std::uint64_t CatalogueTreeModel::CurrentGeneration() const {
  return kind_ == CatalogueKind::Types ? guard_.TypesGeneration() : guard_.FoldersGeneration();
}

// After a refill an old node id may stand for another node or for none, so methods that look up a
// node test this first.
bool CatalogueTreeModel::Attached() const { return !detached_ && generation_ == CurrentGeneration(); }

void CatalogueTreeModel::Detach() {
  beginResetModel();
  detached_ = true;
  // Noting the generation lets Sync() tell the old tree, which may still be in place, from the
  // refilled one. The ticks go as well, since they are kept by node id.
  generation_ = CurrentGeneration();
  known_ = 0;
  boxes_.Clear();
  endResetModel();
}

void CatalogueTreeModel::Sync() {
  std::lock_guard hold(guard_.Lock());
  const std::uint64_t generation = CurrentGeneration();
  const auto size = static_cast<std::uint32_t>(Tree().Size());
  if (detached_ || generation != generation_) {
    if (detached_ && generation == generation_) return;  // the old tree is still there
    beginResetModel();
    detached_ = false;
    generation_ = generation;
    known_ = size;
    boxes_.Clear();
    revision_ = guard_.Revision();
    endResetModel();
    return;
  }
  // With known_ at 10, a tree of 266 nodes is still announced node by node, while one of 267
  // resets the model. The ticks survive this reset, as the ids keep their meaning, and the loop
  // below then has nothing left to add.
  if (size > known_ + kLargestInsertBatch) {
    beginResetModel();
    known_ = size;
    endResetModel();
  }
  while (known_ < size) {
    // Going up by id relies on a parent having a smaller id than its children, so that it is shown
    // before they are. known_ moves between the begin and end calls because Qt expects the old row
    // count before the first and the new one at the second.
    const std::uint32_t node = known_ + 1;
    const std::uint32_t parent_node = Tree().Node(node).parent;
    const int row = VisibleRow(ChildrenOf(parent_node), node);
    beginInsertRows(IndexOf(parent_node), row, row);
    known_ = node;
    endInsertRows();
  }
  const std::uint64_t revision = guard_.Revision();
  if (revision == revision_) return;
  revision_ = revision;
  // Labels change on the roots and their children (the type counts).
  EmitForShownNodes({Qt::DisplayRole}, true);
}

void CatalogueTreeModel::Relabel() {
  std::lock_guard hold(guard_.Lock());
  EmitForShownNodes({Qt::DisplayRole}, true);
}

void CatalogueTreeModel::BoxesChanged() {
  std::lock_guard hold(guard_.Lock());
  EmitForShownNodes({Qt::CheckStateRole}, false);
}

void CatalogueTreeModel::EmitForShownNodes(const QList<int>& roles, bool roots_and_children_only) {
  // The trees are small beside the list: every node shown is told.
  std::vector<std::pair<QModelIndex, int>> pending{{QModelIndex(), 0}};
  // The entry at depth 0 repaints the roots and those at depth 1 the roots' children; the shorter
  // form stops there, the full one goes on to the leaves.
  while (!pending.empty()) {
    const auto [parent, depth] = pending.back();
    pending.pop_back();
    const int rows = rowCount(parent);
    if (rows == 0) continue;
    emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), roles);
    if (roots_and_children_only && depth >= 1) continue;
    for (int row = 0; row < rows; ++row) pending.emplace_back(index(row, 0, parent), depth + 1);
  }
}

// The reference leads into the live tree, so it is good only while the caller holds the lock. The
// list can contain ids above known_, which callers must pass over with the helpers below.
const std::vector<std::uint32_t>& CatalogueTreeModel::ChildrenOf(std::uint32_t node) const {
  if (!Attached()) return NoNodes();
  if (node == kNoNode) return Tree().Roots();
  if (node > known_) return NoNodes();
  return Tree().Node(node).children;
}

int CatalogueTreeModel::VisibleCount(const std::vector<std::uint32_t>& children) const {
  // With the whole tree announced there is no id to leave out, and the walk over the children is
  // saved.
  if (known_ == Tree().Size()) return static_cast<int>(children.size());
  return static_cast<int>(std::count_if(children.begin(), children.end(), [&](std::uint32_t c) { return c <= known_; }));
}

// Counts the shown siblings ahead of `node`, which need not be shown itself: Sync() asks for the
// row a new node is about to take. With siblings 2, 9, 5 and known_ at 5, node 5 gets row 1,
// because 9 is not counted.
int CatalogueTreeModel::VisibleRow(const std::vector<std::uint32_t>& siblings, std::uint32_t node) const {
  int row = 0;
  for (const std::uint32_t sibling : siblings) {
    if (sibling == node) return row;
    if (sibling <= known_) ++row;
  }
  return row;
}

// The reverse of VisibleRow(): among children 2, 9, 5 with known_ at 5, row 1 is node 5. A row
// below zero or past the shown children gives kNoNode.
std::uint32_t CatalogueTreeModel::VisibleChild(const std::vector<std::uint32_t>& children, int row) const {
  if (row < 0) return kNoNode;
  if (known_ == Tree().Size())
    return static_cast<std::size_t>(row) < children.size() ? children[static_cast<std::size_t>(row)] : kNoNode;
  for (const std::uint32_t child : children) {
    if (child > known_) continue;
    if (row-- == 0) return child;
  }
  return kNoNode;
}

QModelIndex CatalogueTreeModel::IndexOf(std::uint32_t node) const {
  std::lock_guard hold(guard_.Lock());
  if (node == kNoNode || node > known_ || !Attached()) return {};
  const std::uint32_t parent_node = Tree().Node(node).parent;
  // The node id is stored as the index's internal id, where NodeOf() reads it back.
  return createIndex(VisibleRow(ChildrenOf(parent_node), node), 0, static_cast<quintptr>(node));
}

std::uint32_t CatalogueTreeModel::RootNode() const {
  std::lock_guard hold(guard_.Lock());
  const std::vector<std::uint32_t>& roots = ChildrenOf(kNoNode);
  return VisibleChild(roots, 0);
}

QModelIndex CatalogueTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0) return {};
  std::lock_guard hold(guard_.Lock());
  // An invalid parent has the internal id 0, so kNoNode must be 0 for the top level to lead to the
  // roots.
  const std::uint32_t child = VisibleChild(ChildrenOf(NodeOf(parent)), row);
  return child == kNoNode ? QModelIndex() : createIndex(row, 0, static_cast<quintptr>(child));
}

QModelIndex CatalogueTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  std::lock_guard hold(guard_.Lock());
  const std::uint32_t node = NodeOf(child);
  if (!Attached() || node > known_) return {};
  return IndexOf(Tree().Node(node).parent);
}

int CatalogueTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  std::lock_guard hold(guard_.Lock());
  return VisibleCount(ChildrenOf(NodeOf(parent)));
}

int CatalogueTreeModel::columnCount(const QModelIndex&) const { return 1; }

QIcon CatalogueTreeModel::NodeIcon(const CatalogueNode& node) const {
  QString key;
  switch (node.image) {
    // The colon sets the two folder keys apart from the theme icon names that share the cache.
    case NodeImage::Folder: key = QStringLiteral(":folder"); break;
    case NodeImage::FolderRoot: key = QStringLiteral(":root"); break;
    case NodeImage::File: key = QString::fromStdString(node.icon_name); break;
  }
  auto found = icons_.constFind(key);
  if (found != icons_.constEnd()) return *found;
  QIcon icon;
  if (key == QStringLiteral(":folder")) {
    icon = ThemeIcon("folder", QStyle::SP_DirIcon);
  } else if (key == QStringLiteral(":root")) {
    icon = ThemeIcon("drive-harddisk", QStyle::SP_DriveHDIcon);
  } else {
    // A file node with no icon name, or one the theme lacks, falls back to the generic picture.
    // The result is cached under the key asked for, so the theme is not searched again at each
    // repaint.
    if (!key.isEmpty()) icon = QIcon::fromTheme(key);
    if (icon.isNull()) icon = ThemeIcon("text-x-generic", QStyle::SP_FileIcon);
  }
  return *icons_.insert(key, icon);
}

QVariant CatalogueTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  std::lock_guard hold(guard_.Lock());
  const std::uint32_t node = NodeOf(index);
  if (!Attached() || node > known_) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return FromUtf8(Tree().Node(node).label);
    case Qt::DecorationRole:
      return NodeIcon(Tree().Node(node));
    case Qt::CheckStateRole:
      return boxes_.Ticked(node) ? Qt::Checked : Qt::Unchecked;
    default:
      return {};
  }
}

bool CatalogueTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid()) return false;
  // boxes_ is left alone here: the tick seen on screen changes when the receiver has updated
  // Boxes() and called BoxesChanged(). The lock is not held while the signal runs.
  emit boxClicked(NodeOf(index), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags CatalogueTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

}  // namespace qm
