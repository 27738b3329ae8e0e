// kelvo: the name index of the DOT reader.
//
// Names are hashed once per lookup: a short name by mixing the number that
// its bytes make, a longer one by the standard library's string hash. The table is
// kept at most half full, so that most lookups end at their first slot.
#include "name_index.hpp"

#include <algorithm>  // std::max
#include <functional>  // std::hash
#include <limits>
#include <stdexcept>

#include "kelvo/exception/exception.hpp"

namespace kelvo {
namespace read_graphviz_detail {

namespace {

// Four bytes as a little-endian number; compilers make this one load where
// the machine is little-endian.
std::uint32_t load_u32(const char* at) {
  const auto byte = [at](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
  };
  return byte(0) | byte(1) | byte(2) | byte(3);
}

// A name of up to seven bytes as one number: its bytes from the lowest up
// and its length in the top byte. Read in at most two loads that may overlap
// (a byte read twice lands on the same place both times), not byte by byte.
std::uint64_t short_key(std::string_view name) {
  const std::size_t size = name.size();
  const char* at = name.data();
  std::uint64_t bytes = 0;
  if (size >= 4) {
    bytes = load_u32(at) | static_cast<std::uint64_t>(load_u32(at + size - 4)) << (8 * (size - 4));
  } else if (size != 0) {
    const auto byte = [at](std::size_t i) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    };
    bytes = byte(0) | byte(size / 2) | byte(size - 1);
  }
  return bytes | static_cast<std::uint64_t>(size) << 56;
}

}  // namespace

std::uint32_t name_index::find_or_add(std::string_view name, bool& added) {
  if ((names_.size() + 1) * 2 > slots_.size()) grow();
  const bool is_short = name.size() <= 7;
  std::uint64_t key;
  std::uint32_t hash;
  if (is_short) {
    key = short_key(name);
    // Mixed so that every byte reaches the low bits that pick the slot.
    std::uint64_t x = key;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdu;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53u;
    x ^= x >> 33;
    hash = static_cast<std::uint32_t>(x);
  } else {
    key = long_key;
    hash = static_cast<std::uint32_t>(std::hash<std::string_view>()(name));
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    slot& s = slots_[i];
    if (s.id_plus_one == 0) {
      if (names_.size() + 1 >= std::numeric_limits<std::uint32_t>::max()) {
        throw_exception(std::length_error("read_graphviz: too many distinct names"));
      }
      const auto id = static_cast<std::uint32_t>(names_.size());
      names_.emplace_back(name);
      s = slot{id + 1, hash, key};
      added = true;
      return id;
    }
    if (s.hash != hash || s.key != key) continue;
    if (is_short || names_[s.id_plus_one - 1] == name) {
      added = false;
      return s.id_plus_one - 1;
    }
  }
}

// Doubles the table (at least 1024 slots), keeping it at most half full.
void name_index::grow() {
  std::vector<slot> old;
  old.swap(slots_);
  slots_.assign(std::max<std::size_t>(1024, old.size() * 2), slot{0, 0, 0});
  const std::size_t mask = slots_.size() - 1;
  for (const slot& s : old) {
    if (s.id_plus_one == 0) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].id_plus_one != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

}  // namespace read_graphviz_detail
}  // namespace kelvo
