// kelvo: the DOT reader's parse result, for callers and tests that want the
// parsed graph itself rather than a stream of building calls.
//
// This header's external interface is parse_graphviz_from_string (text to
// parser_result), translate_results_to_graph (parser_result to the calls on a
// mutate_graph), and the records in between: properties, node_and_port,
// edge_info and parser_result, with two functions that print them.
#ifndef KELVO_GRAPH_DETAIL_READ_GRAPHVIZ_NEW_HPP
#define KELVO_GRAPH_DETAIL_READ_GRAPHVIZ_NEW_HPP

#include <atomic>  // std::atomic_thread_fence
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
/// hold equal sets, so the parser makes their set shared (share()): copies of
/// a shared set read one map, and a copy costs a reference count. A set's
/// first change, which every non-const accessor counts as, gives it a map of
/// its own where others read its map too. A map of a set's own is never read
/// by another set: its copies are copies of the map, so references and
/// iterators into it behave as with a std::map.
///
/// What a shared set cannot keep is std::map's rule for handles taken from it
/// through const access before its first change, while other sets still read
/// its map: the change gives it a map of its own, and those handles go on
/// reading the map it left, the set as it was. They stay valid while the set
/// lives, until it is cleared or assigned, but must not be compared with
/// handles taken after the change (a loop that asks for end() afresh at each
/// step while changing the set is such a case). Where no other set reads the
/// map any more, the change takes it over, and handles behave as with a
/// std::map. A set that no change has reached owns no map at all.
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
      : data_(values.size() == 0 ? nullptr : std::make_shared<held_map>(values)) {}
  properties(const properties& other) : data_(copy_of(other.data_)) {}
  properties(properties&&) noexcept = default;
  properties& operator=(const properties& other) {
    if (this != &other) data_ = copy_of(other.data_);
    return *this;
  }
  properties& operator=(properties&&) noexcept = default;
  ~properties() = default;

  const_iterator begin() const noexcept { return view().begin(); }
  const_iterator end() const noexcept { return view().end(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  iterator begin() { return own().begin(); }
  iterator end() { return own().end(); }

  bool empty() const noexcept { return !data_ || data_->entries.empty(); }
  size_type size() const noexcept { return data_ ? data_->entries.size() : 0; }
  size_type count(const key_type& key) const { return data_ ? data_->entries.count(key) : 0; }
  const_iterator find(const key_type& key) const { return view().find(key); }
  iterator find(const key_type& key) { return own().find(key); }
  /// Throws std::out_of_range when `key` is absent, as std::map does.
  const mapped_type& at(const key_type& key) const { return view().at(key); }
  mapped_type& at(const key_type& key) { return own().at(key); }
  mapped_type& operator[](const key_type& key) { return own()[key]; }

  std::pair<iterator, bool> insert(const value_type& value) { return own().insert(value); }
  std::pair<iterator, bool> insert_or_assign(const key_type& key, const mapped_type& value) {
    return own().insert_or_assign(key, value);
  }
  size_type erase(const key_type& key) { return data_ ? own().erase(key) : 0; }
  void clear() noexcept { data_.reset(); }
  void swap(properties& other) noexcept { data_.swap(other.data_); }

  /// Sets `key` to `value`, replacing an earlier value.
  void set(const key_type& key, const mapped_type& value) { own()[key] = value; }
  /// Sets every entry of `other` here, replacing values of equal names.
  void merge_from(const properties& other) {
    if (other.empty()) return;
    if (!data_) {
      data_ = copy_of(other.data_);
      return;
    }
    map_type& mine = own();
    for (const value_type& entry : other.data_->entries) mine[entry.first] = entry.second;
  }
  /// Makes this set shared: its copies from now on read its map until they
  /// change. Every reference and iterator taken from the set before is
  /// invalid afterwards, as a change through one would reach the copies.
  void share() noexcept {
    if (data_ && !data_->shared) {
      data_->shared = true;
      data_->before_change.reset();
    }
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
  struct held_map {
    explicit held_map(std::initializer_list<value_type> values) : entries(values) {}
    explicit held_map(const map_type& other) : entries(other) {}
    held_map() = default;
    map_type entries;
    // Read by every set holding it, and by copies of those sets; never
    // changed while more than one set holds it.
    bool shared = false;
    // The shared map that the set holding this one read before its first
    // change, kept so that handles into it stay valid. Only maps of a set's
    // own keep one, so a set keeps at most one map besides its own.
    std::shared_ptr<const held_map> before_change;
  };

  // What a copy of a set holds: the same map where it is shared, else a copy.
  static std::shared_ptr<held_map> copy_of(const std::shared_ptr<held_map>& data) {
    if (!data || data->shared) return data;
    return std::make_shared<held_map>(data->entries);
  }

  const map_type& view() const noexcept { return data_ ? data_->entries : empty_map(); }
  map_type& own() {
    if (!data_) {
      data_ = std::make_shared<held_map>();
    } else if (data_->shared) {
      if (data_.use_count() == 1) {
        // The last holder: the other holders' reads of the map came before
        // they let it go, and this fence orders them before the writes here.
        std::atomic_thread_fence(std::memory_order_acquire);
        data_->shared = false;
      } else {
        auto own = std::make_shared<held_map>(data_->entries);
        own->before_change = std::move(data_);
        data_ = std::move(own);
      }
    }
    return data_->entries;
  }
  static const map_type& empty_map() noexcept {
    static const map_type none;
    return none;
  }

  std::shared_ptr<held_map> data_;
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
/// node names, subgraph names or subgraph members), and nothing else. Its
/// records count in full-size integers, so it takes some texts that
/// read_graphviz_new's compact records refuse with std::length_error (an
/// attribute value of 4 GiB, say).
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
