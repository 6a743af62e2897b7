#pragma once
// A catalogue tree (File Types or Folder List) as a Qt item model. It keeps
// no copy of the tree: every item is an engine node id, and the labels,
// children and pictures are read from the catalogues under their lock.
//
// The scan worker adds nodes while the view shows them. The model shows the
// nodes it has announced, ids 1..known; Sync() announces the newer ones
// (node ids only grow while a tree lives) and repaints the labels. When a
// tree is emptied and refilled (a new scan, a relink), the model notices the
// new generation and starts again. Detach() shows nothing until the next
// generation: the trees are about to be emptied.
#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <cstdint>

#include "browser/catalogue_guard.h"
#include "browser/list_commands.h"

namespace qm {

class TypeAssociations;

class CatalogueTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  CatalogueTreeModel(CatalogueGuard& guard, CatalogueKind kind, QObject* parent = nullptr);

  CatalogueKind Kind() const { return kind_; }
  TreeBoxes& Boxes() { return boxes_; }
  const TreeBoxes& Boxes() const { return boxes_; }

  // Takes in the nodes added since the last call and repaints the labels.
  // Cheap when nothing changed; a large batch resets the model.
  void Sync();
  // Shows no nodes until the tree is refilled.
  void Detach();
  // The boxes changed: they are drawn again.
  void BoxesChanged();
  // The labels changed outside the hooks (a filter recounted them).
  void Relabel();

  // The node of an item, kNoNode for none.
  static std::uint32_t NodeOf(const QModelIndex& index) { return static_cast<std::uint32_t>(index.internalId()); }
  // The item of a node the model shows; invalid for another.
  QModelIndex IndexOf(std::uint32_t node) const;
  // The tree's root node (the first root), kNoNode before any.
  std::uint32_t RootNode() const;
  // Whether the model shows nodes of the catalogues' current generation.
  bool Attached() const;

  // QAbstractItemModel.
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // The user clicked the node's box: it would become `ticked`. The box
  // itself changes with the command the click runs.
  void boxClicked(quint32 node, bool ticked);

 private:
  const CatalogueTree& Tree() const;
  std::uint64_t CurrentGeneration() const;
  // The children of a node (kNoNode: the roots) that the model shows.
  const std::vector<std::uint32_t>& ChildrenOf(std::uint32_t node) const;
  int VisibleCount(const std::vector<std::uint32_t>& children) const;
  int VisibleRow(const std::vector<std::uint32_t>& siblings, std::uint32_t node) const;
  std::uint32_t VisibleChild(const std::vector<std::uint32_t>& children, int row) const;
  QIcon NodeIcon(const CatalogueNode& node) const;
  void EmitForShownNodes(const QList<int>& roles, bool roots_and_children_only);

  CatalogueGuard& guard_;
  CatalogueKind kind_;
  TreeBoxes boxes_;
  std::uint64_t generation_ = 0;
  bool detached_ = true;
  std::uint32_t known_ = 0;
  std::uint64_t revision_ = 0;
  mutable QHash<QString, QIcon> icons_;
};

}  // namespace qm
