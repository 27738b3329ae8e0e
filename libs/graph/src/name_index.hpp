// kelvo: an index of names, numbered in the order they are first seen.
//
// This file's external interface is name_index: find a name's number, or
// give a new name the next one. The DOT reader keeps its node names,
// attribute names and subgraph names in one each.
#ifndef KELVO_GRAPH_NAME_INDEX_HPP
#define KELVO_GRAPH_NAME_INDEX_HPP

#include <cstdint>
#include <cstring>  // std::memcpy
#include <string>
#include <string_view>
#include <vector>

#include "keyed_hash.hpp"

namespace kelvo {
namespace read_graphviz_detail {

/// Open addressing over a power-of-two table, each slot a number plus one (0
/// for free) and a key: for a name of up to seven bytes, the name itself
/// packed into a number with its length; for a longer one, a mark of its
/// own and the low bits of its hash. A lookup of a short name so touches one
/// slot and no name; a long one touches one name besides. A slot is twelve
/// bytes, so that a large table takes less of the cache.
class name_index {
 public:
  /// A name's hash, found once for a lookup that comes later.
  struct hashed {
    std::uint64_t key;  // the short name itself, or long_key with the hash
    std::uint32_t hash;
  };
  hashed hash_of(std::string_view name) const {
    if (name.size() > 7) {
      const auto hash = static_cast<std::uint32_t>(hash_(name));
      return hashed{long_key | hash, hash};
    }
    const std::uint64_t key = short_key(name);
    return hashed{key, short_hash(key)};
  }
  /// Asks the processor for the slot where a lookup of `h` starts, so that
  /// a lookup made a little later need not wait for it. The table may grow
  /// in between; the lookup then starts elsewhere, and nothing but time is
  /// lost.
  void prefetch(const hashed& h) const {
#if defined(__GNUC__)
    if (!slots_.empty()) __builtin_prefetch(&slots_[h.hash & (slots_.size() - 1)]);
#else
    (void)h;
#endif
  }

  /// The number of `name`; a new name gets the next number and `added`.
  /// Throws std::length_error past 2^32 - 1 names.
  std::uint32_t find_or_add(std::string_view name, bool& added) {
    return find_or_add(name, hash_of(name), added);
  }
  /// The same for a name whose hash_of is `h`.
  std::uint32_t find_or_add(std::string_view name, const hashed& h, bool& added) {
    // A short name already in the table, the common case, costs no call:
    // its key is the whole name, so the probe compares keys alone.
    if (!is_long(h.key) && !slots_.empty()) {
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t i = h.hash & mask; slots_[i].id_plus_one != 0; i = (i + 1) & mask) {
        if (slots_[i].key() == h.key) {
          added = false;
          return slots_[i].id_plus_one - 1;
        }
      }
    }
    return find_or_add_probing(name, h, added);
  }
  /// A name of up to seven bytes as one number: its bytes from the lowest up
  /// and its length in the top byte. Read in at most two loads that may
  /// overlap (a byte read twice lands on the same place both times), not
  /// byte by byte; the four-byte reads compile to one load each where the
  /// machine is little-endian.
  static std::uint64_t short_key(std::string_view name) {
    const std::size_t size = name.size();
    const char* at = name.data();
    const auto byte = [](const char* p) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(*p));
    };
    const auto four = [&byte](const char* p) {
      return byte(p) | byte(p + 1) << 8 | byte(p + 2) << 16 | byte(p + 3) << 24;
    };
    std::uint64_t bytes = 0;
    if (size >= 4) {
      bytes = four(at) | four(at + size - 4) << (8 * (size - 4));
    } else if (size != 0) {
      bytes = byte(at) | byte(at + size / 2) << (8 * (size / 2)) | byte(at + size - 1) << (8 * (size - 1));
    }
    return bytes | static_cast<std::uint64_t>(size) << 56;
  }
  const std::string& name(std::uint32_t id) const { return names_[id]; }
  /// Room for `count` names and a table for them, taken from the system
  /// but not yet touched, so that neither is copied while they stay within
  /// it: the table then grows where it stands.
  void reserve(std::size_t count);
  std::size_t size() const { return names_.size(); }

  /// A slot of the table: a number plus one (0 for free) and a key, in two
  /// halves that keep the slot at four-byte alignment.
  struct slot {
    std::uint32_t id_plus_one;
    std::uint32_t key_low;
    std::uint32_t key_high;
    std::uint64_t key() const { return std::uint64_t{key_high} << 32 | key_low; }
  };
  /// Hands the table over to a caller that makes no more lookups, leaving
  /// the names: it holds at least two slots for every name, in memory
  /// already touched, which the caller may reuse rather than ask the system
  /// for fresh pages.
  std::vector<slot> release_table() {
    std::vector<slot> table;
    table.swap(slots_);
    return table;
  }

 private:
  // No short name has 0xff in its top byte, which holds its length.
  static constexpr std::uint64_t long_key = std::uint64_t{0xff} << 56;
  static bool is_long(std::uint64_t key) { return (key >> 56) == 0xff; }
  // Keyed, as a long name's hash is: names come from the text.
  std::uint32_t short_hash(std::uint64_t key) const {
    return static_cast<std::uint32_t>(hash_.of_word(key));
  }
  std::uint32_t find_or_add_probing(std::string_view name, const hashed& h, bool& added);
  void grow();

  std::vector<std::string> names_;
  std::vector<std::uint32_t> hashes_;  // by number: the name's hash, for rebuilding the table
  std::vector<slot> slots_;
  hash_detail::keyed_hash hash_;
};

