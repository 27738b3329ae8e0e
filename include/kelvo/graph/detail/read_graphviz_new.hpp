// kelvo: the DOT reader's parse result, for callers and tests that want the
// parsed graph itself rather than a stream of building calls.
//
// This header's external interface is parse_graphviz_from_string (text to
// parser_result), translate_results_to_graph (parser_result to the calls on a
// mutate_graph), and the records in between: properties, node_and_port,
// edge_info and parser_result, with two functions that print them.
#ifndef KELVO_GRAPH_DETAIL_READ_GRAPHVIZ_NEW_HPP
#define KELVO_GRAPH_DETAIL_READ_GRAPHVIZ_NEW_HPP

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kelvo/graph/graphviz.hpp"

namespace kelvo {
namespace read_graphviz_detail {

/// An attribute set: attribute name to value, ordered by name, at most one
/// value per name. It offers the members of std::map<std::string,
/// std::string> declared below, with their meaning there.
///
/// Every recorded edge holds its set by value, and all edges of one statement
/// hold equal sets, so copies share one map and a copy costs a reference
/// count. The first change through a copy gives it a map of its own; every
/// non-const accessor counts as a change. A set that no change has reached
/// owns no map at all.
///
/// A non-const accessor that hands out a reference or an iterator (begin,
/// end, find, at, operator[], insert, insert_or_assign) also marks the set's
/// map, which is then its own, as written through from outside: copies of
/// such a set take a map of their own at once, so that writing through the
/// handle later changes this set alone, as with a std::map. What the set
/// cannot keep is the validity of a reference or iterator taken through
/// const access while it shared its map: its first non-const access moves it
/// to a map of its own, and such a handle then reads the map it shared.
class properties {
 public:
  using map_type = std::map<std::string, std::string>;
  using key_type = map_type::key_type;
  using mapped_type = map_type::mapped_type;
  using value_type = map_type::value_type;
  using size_type = map_type::size_type;
  using difference_type = map_type::difference_type;
  using key_compare = map_type::key_compare;
  using iterator = map_type::iterator;
  using const_iterator = map_type::const_iterator;

  properties() = default;
  properties(std::initializer_list<value_type> values)
      : data_(values.size() == 0 ? nullptr : std::make_shared<shared_map>(values)) {}
  properties(const properties& other) : data_(share(other.data_)) {}
  properties(properties&&) noexcept = default;
  properties& operator=(const properties& other) {
    if (this != &other) data_ = share(other.data_);
    return *this;
  }
  properties& operator=(properties&&) noexcept = default;
  ~properties() = default;

