#pragma once
// The nodes of one catalogue tree (file types or folders) as the engine
// keeps them: the desktop's tree views mirror these nodes, their labels and
// their order. Node ids start at 1; 0 is "no node".
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

inline constexpr std::uint32_t kNoNode = 0;

// Pictures of the tree nodes.
enum class NodeImage : std::uint8_t { Root = 0, Folder = 0, FolderRoot = 1, File = 2 };

struct CatalogueNode {
  std::uint32_t parent = kNoNode;
  std::string label;
  NodeImage image = NodeImage::File;
  std::string icon_name;               // a type's icon, when it has one
  std::vector<std::uint32_t> children;  // in the tree's text order
};

class CatalogueTree {
 public:
  void Clear();
  // Inserts a child (a root when `parent` is kNoNode) at its place in the
  // text order of its siblings' labels.
  std::uint32_t Insert(std::uint32_t parent, std::string label, NodeImage image);
  void SetLabel(std::uint32_t node, std::string label) { nodes_[node - 1].label = std::move(label); }
  void SetIcon(std::uint32_t node, std::string icon) { nodes_[node - 1].icon_name = std::move(icon); }
  // The child whose label equals the text, ignoring the case of A-Z.
  std::uint32_t FindChildNode(std::uint32_t parent, std::string_view text) const;

  const CatalogueNode& Node(std::uint32_t node) const { return nodes_[node - 1]; }
  const std::vector<std::uint32_t>& Roots() const { return roots_; }
  std::size_t Size() const { return nodes_.size(); }

 private:
  std::vector<CatalogueNode> nodes_;
  std::vector<std::uint32_t> roots_;
  // (parent, folded label) -> child, so that finding a child is not a walk.
  std::unordered_map<std::string, std::uint32_t> child_index_;
};

}  // namespace qm