/// Answers of a name_index kept for the names looked up last, one per slot
/// of a small table, keyed by a short name itself or a long one's first
/// eight bytes (then compared whole): a name asked again soon after is
/// found without hashing it under the index's key or reading the index's
/// table. Names that meet in a slot (a text may make them) only push each
/// other out, and cost a lookup in the index.
template <unsigned slot_bits>
class recent_names {
 public:
  /// The number of `name` plus one where a slot holds it, else 0.
  std::uint32_t find(std::string_view name, const name_index& index) const {
    const std::uint64_t key = key_of(name);
    const recent& slot = recent_[slot_of(key)];
    const bool found = slot.key == key && slot.size == name.size() && slot.id_plus_one != 0 &&
                       (name.size() <= 7 || index.name(slot.id_plus_one - 1) == name);
    return found ? slot.id_plus_one : 0;
  }
  /// Keeps `id` as the number of `name`, in place of what its slot held.
  void remember(std::string_view name, std::uint32_t id) {
    const std::uint64_t key = key_of(name);
    recent& slot = recent_[slot_of(key)];
    slot.key = key;
    slot.size = name.size();
    slot.id_plus_one = id + 1;
  }

 private:
  static std::uint64_t key_of(std::string_view name) {
    if (name.size() <= 7) return name_index::short_key(name);  // the whole name
    std::uint64_t key;
    std::memcpy(&key, name.data(), sizeof key);  // its first eight bytes
    return key;
  }
  static std::size_t slot_of(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15u) >> (64 - slot_bits));
  }
  struct recent {
    std::uint64_t key = 0;
    std::size_t size = 0;
    std::uint32_t id_plus_one = 0;  // 0 for a slot not yet used
  };
  recent recent_[std::size_t{1} << slot_bits];
};

/// A name_index for the few names that a text repeats again and again, as
/// attribute names, with the answers for the names asked last kept in front
/// of it.
class recent_name_index {
 public:
  /// As name_index::find_or_add.
  std::uint32_t find_or_add(std::string_view name, bool& added) {
    if (const std::uint32_t known = recent_.find(name, index_)) {
      added = false;
      return known - 1;
    }
    const std::uint32_t id = index_.find_or_add(name, added);
    recent_.remember(name, id);
    return id;
  }
  const std::string& name(std::uint32_t id) const { return index_.name(id); }
  std::size_t size() const { return index_.size(); }

 private:
  recent_names<6> recent_;
  name_index index_;
};

}  // namespace read_graphviz_detail
}  // namespace kelvo

#endif  // KELVO_GRAPH_NAME_INDEX_HPP