  const_iterator begin() const noexcept { return view().begin(); }
  const_iterator end() const noexcept { return view().end(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  iterator begin() { return hand_out().begin(); }
  iterator end() { return hand_out().end(); }

  bool empty() const noexcept { return !data_ || data_->entries.empty(); }
  size_type size() const noexcept { return data_ ? data_->entries.size() : 0; }
  size_type count(const key_type& key) const { return data_ ? data_->entries.count(key) : 0; }
  const_iterator find(const key_type& key) const { return view().find(key); }
  iterator find(const key_type& key) { return hand_out().find(key); }
  /// Throws std::out_of_range when `key` is absent, as std::map does.
  const mapped_type& at(const key_type& key) const { return view().at(key); }
  mapped_type& at(const key_type& key) { return hand_out().at(key); }
  mapped_type& operator[](const key_type& key) { return hand_out()[key]; }

  std::pair<iterator, bool> insert(const value_type& value) { return hand_out().insert(value); }
  std::pair<iterator, bool> insert_or_assign(const key_type& key, const mapped_type& value) {
    return hand_out().insert_or_assign(key, value);
  }
  size_type erase(const key_type& key) { return data_ ? own().erase(key) : 0; }
  void clear() noexcept { data_.reset(); }
  void swap(properties& other) noexcept { data_.swap(other.data_); }

  /// Sets `key` to `value`, replacing an earlier value.
  void set(const key_type& key, const mapped_type& value) { own()[key] = value; }
  /// Sets every entry of `other` here, replacing values of equal names.
  void merge_from(const properties& other) {
    if (other.empty()) return;
    if (empty()) {
      data_ = share(other.data_);
      return;
    }
    map_type& mine = own();
    for (const value_type& entry : other.data_->entries) mine[entry.first] = entry.second;
  }

  /// True when both sets read one shared map (so they are equal without
  /// comparing), or neither owns a map (both empty and never changed).
  bool shares_storage_with(const properties& other) const noexcept {
    return data_ == other.data_;
  }

  friend bool operator==(const properties& a, const properties& b) {
    return a.data_ == b.data_ || a.view() == b.view();
  }
  friend bool operator!=(const properties& a, const properties& b) { return !(a == b); }

 private:
  struct shared_map {
    explicit shared_map(std::initializer_list<value_type> values) : entries(values) {}
    explicit shared_map(const map_type& other) : entries(other) {}
    shared_map() = default;
    map_type entries;
    bool handed_out = false;  // a reference or iterator into it went to a caller
  };

  // What a copy of a set holds: the same map, unless a handle into that map
  // is out there.
  static std::shared_ptr<shared_map> share(const std::shared_ptr<shared_map>& data) {
    if (data && data->handed_out) return std::make_shared<shared_map>(data->entries);
    return data;
  }

  const map_type& view() const noexcept { return data_ ? data_->entries : empty_map(); }
  map_type& own() {
    if (!data_) {
      data_ = std::make_shared<shared_map>();
    } else if (data_.use_count() != 1) {
      data_ = std::make_shared<shared_map>(data_->entries);
    }
    return data_->entries;
  }
  map_type& hand_out() {
    map_type& entries = own();
    data_->handed_out = true;
    return entries;
  }
  static const map_type& empty_map() noexcept {
    static const map_type none;
    return none;
  }

  std::shared_ptr<shared_map> data_;
};

/// A node as the text names it, with the port syntax written after it.
struct node_and_port {
  std::string name;                   ///< the node's ID, its identity
  std::string angle;                  ///< the ID after "@", or empty
  std::vector<std::string> location;  ///< the parts after ":" (none, one or two)

  friend bool operator<(const node_and_port& a, const node_and_port& b) {
    if (a.name != b.name) return a.name < b.name;
    if (a.angle != b.angle) return a.angle < b.angle;
    return a.location < b.location;
  }
  friend bool operator==(const node_and_port& a, const node_and_port& b) {
    return a.name == b.name && a.angle == b.angle && a.location == b.location;
  }
  friend bool operator!=(const node_and_port& a, const node_and_port& b) { return !(a == b); }
};

/// One recorded edge.
struct edge_info {
  node_and_port source;  ///< the tail (left of the edge operator)
  node_and_port target;  ///< the head
  properties props;      ///< its attributes, defaults already merged in
};

/// Everything a DOT text describes, as parse_graphviz_from_string leaves it.
struct parser_result {
  bool directed = false;  ///< the graph keyword was `digraph`
  bool strict = false;    ///< the text began with `strict`
  /// One entry per distinct node name, with the node's attributes.
  std::map<std::string, properties> nodes;
  /// Every recorded edge, in recording order.
  std::vector<edge_info> edges;
  /// The graph attributes given in each subgraph; the top-level graph's are
  /// under "___root___", which is always present.
  std::map<std::string, properties> subgraph_props;
};

/// Parses `text` into `result`, which should be empty. Throws what
/// read_graphviz_new throws for a text (a direction mismatch against
/// `want_directed`, bad_graphviz_syntax, std::length_error past 2^32 - 1
/// subgraph names or members), and nothing else. Its records count in full-size
/// integers, so it takes some texts that read_graphviz_new's compact records
/// refuse with std::length_error (an attribute value of 4 GiB, say).
void parse_graphviz_from_string(const std::string& text, parser_result& result,
                                bool want_directed);

/// Replays `result` into `graph`: nodes in name order with their attributes,
/// then edges in recording order, each with a fresh edge_t and its attributes,
/// then the top-level graph attributes, then finish_graph(). Exceptions of the
/// caller's object pass through; std::overflow_error as edge_t::new_edge().
void translate_results_to_graph(const parser_result& result, detail::graph::mutate_graph* graph);

/// "[name=value, name=value]" in name order; "[]" for an empty set.
std::string props_to_string(const properties& props);

/// Writes the name, ":" and each location part, then "@" and the angle if any:
/// a node a with location (1, 2) and angle n is written a:1:2@n.
std::ostream& operator<<(std::ostream& out, const node_and_port& node);

}  // namespace read_graphviz_detail
}  // namespace kelvo

#endif  // KELVO_GRAPH_DETAIL_READ_GRAPHVIZ_NEW_HPP
