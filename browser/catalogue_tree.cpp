/*
 * Keeps all nodes in one vector, where a node's id is its index plus one, with sorted sibling
 * lists for display and a hash index for lookup.
 */
#include "browser/catalogue_tree.h"

#include <algorithm>

#include "common/text.h"

namespace qm {
namespace {

// The slash keeps parent 1 with label "23" ("1/23") apart from parent 12 with "3" ("12/3").
std::string ChildKey(std::uint32_t parent, std::string_view label) {
  std::string key = std::to_string(parent);
  key += '/';
  key += FoldText(label);
  return key;
}

}  // namespace

void CatalogueTree::Clear() {
  nodes_.clear();
  roots_.clear();
  child_index_.clear();
}

std::uint32_t CatalogueTree::Insert(std::uint32_t parent, std::string label, NodeImage image) {
  // Must come before the sibling reference is taken, since growing the vector would leave that
  // reference dangling.
  nodes_.push_back(CatalogueNode{parent, std::move(label), image, {}, {}});
  const auto id = static_cast<std::uint32_t>(nodes_.size());
  std::vector<std::uint32_t>& siblings = parent == kNoNode ? roots_ : nodes_[parent - 1].children;
  const std::string& text = nodes_.back().label;
  const auto at = std::upper_bound(siblings.begin(), siblings.end(), text,
                                   [&](const std::string& t, std::uint32_t sibling) {
                                     return CompareText(t, Node(sibling).label) < 0;
                                   });
  siblings.insert(at, id);
  // Among siblings with equal folded labels the first inserted stays the one found.
  child_index_.try_emplace(ChildKey(parent, text), id);
  return id;
}

std::uint32_t CatalogueTree::FindChildNode(std::uint32_t parent, std::string_view text) const {
  const auto found = child_index_.find(ChildKey(parent, text));
  return found == child_index_.end() ? kNoNode : found->second;
}

}  // namespace qm
