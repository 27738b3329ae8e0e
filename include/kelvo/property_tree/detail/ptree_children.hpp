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
// bigger block carries a key_index holding, for each distinct key, the
// position of its first entry. Children made all at once (a copy, a node
// built by the XML reader, a small block's entries as it outgrows the
// probe) are indexed by one sort into a vector, which costs a fraction of a
// tree insertion per child and is searched by bisection; children appended
// one by one afterwards go to an ordered set, which is merged into the
// vector whenever it reaches a sixteenth of the vector's size. An append
// whose key repeats the previous entry's (the common case: a graph's
// thousands of "node" children) leaves the index alone without looking at
// it, so it costs amortised constant time; any other append takes one
// logarithmic step in the set, and its share of the merges, a few copies
// of 16 bytes.
//
// This file's external interface is children_block and key_index; both are
// used only by basic_ptree (ptree_implementation.hpp).
#ifndef KELVO_PROPERTY_TREE_DETAIL_PTREE_CHILDREN_HPP
#define KELVO_PROPERTY_TREE_DETAIL_PTREE_CHILDREN_HPP

#include <algorithm>  // std::lower_bound, std::sort, std::unique
#include <cstddef>    // std::size_t
#include <cstdint>
#include <cstring>     // std::memcpy
#include <functional>  // std::less
#include <new>
#include <set>
#include <string>
#include <type_traits>
#include <utility>  // std::move, std::swap
#include <vector>

namespace kelvo {
namespace property_tree {
namespace detail {

// A string of char ordered by std::less compares as unsigned bytes, so its
// first eight bytes, read as a big-endian number, order it as far as they go.
template <class Key, class Compare>
struct ordered_by_bytes : std::false_type {};
template <class Allocator>
struct ordered_by_bytes<std::basic_string<char, std::char_traits<char>, Allocator>,
                        std::less<std::basic_string<char, std::char_traits<char>, Allocator>>>
    : std::true_type {};

/// Equivalence of two keys under Compare; plain equality when Compare is
/// std::less, which says the same in one pass.
template <class Compare, class Key>
bool keys_equivalent(const Key& a, const Key& b) {
  if constexpr (std::is_same<Compare, std::less<Key>>::value) {
    return a == b;
  } else {
    Compare compare;
    return !compare(a, b) && !compare(b, a);
  }
}

/// For each distinct key among a block's entries, the position of the entry
/// added first. Positions survive the block's growth; only the entries'
/// address changes, and relocated() follows it.
template <class Value, class Compare>
class key_index {
  using key_type = std::remove_const_t<typename Value::first_type>;

  // A key of the index: the position of its first entry, and a number
  // made from the key alone, compared before the key itself. Any such
  // number keeps the order consistent, since equal keys share it; the
  // leading bytes (zero where Compare is not a byte order) agree with the
  // key's own order, and settle most comparisons without reading the entry.
  struct index_key {
    std::uint64_t prefix;
    std::size_t position;
  };
  // A key looked up, with its number.
  struct probe {
    std::uint64_t prefix;
    const key_type* key;
  };

  // The order of the index's keys, for the set; transparent so that a
  // probe can be looked up.
  struct key_less {
    using is_transparent = void;
    const key_index* owner;
    bool operator()(const index_key& a, const index_key& b) const {
      return owner->three_way(a, b) < 0;
    }
    bool operator()(const index_key& a, const probe& b) const { return owner->before(a, b); }
    bool operator()(const probe& a, const index_key& b) const { return owner->after(b, a); }
  };

 public:
  explicit key_index(const Value* entries) : entries_(entries), appended_(key_less{this}) {}
  key_index(const key_index&) = delete;
  key_index& operator=(const key_index&) = delete;

  void relocated(const Value* entries) noexcept { entries_ = entries; }

  /// Indexes the entry at `position` of a block being filled all at once:
  /// positions 0, 1, ... in turn, before any other call but finish_made().
  void note_made(std::size_t position) {
    // A document's children mostly take turns among a few keys ("node" and
    // "edge", "data" and "port"), so each entry is first held against the
    // last few distinct keys seen: that keeps their repeats out of the sort.
    const key_type& key = entries_[position].first;
    // A repeat of the previous entry's key, the commonest case, is that key
    // at the front already.
    if (position > 0 && keys_equivalent<Compare>(entries_[position - 1].first, key)) return;
    const std::uint64_t prefix = prefix_of(key);
    std::uint32_t seen = 0;
    while (seen < recent_count_ &&
           !(built_[recent_[seen]].prefix == prefix &&
             keys_equivalent<Compare>(entries_[built_[recent_[seen]].position].first, key)))
      ++seen;
    if (seen == recent_count_) {
      built_.push_back(index_key{prefix, position});
      if (recent_count_ < recent_kept) ++recent_count_;
      seen = recent_count_ - 1;
      recent_[seen] = built_.size() - 1;
    }
    // The key seen moves to the front.
    const std::size_t latest = recent_[seen];
    for (; seen > 0; --seen) recent_[seen] = recent_[seen - 1];
    recent_[0] = latest;
  }

