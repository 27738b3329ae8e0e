// kelvo: the children container of a property tree node.
//
// A node with children points to one heap block: a small header followed by
// its entries, contiguous and in insertion order, so that a node costs its
// value string plus one pointer, and a child costs just its entry. Blocks
// grow like a vector, but exactly up to four entries and by half beyond,
// because most nodes of a document tree have one to three children and the
// slack of a doubling vector would be paid millions of times.
//
// Lookups by key need the earliest-added child with that key. Up to
// small_capacity entries a linear probe is the cheapest way to find it; a
// bigger block carries a key_index, an ordered set holding for each distinct
// key the position of its first entry. An append whose key repeats the
// previous entry's (the common case: a graph's thousands of "node" children)
// leaves the set alone without looking at it, so it costs amortised constant
// time; any other append takes one logarithmic step in the set.
//
// This file's external interface is children_block and key_index; both are
// used only by basic_ptree (ptree_implementation.hpp).
#ifndef KELVO_PROPERTY_TREE_DETAIL_PTREE_CHILDREN_HPP
#define KELVO_PROPERTY_TREE_DETAIL_PTREE_CHILDREN_HPP

#include <cstddef>  // std::size_t
#include <cstdint>
#include <functional>  // std::less
#include <new>
#include <set>
#include <type_traits>
#include <utility>  // std::move, std::swap

namespace kelvo {
namespace property_tree {
namespace detail {

/// For each distinct key among a block's entries, the position of the entry
/// added first. Positions survive the block's growth; only the entries'
/// address changes, and relocated() follows it.
template <class Value, class Compare>
class key_index {
  using key_type = typename Value::first_type;

  // Compares positions by the keys of the entries they name; transparent so
  // that a plain key can be looked up.
  struct position_less {
    using is_transparent = void;
    const key_index* owner;
    bool operator()(std::size_t a, std::size_t b) const {
      return owner->compare_(owner->entries_[a].first, owner->entries_[b].first);
    }
    bool operator()(std::size_t a, const key_type& key) const {
      return owner->compare_(owner->entries_[a].first, key);
    }
    bool operator()(const key_type& key, std::size_t b) const {
      return owner->compare_(key, owner->entries_[b].first);
    }
  };

 public:
  explicit key_index(const Value* entries) : entries_(entries), first_of_key_(position_less{this}) {}
  key_index(const key_index&) = delete;
  key_index& operator=(const key_index&) = delete;

  void relocated(const Value* entries) noexcept { entries_ = entries; }

  /// Records the entry at `position` if its key is new; an equal key keeps
  /// its earlier position.
  void note_appended(std::size_t position) { first_of_key_.insert(position); }

  /// The position of the first entry with `key`, or `none`.
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t find(const key_type& key) const {
    auto found = first_of_key_.find(key);
    return found == first_of_key_.end() ? none : *found;
  }

 private:
  const Value* entries_;
  Compare compare_;
  std::set<std::size_t, position_less> first_of_key_;
};

/// The header of a children block. The entries follow it at a fixed offset,
/// so that the address of a node's first child is known without reading the
/// block (a reader may ask the processor for it early); a block above
/// small_capacity keeps the pointer to its key_index after its last entry.
template <class Value, class Compare>
struct children_block {
  using index_type = key_index<Value, Compare>;

  std::uint32_t size;
  std::uint32_t capacity;

  static constexpr std::uint32_t small_capacity = 8;
  static constexpr std::uint32_t max_capacity = UINT32_MAX / 2;

  static bool is_large(std::uint32_t capacity) noexcept { return capacity > small_capacity; }
  static constexpr std::size_t entries_offset = 8;
  static std::size_t bytes(std::uint32_t capacity) noexcept {
    static_assert(alignof(Value) <= 8 && sizeof(Value) % alignof(index_type*) == 0,
                  "entries and the index pointer sit 8-aligned");
    return entries_offset + std::size_t(capacity) * sizeof(Value) +
           (is_large(capacity) ? sizeof(index_type*) : 0);
  }
  void* index_slot() const noexcept {
    return const_cast<char*>(reinterpret_cast<const char*>(this)) + entries_offset +
           std::size_t(capacity) * sizeof(Value);
  }

