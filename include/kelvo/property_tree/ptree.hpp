// kelvo: the property tree, a tree of string keys and string values.
//
// A node holds a value and an ordered list of children, each filed under a
// key; keys may repeat, and every lookup finds the child added first. Nodes
// are reached by paths of keys joined by '/' (path, in string_path.hpp). The
// XML reader builds these trees and the GraphML reader queries them.
//
// Trees can be millions of nodes deep or wide; none of the operations here
// recurses, so neither copying nor destroying a tree uses stack in
// proportion to its depth.
#ifndef KELVO_PROPERTY_TREE_PTREE_HPP
#define KELVO_PROPERTY_TREE_PTREE_HPP

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uintptr_t, std::uint32_t
#include <functional>  // std::less
#include <string>
#include <utility>  // std::pair

#include "kelvo/optional.hpp"
#include "kelvo/property_tree/detail/ptree_children.hpp"
#include "kelvo/property_tree/detail/string_path.hpp"
#include "kelvo/property_tree/exceptions.hpp"

namespace kelvo {
namespace property_tree {

/// A tree node: a value of type Data and children keyed by Key, in the order
/// they were added. The node itself is its value plus one pointer: null
/// without children, else to one contiguous block of them, or, for a single
/// child, to that bare entry (the commonest case in a document tree, such as
/// an element with one attribute, costs no block header).
template <class Key, class Data, class KeyCompare = std::less<Key>>
class basic_ptree {
 public:
  using key_type = Key;
  using data_type = Data;
  using key_compare = KeyCompare;
  using self_type = basic_ptree;
  /// A child entry: its key, which never changes, and its subtree.
  using value_type = std::pair<const Key, basic_ptree>;
  using size_type = std::size_t;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  using path_type = string_path<Key, id_translator<Key>>;

  /// An empty value and no children.
  basic_ptree() noexcept(noexcept(Data())) : data_() {}
  /// The given value and no children.
  explicit basic_ptree(const Data& data) : data_(data) {}
  /// A deep copy: the value and every entry with its whole subtree.
  basic_ptree(const basic_ptree& other);
  /// Takes over the value and the children; `other` is left empty.
  basic_ptree(basic_ptree&& other) noexcept;
  basic_ptree& operator=(const basic_ptree& other);
  basic_ptree& operator=(basic_ptree&& other) noexcept;
  ~basic_ptree();

  /// Exchanges values and children without copying any entry.
  void swap(basic_ptree& other) noexcept;

  /// The node's value, for reading, assigning and appending.
  Data& data() noexcept { return data_; }
  const Data& data() const noexcept { return data_; }

  iterator begin() noexcept;
  iterator end() noexcept;
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  /// The number of children.
  size_type size() const noexcept;
  /// True when the node has no children.
  bool empty() const noexcept { return size() == 0; }

  /// Appends a copy of `entry` (its key and a deep copy of its subtree) as
  /// the last child and returns an iterator to it. Iterators and references
  /// to children of this node are invalidated when it grows (those to
  /// deeper nodes are not). A node holds at most 2^31 - 1 children; beyond
  /// that, and when memory runs out, std::bad_alloc leaves the node as it
  /// was.
  iterator push_back(const value_type& entry);
  /// Appends a child with the key made from `key_args` and an empty subtree,
  /// without building a temporary entry.
  template <class... KeyArgs>
  iterator emplace_back(KeyArgs&&... key_args);
  /// Makes room for `count` children in all, so that appending up to that
  /// number allocates nothing.
  void reserve(size_type count);
  /// Gives this node, which has no children yet, `count` children at once,
  /// in storage of exactly that size: `make_entry(slot, i)` builds the i-th
  /// entry in place at `slot`, for i from 0 up. If anything throws, the
  /// entries built are destroyed and the node is left without children. A
  /// node that has children already gets std::logic_error and keeps them.
  template <class MakeEntry>
  void build_children(size_type count, MakeEntry make_entry);

  /// The node `key_path` leads to. Throws ptree_bad_path ("No such node (path)")
  /// when there is none.
  basic_ptree& get_child(const path_type& key_path);
  const basic_ptree& get_child(const path_type& key_path) const;

  /// The value of the node `key_path` leads to. Throws ptree_bad_path when there
  /// is none.
  template <class Type>
  Type get(const path_type& key_path) const;
  /// That value, or `default_value` when there is no such node.
  Data get(const path_type& key_path, const char* default_value) const;
  Data get(const path_type& key_path, const Data& default_value) const;
  /// That value, or nothing.
  template <class Type>
  optional<Type> get_optional(const path_type& key_path) const;
  /// This node's own value; the identity translation never fails, so the
  /// default is never used.
  Data get_value(const char* default_value) const;
  template <class Type>
  Type get_value() const;

  /// The node reached from this one by the keys of `key_path` from its cursor
  /// on, or null. Moves the cursor of the path it is given.
  basic_ptree* walk_path(path_type& key_path) const;

  /// The first child with `key`, or end().
  iterator find(const Key& key);
  const_iterator find(const Key& key) const;

 private:
  using block_type = detail::children_block<value_type, KeyCompare>;

  // children_ is null, a block_type*, or the address of a lone entry plus
  // one; the heap aligns both to more than 2, so the low bit tells them
  // apart.
  static bool is_single(const void* children) noexcept {
    return (reinterpret_cast<std::uintptr_t>(children) & 1u) != 0;
  }
  static value_type* single_entry(void* children) noexcept;
  static void* tag_single(void* storage) noexcept { return static_cast<char*>(storage) + 1; }
  static void release_single(void* children) noexcept;
  block_type* block() const noexcept { return static_cast<block_type*>(children_); }
  value_type* first_entry() const noexcept;
  std::uint32_t capacity() const noexcept;

  template <class Make>
  iterator append(Make make);
  template <class Make>
  value_type* append_by_moving(std::uint32_t capacity, Make make);
  void grow(std::uint32_t capacity);
  void release_children_storage() noexcept;
  void copy_children_from(const basic_ptree& source);
  static block_type* destroy_singles(void* children) noexcept;
  static void destroy_children(void* root) noexcept;

  Data data_;
  void* children_ = nullptr;
};

template <class K, class D, class C>
void swap(basic_ptree<K, D, C>& a, basic_ptree<K, D, C>& b) noexcept {
  a.swap(b);
}

/// The tree of the XML and GraphML readers.
using ptree = basic_ptree<std::string, std::string>;

}  // namespace property_tree
}  // namespace kelvo

#include "kelvo/property_tree/detail/ptree_implementation.hpp"

#endif  // KELVO_PROPERTY_TREE_PTREE_HPP
