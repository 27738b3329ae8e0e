// kelvo: an index of names, numbered in the order they are first seen.
//
// This file's external interface is name_index: find a name's number, or
// give a new name the next one. The DOT reader keeps its node names,
// attribute names and subgraph names in one each.
#ifndef KELVO_GRAPH_NAME_INDEX_HPP
#define KELVO_GRAPH_NAME_INDEX_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {
namespace read_graphviz_detail {

/// Open addressing over a power-of-two table, each slot a number plus one (0
/// for free), the low bits of the name's hash and, for a name of up to seven
/// bytes, the name itself packed into a number with its length (a longer
/// name has one key of its own). A lookup of a short name so touches one
/// slot and no name; a long one touches one name besides.
class name_index {
 public:
  /// The number of `name`; a new name gets the next number and `added`.
  /// Throws std::length_error past 2^32 - 1 names.
  std::uint32_t find_or_add(std::string_view name, bool& added);
  const std::string& name(std::uint32_t id) const { return names_[id]; }
  std::size_t size() const { return names_.size(); }

 private:
  // No short name has 0xff in its top byte, which holds its length.
  static constexpr std::uint64_t long_key = std::uint64_t{0xff} << 56;
  struct slot {
    std::uint32_t id_plus_one;
    std::uint32_t hash;
    std::uint64_t key;
  };
  void grow();

  std::vector<std::string> names_;
  std::vector<slot> slots_;
};

}  // namespace read_graphviz_detail
}  // namespace kelvo

#endif  // KELVO_GRAPH_NAME_INDEX_HPP
