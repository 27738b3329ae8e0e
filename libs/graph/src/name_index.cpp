// kelvo: the name index of the DOT reader.
//
// Names are hashed once per lookup: a short name by mixing its eight packed
// bytes, a longer one by the standard library's string hash. The table is
// kept at most half full, so that most lookups end at their first slot.
#include "name_index.hpp"

#include <algorithm>  // std::max
#include <cstring>    // std::memcpy, std::memcmp
#include <functional>  // std::hash
#include <limits>
#include <stdexcept>

#include "kelvo/exception/exception.hpp"

namespace kelvo {
namespace read_graphviz_detail {

std::uint32_t name_index::find_or_add(std::string_view name, bool& added) {
  if ((names_.size() + 1) * 2 > slots_.size()) grow();
  char short_name[8] = {};
  const bool is_short = name.size() <= 7;
  std::uint32_t hash;
  if (is_short) {
    if (!name.empty()) std::memcpy(short_name, name.data(), name.size());
    short_name[7] = static_cast<char>(name.size());
    // A short name is its eight bytes, mixed so that every byte reaches the
    // low bits that pick the slot.
    std::uint64_t x;
    std::memcpy(&x, short_name, sizeof x);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdu;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53u;
    x ^= x >> 33;
    hash = static_cast<std::uint32_t>(x);
  } else {
    short_name[7] = static_cast<char>(0xff);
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
      s.id_plus_one = id + 1;
      s.hash = hash;
      std::memcpy(s.short_name, short_name, sizeof short_name);
      added = true;
      return id;
    }
    if (s.hash != hash || std::memcmp(s.short_name, short_name, sizeof short_name) != 0) continue;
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
  slots_.assign(std::max<std::size_t>(1024, old.size() * 2), slot{0, 0, {}});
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
