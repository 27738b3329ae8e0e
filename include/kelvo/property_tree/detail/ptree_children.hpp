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
// key the position of its first entry. Appending a key already present
// leaves the set alone (the common case: a graph's thousands of "node"
// children), so building stays amortised constant per entry plus a
// logarithmic step for each new distinct key.
//
// A builder that makes millions of nodes at once, such as the XML reader, can
// take their storage from a children_pool instead of the heap: pieces cut
// from large regions with no per-piece header, released without a search.
//
// This file's external interface is children_block, key_index and
// children_pool; the first two are used only by basic_ptree
// (ptree_implementation.hpp).
#ifndef KELVO_PROPERTY_TREE_DETAIL_PTREE_CHILDREN_HPP
#define KELVO_PROPERTY_TREE_DETAIL_PTREE_CHILDREN_HPP

#include <atomic>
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

/// Storage for the children blocks and lone entries of trees built in bulk.
///
/// Memory comes in regions of region_pages pages of page_bytes each. Pieces
/// are cut from a page by moving a pointer, so they cost no header and no
/// rounding, and lie in the order they were made, which is also the order in
/// which a tree is walked and destroyed. Every page starts with the address of
/// its region's record, so release() finds the region from the piece's
/// address alone; the record counts the pieces still alive, and the last one
/// released frees the region. Pieces therefore outlive the pool, and a tree
/// whose nodes came from it owes it nothing: it can be copied, swapped,
/// moved or destroyed like any other, in any thread, since the count is
/// atomic. A region is freed only when all its pieces are, so a few
/// surviving subtrees can keep whole regions alive; that is the price of
/// pieces without headers.
class children_pool {
 public:
  static constexpr std::size_t page_bytes = std::size_t(64) * 1024;
  static constexpr std::size_t region_pages = 64;
  /// The largest piece the pool hands out; a bigger block comes from the heap.
  static constexpr std::size_t max_piece = 8 * 1024;

  children_pool() = default;
  children_pool(const children_pool&) = delete;
  children_pool& operator=(const children_pool&) = delete;
  ~children_pool() { leave_region(); }

  /// A piece of `bytes` (a multiple of 8, at most max_piece), 8-aligned.
  void* allocate(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(page_end_ - next_)) next_page();
    void* piece = next_;
    next_ += bytes;
    ++handed_out_;
    return piece;
  }

  /// Gives back a piece that allocate() handed out, from whichever pool.
  static void release(void* piece) noexcept {
    auto page = reinterpret_cast<std::uintptr_t>(piece) & ~std::uintptr_t(page_bytes - 1);
    region* owner = *std::launder(reinterpret_cast<region**>(page));
    owner->drop(1);
  }

 private:
  struct region {
    void* memory;
    // Pieces alive, plus `held` while a pool still cuts pieces from here.
    std::atomic<std::size_t> live;
    void drop(std::size_t count) noexcept {
      if (live.fetch_sub(count, std::memory_order_acq_rel) == count) ::operator delete(memory);
    }
  };
  // The pool's own share of a region's count: so large that releases made
  // while it still cuts pieces there cannot bring the count to zero, and it
  // need not count each piece as it goes.
  static constexpr std::size_t held = SIZE_MAX / 2;
  static constexpr std::size_t page_header = 8;

  void next_page() {
    if (page_end_ == region_end_) {
      new_region();
    } else {
      start_page(page_end_);
    }
  }

  void start_page(char* page) noexcept {
    ::new (static_cast<void*>(page)) region*(region_);
    next_ = page + page_header;
    page_end_ = page + page_bytes;
  }

  void new_region() {
    // One page more than used, so that the pages can start on a multiple of
    // page_bytes; the slack around them is never touched.
    void* memory = ::operator new(region_pages * page_bytes + page_bytes);
    auto address = reinterpret_cast<std::uintptr_t>(memory);
    char* first = static_cast<char*>(memory) +
                  ((page_bytes - (address & (page_bytes - 1))) & (page_bytes - 1));
    leave_region();
    region_ = ::new (static_cast<void*>(first + page_header)) region{memory, {held}};
    handed_out_ = 0;
    region_end_ = first + region_pages * page_bytes;
    start_page(first);
    next_ += sizeof(region);
  }

  // Turns the pool's share of the current region's count into the number of
  // pieces it handed out there.
  void leave_region() noexcept {
    if (region_) region_->drop(held - handed_out_);
    region_ = nullptr;
  }

  region* region_ = nullptr;
  char* next_ = nullptr;
  char* page_end_ = nullptr;
  char* region_end_ = nullptr;
  std::size_t handed_out_ = 0;
  static_assert(sizeof(region) % 8 == 0, "pieces after the record stay 8-aligned");
};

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
  std::uint32_t capacity : 31;
  std::uint32_t pooled : 1;  // the block came from a children_pool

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
  /// entries, then half as much again. (Capacity 1 is a lone entry, never a
  /// block.)
  static std::uint32_t next_capacity(std::uint32_t capacity) {
    if (capacity >= max_capacity) throw std::bad_alloc();
    if (capacity < 4) return capacity + 1;
    return capacity + capacity / 2;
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

  /// A new empty block from the heap; a large one comes with its (empty) key
  /// index.
  static children_block* allocate(std::uint32_t capacity) {
    return create(::operator new(bytes(capacity)), capacity, false);
  }
  /// The same, from `pool` when the block is small enough for it.
  static children_block* allocate(std::uint32_t capacity, children_pool& pool) {
    const std::size_t size = bytes(capacity);
    if (size > children_pool::max_piece) return allocate(capacity);
    return create(pool.allocate(size), capacity, true);
  }

  static void swap_index(children_block& a, children_block& b) noexcept {
    std::swap(*std::launder(static_cast<index_type**>(a.index_slot())),
              *std::launder(static_cast<index_type**>(b.index_slot())));
  }

  /// Frees the block's memory and its index; its entries must be gone.
  static void release(children_block* block) noexcept {
    delete block->index();
    free_memory(block, block->pooled);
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

  /// Gives back memory from the heap or, when `pooled`, from a children_pool.
  static void free_memory(void* memory, bool pooled) noexcept {
    if (pooled)
      children_pool::release(memory);
    else
      ::operator delete(memory);
  }

 private:
  static children_block* create(void* raw, std::uint32_t capacity, bool pooled) {
    auto* block = ::new (raw) children_block{0, capacity, pooled};
    if (is_large(capacity)) {
      index_type* index;
      try {
        index = new index_type(block->entries());
      } catch (...) {
        free_memory(raw, pooled);
        throw;
      }
      ::new (block->index_slot()) index_type*(index);
    }
    return block;
  }
};

}  // namespace detail
}  // namespace property_tree
}  // namespace kelvo

#endif  // KELVO_PROPERTY_TREE_DETAIL_PTREE_CHILDREN_HPP
