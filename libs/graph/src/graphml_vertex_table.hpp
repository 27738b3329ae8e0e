// kelvo: the GraphML reader's table from vertex id to vertex handle.
//
// Edges name their endpoints in any order, so nearly every lookup lands on
// memory the reader has not touched for a while; what costs is the number
// of cache misses per lookup, and the pages the table first touches. The
// table therefore has two parts: an open-addressed index (linear probing, at
// most half full) of 8-byte slots, each the place of an entry and 32 bits of
// its id's hash, and the entries themselves, id and handle, in one dense
// array in the order the ids came. The index, a quarter of what slots
// holding the entries would take, is what lookups scatter over; the entries
// are only as many as the ids, and the ids of neighbouring edges, nearly
// always close in the document, land on neighbouring entries. The hash bits
// in a slot settle nearly every mismatch without reading the entry.
// Ids come from the document, so the hash is keyed (keyed_hash.hpp) with a
// key of each table's own, derived from a secret drawn once per process: a
// crafted file cannot predict which ids collide.
//
// This file's external interface is vertex_table; the GraphML walk uses it.
#ifndef KELVO_LIBS_GRAPH_GRAPHML_VERTEX_TABLE_HPP
#define KELVO_LIBS_GRAPH_GRAPHML_VERTEX_TABLE_HPP

#include <cstddef>  // std::size_t
#include <cstdint>
#include <new>  // std::bad_alloc
#include <string_view>
#include <utility>  // std::move
#include <vector>

#include "graphml_text.hpp"
#include "keyed_hash.hpp"
#include "kelvo/any.hpp"

namespace kelvo {
namespace graphml_detail {

class vertex_table {
 public:
  vertex_table() : index_(16) {}

  /// Makes room for `count` ids before the table next has to grow.
  void reserve(std::size_t count) {
    if (count > max_entries) throw std::bad_alloc();
    std::size_t size = index_.size();
    while (size / 2 < count) size *= 2;
    if (size != index_.size()) rehash(size);
    entries_.reserve(count);
  }

  /// The hash that find and insert take; the same for the table's whole
  /// life, growth included.
  std::uint64_t hash(std::string_view text) const noexcept { return hash_(text); }

  /// Asks the processor to load the slot where a lookup of `h` starts, so
  /// that the lookups of an edge's two ids wait for memory once, not twice.
  void prefetch(std::uint64_t h) const noexcept {
    graphml_detail::prefetch(&index_[h & (index_.size() - 1)]);
  }

  /// Asks for the entry that the slot where a lookup of `h` starts points
  /// at, once that slot is in cache (after prefetch(h)): the lookup's
  /// second wait for memory, which nearly always ends at that entry.
  void prefetch_entry(std::uint64_t h) const noexcept {
    const slot s = index_[h & (index_.size() - 1)];
    if (s.place != 0) graphml_detail::prefetch(&entries_[s.place - 1]);
  }

  /// The handle stored for `id`, whose hash is `h`, or null. Valid until
  /// the next insert.
  const any* find(std::string_view id, std::uint64_t h) const {
    const std::size_t mask = index_.size() - 1;
    const std::uint32_t bits = hash_bits(h);
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const slot s = index_[i];
      if (s.place == 0) return nullptr;
      if (s.bits != bits) continue;
      const entry& e = entries_[s.place - 1];
      if (same_text(e.id.text(), id)) return &e.handle;
    }
  }

  /// Stores `handle` for `id`, whose hash is `h` and which must be absent;
  /// returns the stored handle, valid until the next insert. An id longer
  /// than a span holds in place must stay where it is for the table's life.
  const any& insert(std::string_view id, std::uint64_t h, any handle) {
    if (entries_.size() == max_entries) throw std::bad_alloc();
    if (2 * (entries_.size() + 1) > index_.size()) rehash(index_.size() * 2);
    entry& added = entries_.emplace_back();
    added.id.set(id.data(), id.size());
    added.handle = std::move(handle);
    index_[free_position(h)] = {static_cast<std::uint32_t>(entries_.size()), hash_bits(h)};
    return added.handle;
  }

 private:
  // place: the entry's index plus one, 0 for an empty slot. bits: the hash
  // bits above those any index size uses for the position.
  struct slot {
    std::uint32_t place;
    std::uint32_t bits;
  };
  struct entry {
    span id;
    any handle;
  };

  static std::uint32_t hash_bits(std::uint64_t h) noexcept {
    return static_cast<std::uint32_t>(h >> 32);
  }

  std::size_t free_position(std::uint64_t h) const {
    const std::size_t mask = index_.size() - 1;
    std::size_t i = h & mask;
    while (index_[i].place != 0) i = (i + 1) & mask;
    return i;
  }

  // Entries are counted in 32 bits, and the index (twice as many slots)
  // must stay far below what a size can count.
  static constexpr std::size_t max_entries = 0x7FFFFFFFu;

  // The entries stay where they are; only the index is laid out anew.
  void rehash(std::size_t size) {
    std::vector<slot>(size).swap(index_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::uint64_t h = hash(entries_[i].id.text());
      index_[free_position(h)] = {static_cast<std::uint32_t>(i + 1), hash_bits(h)};
    }
  }

  std::vector<slot> index_;
  std::vector<entry> entries_;
  hash_detail::keyed_hash hash_;
};

}  // namespace graphml_detail
}  // namespace kelvo

#endif  // KELVO_LIBS_GRAPH_GRAPHML_VERTEX_TABLE_HPP