  /// The capacity after `capacity` when a block is full: exact up to four
  /// entries, then half as much again, but never past max_capacity, the most
  /// children a node may hold. (Capacity 1 is a lone entry, never a block.)
  static std::uint32_t next_capacity(std::uint32_t capacity) {
    if (capacity >= max_capacity) throw std::bad_alloc();
    if (capacity < 4) return capacity + 1;
    return capacity < max_capacity - capacity / 2 ? capacity + capacity / 2 : max_capacity;
  }

  Value* entries() noexcept {
    return std::launder(reinterpret_cast<Value*>(reinterpret_cast<char*>(this) + entries_offset));
  }
  const Value* entries() const noexcept { return const_cast<children_block*>(this)->entries(); }

  /// The key index of a large block; null for a small one.
  index_type* index() const noexcept {
    if (!is_large(capacity)) return nullptr;
    return *std::launder(static_cast<index_type**>(index_slot()));
  }

  /// A new empty block; a large one comes with its (empty) key index.
  static children_block* allocate(std::uint32_t capacity) {
    void* raw = ::operator new(bytes(capacity));
    auto* block = ::new (raw) children_block{0, capacity};
    if (is_large(capacity)) {
      index_type* index;
      try {
        index = new index_type(block->entries());
      } catch (...) {
        ::operator delete(raw);
        throw;
      }
      ::new (block->index_slot()) index_type*(index);
    }
    return block;
  }

  static void swap_index(children_block& a, children_block& b) noexcept {
    std::swap(*std::launder(static_cast<index_type**>(a.index_slot())),
              *std::launder(static_cast<index_type**>(b.index_slot())));
  }

  /// Frees the block's memory and its index; its entries must be gone.
  static void release(children_block* block) noexcept {
    delete block->index();
    ::operator delete(block);
  }

  // Equivalence under Compare; plain equality when Compare is std::less,
  // which says the same in one pass. (An entry's key type is const.)
  static bool equivalent(const typename Value::first_type& a,
                         const typename Value::first_type& b) {
    using key = std::remove_const_t<typename Value::first_type>;
    if constexpr (std::is_same<Compare, std::less<key>>::value) {
      return a == b;
    } else {
      Compare compare;
      return !compare(a, b) && !compare(b, a);
    }
  }

  /// Moves `count` entries from `source` to the front of `to`, which has room, and
  /// gives `to` a key index over them if it needs one. Keys are copied (they
  /// are const), subtrees moved. If anything throws, the subtrees go back
  /// and both blocks are as they were. `to`'s size is left to the caller.
  /// `from` is the source's block, or null for a lone entry.
  static void move_entries(Value* source, std::uint32_t count, children_block* from,
                           children_block& to) {
    Value* target = to.entries();
    std::uint32_t moved = 0;
    try {
      for (; moved < count; ++moved) {
        ::new (static_cast<void*>(target + moved))
            Value(source[moved].first, std::move(source[moved].second));
      }
      if (is_large(to.capacity)) {
        if (from && is_large(from->capacity)) {
          swap_index(*from, to);
          to.index()->relocated(target);
        } else {
          for (std::uint32_t i = 0; i < count; ++i) to.index()->note_appended(i);
        }
      }
    } catch (...) {
      for (std::uint32_t i = 0; i < moved; ++i) {
        source[i].second.swap(target[i].second);
        target[i].~Value();
      }
      throw;
    }
  }

  /// The first entry whose key is equivalent to `key`, or null.
  Value* find(const typename Value::first_type& key) {
    Value* first = entries();
    if (index_type* index = this->index()) {
      std::size_t position = index->find(key);
      return position == index_type::none ? nullptr : first + position;
    }
    for (std::uint32_t i = 0; i < size; ++i) {
      if (equivalent(first[i].first, key)) return first + i;
    }
    return nullptr;
  }
};

}  // namespace detail
}  // namespace property_tree
}  // namespace kelvo

#endif  // KELVO_PROPERTY_TREE_DETAIL_PTREE_CHILDREN_HPP
