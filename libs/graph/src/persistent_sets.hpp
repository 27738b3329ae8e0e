// kelvo: ordered sets that keep every earlier version, for the DOT
// parser's defaults.
//
// This file's external interface is persistent_sets. A subgraph's node and
// edge defaults change statement by statement, and each node, edge and
// subgraph made in between keeps them as they were then. Copying the whole
// set at every change would make a text of n default statements cost n^2;
// here a set is a number, a copy of it costs nothing, and a change makes a
// new set that shares all of the old one's tree but one path. The trees are
// AVL trees: a path has fewer than 1.45 log2(n) + 2 nodes, so a change costs
// a few dozen nodes at the very most, whatever the number of entries.
#ifndef KELVO_GRAPH_PERSISTENT_SETS_HPP
#define KELVO_GRAPH_PERSISTENT_SETS_HPP

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "chunked_vector.hpp"
#include "kelvo/exception/exception.hpp"

namespace kelvo {
namespace read_graphviz_detail {

/// Sets of items, each item a number that the caller gives meaning to, in
/// the order of a comparison the caller passes with each change. Set 0 is
/// the empty set. Sets are never freed before the whole store is.
class persistent_sets {
 public:
  using set_id = std::uint32_t;

  persistent_sets() { nodes_.push_back(node{0, 0, 0, 0}); }  // node 0: no tree

  /// The set `set` with `item` in place of the item equal to it (neither
  /// less than the other by `less`), or with `item` added.
  template <class Less>
  set_id with(set_id set, std::uint32_t item, Less&& less) {
    // The path from the root down to where the item goes, and on which
    // side of each node it went.
    std::uint32_t path[max_height];
    bool went_left[max_height];
    int depth = 0;
    std::uint32_t at = set;
    std::uint32_t tree;
    for (;;) {
      if (at == 0) {
        tree = make(item, 0, 0);
        break;
      }
      const node n = nodes_[at];
      if (less(item, n.item)) {
        went_left[depth] = true;
      } else if (less(n.item, item)) {
        went_left[depth] = false;
      } else {
        tree = make(item, n.left, n.right);
        break;
      }
      path[depth++] = at;
      at = went_left[depth - 1] ? n.left : n.right;
    }
    // Each node of the path is copied with its new child, rebalanced where
    // the new child's side has grown two levels taller than the other.
    while (depth > 0) {
      --depth;
      const node n = nodes_[path[depth]];
      tree = went_left[depth] ? balanced(n.item, tree, n.right) : balanced(n.item, n.left, tree);
    }
    return tree;
  }

  /// The number of levels of `set`'s tree: 0 for the empty set.
  std::uint32_t height(set_id set) const { return nodes_[set].height; }

  /// Calls visit(item) for each item of `set`, in ascending order.
  template <class Visit>
  void for_each(set_id set, Visit&& visit) const {
    std::uint32_t pending[max_height];  // the nodes whose left side is being visited
    int depth = 0;
    std::uint32_t at = set;
    while (at != 0 || depth > 0) {
      if (at != 0) {
        pending[depth++] = at;
        at = nodes_[at].left;
        continue;
      }
      const node& n = nodes_[pending[--depth]];
      visit(n.item);
      at = n.right;
    }
  }

 private:
  // 2^32 nodes make AVL trees no more than 46 levels tall.
  static constexpr int max_height = 48;

  struct node {
    std::uint32_t item;
    std::uint32_t left;
    std::uint32_t right;
    std::uint32_t height;  // 0 for no tree, 1 for a leaf
  };

  std::uint32_t make(std::uint32_t item, std::uint32_t left, std::uint32_t right) {
    if (nodes_.size() >= std::numeric_limits<std::uint32_t>::max()) {
      throw_exception(std::length_error("read_graphviz: too many default attributes"));
    }
    const std::uint32_t hl = height(left);
    const std::uint32_t hr = height(right);
    nodes_.push_back(node{item, left, right, 1 + (hl > hr ? hl : hr)});
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  // A tree of `item` over `left` and `right`, whose heights differ by at
  // most two, rotated where they do differ by two.
  std::uint32_t balanced(std::uint32_t item, std::uint32_t left, std::uint32_t right) {
    const std::uint32_t hl = height(left);
    const std::uint32_t hr = height(right);
    if (hl > hr + 1) {
      const node l = nodes_[left];
      if (height(l.left) >= height(l.right)) {
        return make(l.item, l.left, make(item, l.right, right));
      }
      const node lr = nodes_[l.right];
      return make(lr.item, make(l.item, l.left, lr.left), make(item, lr.right, right));
    }
    if (hr > hl + 1) {
      const node r = nodes_[right];
      if (height(r.right) >= height(r.left)) {
        return make(r.item, make(item, left, r.left), r.right);
      }
      const node rl = nodes_[r.left];
      return make(rl.item, make(item, left, rl.left), make(r.item, rl.right, r.right));
    }
    return make(item, left, right);
  }

  chunked_vector<node> nodes_;
};

}  // namespace read_graphviz_detail
}  // namespace kelvo

#endif  // KELVO_GRAPH_PERSISTENT_SETS_HPP