  /// Ends the filling: orders the keys noted so that they can be searched.
  void finish_made() {
    // Equivalent keys sort by position, so the first of each group is the
    // one to keep.
    std::sort(built_.begin(), built_.end(), [this](const index_key& a, const index_key& b) {
      const int order = three_way(a, b);
      return order != 0 ? order < 0 : a.position < b.position;
    });
    built_.erase(std::unique(built_.begin(), built_.end(),
                             [this](const index_key& a, const index_key& b) {
                               return three_way(a, b) == 0;
                             }),
                 built_.end());
    if (built_.capacity() > 2 * built_.size() + 16) built_.shrink_to_fit();
  }

  /// Indexes entries [0, count), all made at once into an empty index.
  void note_built(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) note_made(i);
    finish_made();
  }

  /// Records the entry at `position`, appended after the others; an equal
  /// key keeps its earlier position. If memory runs out, the index is as it
  /// was.
  void note_appended(std::size_t position) {
    // The key goes to the set even if the vector has it: every position in
    // the vector comes before every one in the set, so a lookup that tries
    // the vector first still finds the earlier, and the merge drops the
    // later. That spares each append a search of the vector.
    const key_type& key = entries_[position].first;
    const auto added = appended_.insert(index_key{prefix_of(key), position});
    if (!added.second || appended_.size() < 16 + built_.size() / 16) return;
    try {
      merge_appended();
    } catch (...) {
      appended_.erase(added.first);
      throw;
    }
  }

  /// The position of the first entry with `key`, or `none`.
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t find(const key_type& key) const {
    const probe wanted{prefix_of(key), &key};
    const std::size_t built = find_built(wanted);
    if (built != none || appended_.empty()) return built;
    auto found = appended_.find(wanted);
    return found == appended_.end() ? none : found->position;
  }

 private:
  static std::uint64_t prefix_of(const key_type& key) noexcept {
    if constexpr (ordered_by_bytes<key_type, Compare>::value) {
      unsigned char bytes[8] = {};
      std::memcpy(bytes, key.data(), key.size() < 8 ? key.size() : 8);
      std::uint64_t prefix = 0;
      for (unsigned char byte : bytes) prefix = prefix << 8 | byte;
      return prefix;
    } else {
      static_cast<void>(key);
      return 0;
    }
  }

  std::size_t find_built(const probe& wanted) const {
    auto found = std::lower_bound(
        built_.begin(), built_.end(), wanted,
        [this](const index_key& at, const probe& want) { return before(at, want); });
    return found == built_.end() || after(*found, wanted) ? none : found->position;
  }

  // Merges the appended keys into a new vector with the built ones, leaving
  // out each appended key that the vector has already. Until the new vector
  // is complete nothing changes.
  void merge_appended() {
    std::vector<index_key> merged;
    merged.reserve(built_.size() + appended_.size());
    auto next = appended_.begin();
    for (const index_key& kept : built_) {
      for (; next != appended_.end(); ++next) {
        const int order = three_way(*next, kept);
        if (order > 0) break;
        if (order < 0) merged.push_back(*next);
      }
      merged.push_back(kept);
    }
    merged.insert(merged.end(), next, appended_.end());
    built_.swap(merged);
    appended_.clear();
  }

  // Whether the index key `at` orders before the probe, or after it.
  bool before(const index_key& at, const probe& want) const {
    if (at.prefix != want.prefix) return at.prefix < want.prefix;
    return compare_(entries_[at.position].first, *want.key);
  }
  bool after(const index_key& at, const probe& want) const {
    if (at.prefix != want.prefix) return at.prefix > want.prefix;
    return compare_(*want.key, entries_[at.position].first);
  }

  // The sign of a's key's order against b's: the prefixes where they
  // differ, else one pass over the strings for the usual comparison, or two
  // calls of Compare.
  int three_way(const index_key& a, const index_key& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    const key_type& x = entries_[a.position].first;
    const key_type& y = entries_[b.position].first;
    if constexpr (ordered_by_bytes<key_type, Compare>::value) {
      const int order = x.compare(y);
      return order < 0 ? -1 : order > 0 ? 1 : 0;
    } else {
      return compare_(x, y) ? -1 : compare_(y, x) ? 1 : 0;
    }
  }

  const Value* entries_;
  Compare compare_;
  std::vector<index_key> built_;  // the keys made at once or merged, in order
  static constexpr std::uint32_t recent_kept = 4;
  std::size_t recent_[recent_kept];  // indexes into built_ while filling, latest first
  std::uint32_t recent_count_ = 0;
  std::set<index_key, key_less> appended_;  // those of later keys, not yet merged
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
          to.index()->note_built(count);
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
      if (keys_equivalent<Compare>(first[i].first, key)) return first + i;
    }
    return nullptr;
  }
};

}  // namespace detail
}  // namespace property_tree
}  // namespace kelvo

#endif  // KELVO_PROPERTY_TREE_DETAIL_PTREE_CHILDREN_HPP
