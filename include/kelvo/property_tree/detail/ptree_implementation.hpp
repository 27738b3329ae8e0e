// kelvo: the member functions of basic_ptree.
//
// Included at the end of ptree.hpp. The interesting parts are the ones that
// must not recurse: destroy_children() walks the tree with its parent links
// threaded through the storage of entries it has already destroyed, so it
// needs no memory and no stack; copy_children_from() keeps its own list of
// subtrees still to copy. Growth moves entries into a bigger block with the
// strong guarantee: if anything throws, the node is as it was.
#ifndef KELVO_PROPERTY_TREE_DETAIL_PTREE_IMPLEMENTATION_HPP
#define KELVO_PROPERTY_TREE_DETAIL_PTREE_IMPLEMENTATION_HPP

#include <new>
#include <stdexcept>  // std::logic_error
#include <tuple>
#include <type_traits>
#include <utility>  // std::move, std::pair
#include <vector>

#include "kelvo/exception/exception.hpp"
#include "kelvo/property_tree/ptree.hpp"

namespace kelvo {
namespace property_tree {

template <class K, class D, class C>
basic_ptree<K, D, C>::basic_ptree(const basic_ptree& other) : data_(other.data_) {
  if (other.children_) copy_children_from(other);
}

template <class K, class D, class C>
basic_ptree<K, D, C>::basic_ptree(basic_ptree&& other) noexcept
    : data_(), children_(other.children_) {
  // Most nodes of a document tree have no value, and moving even an empty
  // string copies its terminator through a library call.
  if (!other.data_.empty()) data_ = std::move(other.data_);
  other.children_ = nullptr;
}

template <class K, class D, class C>
basic_ptree<K, D, C>& basic_ptree<K, D, C>::operator=(const basic_ptree& other) {
  if (this != &other) {
    basic_ptree copy(other);
    swap(copy);
  }
  return *this;
}

template <class K, class D, class C>
basic_ptree<K, D, C>& basic_ptree<K, D, C>::operator=(basic_ptree&& other) noexcept {
  if (this != &other) {
    basic_ptree taken(std::move(other));
    swap(taken);
  }
  return *this;
}

template <class K, class D, class C>
basic_ptree<K, D, C>::~basic_ptree() {
  if (children_) destroy_children(children_);
}

template <class K, class D, class C>
void basic_ptree<K, D, C>::swap(basic_ptree& other) noexcept {
  using std::swap;
  swap(data_, other.data_);
  swap(children_, other.children_);
}

template <class K, class D, class C>
auto basic_ptree<K, D, C>::single_entry(void* children) noexcept -> value_type* {
  return std::launder(reinterpret_cast<value_type*>(static_cast<char*>(children) - 1));
}

template <class K, class D, class C>
void basic_ptree<K, D, C>::release_single(void* children) noexcept {
  ::operator delete(static_cast<char*>(children) - 1);
}

template <class K, class D, class C>
auto basic_ptree<K, D, C>::first_entry() const noexcept -> value_type* {
  if (!children_) return nullptr;
  return is_single(children_) ? single_entry(children_) : block()->entries();
}

template <class K, class D, class C>
std::uint32_t basic_ptree<K, D, C>::capacity() const noexcept {
  if (!children_) return 0;
  return is_single(children_) ? 1 : block()->capacity;
}

template <class K, class D, class C>
auto basic_ptree<K, D, C>::size() const noexcept -> size_type {
  if (!children_) return 0;
  return is_single(children_) ? 1 : block()->size;
}

template <class K, class D, class C>
auto basic_ptree<K, D, C>::begin() noexcept -> iterator {
  return first_entry();
}
template <class K, class D, class C>
auto basic_ptree<K, D, C>::end() noexcept -> iterator {
  value_type* first = first_entry();
  return first ? first + size() : nullptr;
}
template <class K, class D, class C>
auto basic_ptree<K, D, C>::begin() const noexcept -> const_iterator {
  return first_entry();
}
template <class K, class D, class C>
auto basic_ptree<K, D, C>::end() const noexcept -> const_iterator {
  const value_type* first = first_entry();
  return first ? first + size() : nullptr;
}

template <class K, class D, class C>
auto basic_ptree<K, D, C>::push_back(const value_type& entry) -> iterator {
  // `entry` may be one of this node's own children: append() builds the new
  // entry before it moves the old ones.
  return append([&entry](void* slot) { ::new (slot) value_type(entry); });
}

template <class K, class D, class C>
template <class... KeyArgs>
auto basic_ptree<K, D, C>::emplace_back(KeyArgs&&... key_args) -> iterator {
  return append([&](void* slot) {
    ::new (slot) value_type(std::piecewise_construct,
                            std::forward_as_tuple(std::forward<KeyArgs>(key_args)...),
                            std::forward_as_tuple());
  });
}

template <class K, class D, class C>
void basic_ptree<K, D, C>::reserve(size_type count) {
  // One child needs no block: a lone entry is allocated at the first append.
  if (count <= 1 || count <= capacity()) return;
  if (count > block_type::max_capacity) throw std::bad_alloc();
  grow(static_cast<std::uint32_t>(count));
}

template <class K, class D, class C>
template <class MakeEntry>
void basic_ptree<K, D, C>::build_children(size_type count, MakeEntry make_entry) {
  if (size() != 0) {
    kelvo::throw_exception(std::logic_error("build_children: the node has children already"));
  }
  if (children_) release_children_storage();  // room reserved, never used
  if (count == 0) return;
  if (count == 1) {
    void* storage = ::operator new(sizeof(value_type));
    try {
      make_entry(storage, std::size_t(0));
    } catch (...) {
      ::operator delete(storage);
      throw;
    }
    children_ = tag_single(storage);
    return;
  }
  if (count > block_type::max_capacity) throw std::bad_alloc();
  block_type* block = block_type::allocate(static_cast<std::uint32_t>(count));
  children_ = block;
  try {
    value_type* entries = block->entries();
    auto* index = block->index();
    for (std::uint32_t i = 0; i < count; ++i) {
      make_entry(static_cast<void*>(entries + i), std::size_t(i));
      ++block->size;
      if (index) index->note_made(i);  // while the entry is fresh in the cache
    }
    if (index) index->finish_made();
  } catch (...) {
    destroy_children(children_);
    children_ = nullptr;
    throw;
  }
}

template <class K, class D, class C>
template <class Make>
auto basic_ptree<K, D, C>::append(Make make) -> iterator {
  if (!children_) {
    void* storage = ::operator new(sizeof(value_type));
    try {
      make(storage);
    } catch (...) {
      ::operator delete(storage);
      throw;
    }
    children_ = tag_single(storage);
    return single_entry(children_);
  }
  if (is_single(children_) || block()->size == block()->capacity) {
    return append_by_moving(block_type::next_capacity(capacity()), make);
  }
  block_type* children = block();
  std::uint32_t position = children->size;
  value_type* slot = children->entries() + position;
  make(static_cast<void*>(slot));
  ++children->size;
  if (auto* index = children->index()) {
    // A run of equal keys, as in a graph's thousands of "node" children,
    // cannot bring a new key.
    if (position == 0 || !detail::keys_equivalent<C>(slot[-1].first, slot->first)) {
      try {
        index->note_appended(position);
      } catch (...) {
        --children->size;
        slot->~value_type();
        throw;
      }
    }
  }
  return slot;
}

template <class K, class D, class C>
template <class Make>
auto basic_ptree<K, D, C>::append_by_moving(std::uint32_t capacity, Make make) -> value_type* {
  // The new entry is made first, in the fresh block, so that `make` may
  // still read the old entries (push_back of one of this node's children).
  const std::uint32_t old_size = static_cast<std::uint32_t>(size());
  block_type* fresh = block_type::allocate(capacity);
  value_type* slot = fresh->entries() + old_size;
  try {
    make(static_cast<void*>(slot));
  } catch (...) {
    block_type::release(fresh);
    throw;
  }
  try {
    block_type::move_entries(first_entry(), old_size,
                             is_single(children_) ? nullptr : block(), *fresh);
  } catch (...) {
    slot->~value_type();
    block_type::release(fresh);
    throw;
  }
  release_children_storage();
  fresh->size = old_size + 1;
  children_ = fresh;
  if (auto* index = fresh->index()) {
    try {
      index->note_appended(old_size);
    } catch (...) {
      // The node keeps its bigger block, without the new entry.
      slot->~value_type();
      fresh->size = old_size;
      throw;
    }
  }
  return slot;
}

template <class K, class D, class C>
void basic_ptree<K, D, C>::grow(std::uint32_t capacity) {
  block_type* fresh = block_type::allocate(capacity);
  const std::uint32_t old_size = static_cast<std::uint32_t>(size());
  if (children_) {
    try {
      block_type::move_entries(first_entry(), old_size,
                               is_single(children_) ? nullptr : block(), *fresh);
    } catch (...) {
      block_type::release(fresh);
      throw;
    }
    release_children_storage();
  }
  fresh->size = old_size;
  children_ = fresh;
}

template <class K, class D, class C>
void basic_ptree<K, D, C>::release_children_storage() noexcept {
  // The entries were moved out: they own nothing but their keys now.
  for (value_type *e = first_entry(), *stop = e + size(); e != stop; ++e) e->~value_type();
  if (is_single(children_)) {
    release_single(children_);
  } else {
    block_type::release(block());
  }
  children_ = nullptr;
}

template <class K, class D, class C>
void basic_ptree<K, D, C>::copy_children_from(const basic_ptree& source) {
  // Each pending pair is a source node and its copy, whose children are
  // still to be made. Blocks of the copy are allocated at their final size,
  // so the copies' addresses stay valid while they wait.
  std::vector<std::pair<const basic_ptree*, basic_ptree*>> pending;
  auto copy_entry = [&pending](const value_type& from, void* storage) {
    auto* entry = ::new (storage) value_type(std::piecewise_construct,
                                             std::forward_as_tuple(from.first),
                                             std::forward_as_tuple(from.second.data_));
    if (from.second.children_) {
      try {
        pending.emplace_back(&from.second, &entry->second);
      } catch (...) {
        entry->~value_type();
        throw;
      }
    }
  };
  try {
    pending.emplace_back(&source, this);
    while (!pending.empty()) {
      const basic_ptree* from = pending.back().first;
      basic_ptree* to = pending.back().second;
      pending.pop_back();
      if (is_single(from->children_)) {
        void* storage = ::operator new(sizeof(value_type));
        try {
          copy_entry(*single_entry(from->children_), storage);
        } catch (...) {
          ::operator delete(storage);
          throw;
        }
        to->children_ = tag_single(storage);
        continue;
      }
      const block_type& source_block = *from->block();
      block_type* block = block_type::allocate(source_block.size);
      to->children_ = block;
      const value_type* source_entry = source_block.entries();
      for (std::uint32_t i = 0; i < source_block.size; ++i) {
        copy_entry(source_entry[i], block->entries() + i);
        ++block->size;
      }
      if (auto* index = block->index()) index->note_built(block->size);
    }
  } catch (...) {
    destroy_children(children_);
    children_ = nullptr;
    throw;
  }
}

template <class K, class D, class C>
auto basic_ptree<K, D, C>::destroy_singles(void* children) noexcept -> block_type* {
  // A chain of lone children is destroyed on the spot, link by link; what
  // is left is a block or nothing.
  while (children && is_single(children)) {
    value_type* entry = single_entry(children);
    void* next = entry->second.children_;
    entry->second.children_ = nullptr;
    entry->~value_type();
    release_single(children);
    children = next;
  }
  return static_cast<block_type*>(children);
}

template <class K, class D, class C>
void basic_ptree<K, D, C>::destroy_children(void* root) noexcept {
  // Entries are destroyed from the last to the first, so a block's size is
  // always the number of live entries, and the slot at index `size` is free
  // storage. Descending into a child block stores the current parent link
  // in that free slot; climbing back reads it from there.
  static_assert(sizeof(value_type) >= sizeof(block_type*), "a freed entry holds a link");
  block_type* current = destroy_singles(root);
  block_type* parent = nullptr;
  while (current) {
    if (current->size > 0) {
      value_type* entry = current->entries() + --current->size;
      void* children = entry->second.children_;
      entry->second.children_ = nullptr;
      entry->~value_type();
      if (block_type* child = destroy_singles(children)) {
        ::new (static_cast<void*>(entry)) block_type*(parent);
        parent = current;
        current = child;
      }
      continue;
    }
    block_type::release(current);
    current = parent;
    if (current) {
      void* slot = current->entries() + current->size;
      parent = *std::launder(static_cast<block_type**>(slot));
    }
  }
}

template <class K, class D, class C>
basic_ptree<K, D, C>& basic_ptree<K, D, C>::get_child(const path_type& key_path) {
  return const_cast<basic_ptree&>(static_cast<const basic_ptree&>(*this).get_child(key_path));
}

template <class K, class D, class C>
const basic_ptree<K, D, C>& basic_ptree<K, D, C>::get_child(const path_type& key_path) const {
  path_type walked(key_path);
  if (const basic_ptree* node = walk_path(walked)) return *node;
  kelvo::exception_detail::throw_exception_(
      ptree_bad_path("No such node", key_path),
      "basic_ptree<K, D, C> &kelvo::property_tree::basic_ptree<std::__1::basic_string<char>, "
      "std::__1::basic_string<char>, std::__1::less<std::__1::basic_string<char> > "
      ">::get_child(const kelvo::property_tree::basic_ptree::path_type &) [Key = "
      "std::__1::basic_string<char>, Data = std::__1::basic_string<char>, KeyCompare = "
      "std::__1::less<std::__1::basic_string<char> >]",
      "./kelvo/property_tree/detail/ptree_implementation", 576);
}

template <class K, class D, class C>
template <class Type>
Type basic_ptree<K, D, C>::get(const path_type& key_path) const {
  return *id_translator<Type>().get_value(get_child(key_path).data_);
}

template <class K, class D, class C>
D basic_ptree<K, D, C>::get(const path_type& key_path, const char* default_value) const {
  return get(key_path, D(default_value));
}

template <class K, class D, class C>
D basic_ptree<K, D, C>::get(const path_type& key_path, const D& default_value) const {
  optional<D> value = get_optional<D>(key_path);
  return value ? *value : default_value;
}

template <class K, class D, class C>
template <class Type>
optional<Type> basic_ptree<K, D, C>::get_optional(const path_type& key_path) const {
  path_type walked(key_path);
  if (const basic_ptree* node = walk_path(walked)) {
    return id_translator<Type>().get_value(node->data_);
  }
  return optional<Type>();
}

template <class K, class D, class C>
D basic_ptree<K, D, C>::get_value(const char* /*default_value*/) const {
  return data_;
}

template <class K, class D, class C>
template <class Type>
Type basic_ptree<K, D, C>::get_value() const {
  return *id_translator<Type>().get_value(data_);
}

template <class K, class D, class C>
basic_ptree<K, D, C>* basic_ptree<K, D, C>::walk_path(path_type& key_path) const {
  const basic_ptree* node = this;
  while (!key_path.empty()) {
    const_iterator child = node->find(key_path.reduce());
    if (child == node->end()) return nullptr;
    node = &child->second;
  }
  return const_cast<basic_ptree*>(node);
}

template <class K, class D, class C>
auto basic_ptree<K, D, C>::find(const K& key) -> iterator {
  if (!children_) return end();
  if (is_single(children_)) {
    value_type* entry = single_entry(children_);
    return detail::keys_equivalent<C>(entry->first, key) ? entry : entry + 1;
  }
  value_type* found = block()->find(key);
  return found ? found : end();
}

template <class K, class D, class C>
auto basic_ptree<K, D, C>::find(const K& key) const -> const_iterator {
  return const_cast<basic_ptree*>(this)->find(key);
}

}  // namespace property_tree
}  // namespace kelvo

#endif  // KELVO_PROPERTY_TREE_DETAIL_PTREE_IMPLEMENTATION_HPP
