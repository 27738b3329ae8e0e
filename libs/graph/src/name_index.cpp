// kelvo: the name index of the DOT reader.
//
// Names are hashed once per lookup, with a key of the index's own: a short
// name as the number that its bytes make, a longer one as its bytes. The
// table is kept at most half full, so that most lookups end at their first
// slot; for a short name, the header's inline check of that slot settles
// them, and only the rest come here.
#include "name_index.hpp"

#include <algorithm>  // std::max
#include <limits>
#include <stdexcept>

#include "kelvo/exception/exception.hpp"

namespace kelvo {
namespace read_graphviz_detail {

std::uint32_t name_index::find_or_add_probing(std::string_view name, const hashed& h,
                                              bool& added) {
  if ((names_.size() + 1) * 2 > slots_.size()) grow();
  const std::uint64_t key = h.key;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h.hash & mask;; i = (i + 1) & mask) {
    slot& s = slots_[i];
    if (s.id_plus_one == 0) {
      if (names_.size() + 1 >= std::numeric_limits<std::uint32_t>::max()) {
        throw_exception(std::length_error("read_graphviz: too many distinct names"));
      }
      const auto id = static_cast<std::uint32_t>(names_.size());
      names_.emplace_back(name);
      hashes_.push_back(h.hash);
      s = slot{id + 1, static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32)};
      added = true;
      return id;
    }
    if (s.key() != key) continue;
    if (!is_long(key) || names_[s.id_plus_one - 1] == name) {
      added = false;
      return s.id_plus_one - 1;
    }
  }
}

// Doubles the table (at least 1024 slots), keeping it at most half full,
// and refills it from the names and the hashes they had when first found.
// Within the room reserved the table grows where it stands: a copy of the
// old table beside the new one would be fresh memory, page by page, at every
// doubling.
void name_index::grow() {
  const std::size_t size = std::max<std::size_t>(1024, slots_.size() * 2);
  slots_.assign(size, slot{0, 0, 0});
  const std::size_t mask = size - 1;
  for (std::size_t id = 0; id < names_.size(); ++id) {
    const std::string& name = names_[id];
    const std::uint32_t hash = hashes_[id];
    const hashed h{name.size() > 7 ? long_key | hash : short_key(name), hash};
    std::size_t i = h.hash & mask;
    while (slots_[i].id_plus_one != 0) i = (i + 1) & mask;
    slots_[i] = slot{static_cast<std::uint32_t>(id + 1), static_cast<std::uint32_t>(h.key),
                     static_cast<std::uint32_t>(h.key >> 32)};
  }
}

void name_index::reserve(std::size_t count) {
  names_.reserve(count);
  hashes_.reserve(count);
  std::size_t size = 1024;
  const std::size_t most = std::numeric_limits<std::size_t>::max() / 2;
  while (size / 2 <= count && size <= most) size *= 2;  // at most half full with `count` names
  slots_.reserve(size);
}

}  // namespace read_graphviz_detail
}  // namespace kelvo
