// kelvo: the name index of the DOT reader.
//
// Names are hashed once per lookup: a short name by mixing the number that
// its bytes make, a longer one by the standard library's string hash. The
// table is kept at most half full, so that most lookups end at their first
// slot; for a short name, the header's inline check of that slot settles
// them, and only the rest come here.
#include "name_index.hpp"

#include <algorithm>  // std::max
#include <functional>  // std::hash
#include <limits>
#include <stdexcept>

#include "kelvo/exception/exception.hpp"

namespace kelvo {
namespace read_graphviz_detail {

std::uint32_t name_index::long_hash(std::string_view name) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>()(name));
}

std::uint32_t name_index::find_or_add_probing(std::string_view name, const hashed& h,
                                              bool& added) {
  if ((names_.size() + 1) * 2 > slots_.size()) grow();
  const bool is_short = h.key != long_key;
  const std::uint64_t key = h.key;
  const std::uint32_t hash = h.hash;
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
