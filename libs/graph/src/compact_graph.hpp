// kelvo: the compact form of a parsed DOT graph that read_graphviz_new
// translates from.
//
// This file's external interface is compact_graph: parse a text into it,
// then replay it into a mutate_graph with exactly the calls that
// translate_results_to_graph makes for the same text's parser_result. It
// holds the same information in far less memory: node names once each, edges
// as two node numbers and an attribute-list number, and attribute lists
// packed into shared storage, names interned and values read in place from
// the text wherever the text holds them as they are.
#ifndef KELVO_GRAPH_COMPACT_GRAPH_HPP
#define KELVO_GRAPH_COMPACT_GRAPH_HPP

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kelvo/graph/detail/read_graphviz_new.hpp"
#include "kelvo/graph/graphviz.hpp"
#include "chunked_vector.hpp"
#include "name_index.hpp"
#include "persistent_sets.hpp"

namespace kelvo {
namespace read_graphviz_detail {

/// One attribute: an interned name and where its value is, in twelve
/// bytes, since a large graph's lists hold hundreds of thousands of them.
/// A value that stands in the DOT text within its first 2^40 bytes and is
/// shorter than 2^24 - 1 bytes is kept as its place there and its size.
/// Any other (one copied into the value blocks of packed_attributes, or one
/// too long or too far in for those fields) is a view in a table of them,
/// its number in the place field and the size field at its top value.
/// Equal keys stand for the same bytes.
struct attribute_entry {
  std::uint32_t name;
  std::uint32_t place_low;
  std::uint32_t place_high_size;  // the place's top 8 bits, then the size's 24

  static constexpr std::uint32_t size_bits = 24;
  static constexpr std::uint32_t viewed = (std::uint32_t{1} << size_bits) - 1;
  std::uint64_t key() const { return std::uint64_t{place_high_size} << 32 | place_low; }
  std::uint64_t place() const {
    return std::uint64_t{place_high_size >> size_bits} << 32 | place_low;
  }
  std::uint32_t size() const { return place_high_size & viewed; }
  void set(std::uint64_t place, std::uint32_t size) {
    place_low = static_cast<std::uint32_t>(place);
    place_high_size = static_cast<std::uint32_t>(place >> 32) << size_bits | size;
  }
};

/// An attribute set as the parser builds it for the compact form: a packed
/// list it starts from and the entries set over it since. Packing folds the
/// changes into a new list. That changes how the set is held, not what it
/// holds, so it may happen through a const reference; and a packed set is
/// copied as one number, which is how every edge of a statement takes its
/// attributes. The changes are kept in name order, each name once, while
/// they are few; past that they are appended as they come and put in order
/// when packed, so that no list of many names costs a search and a shift
/// for each of them.
struct attribute_set {
  mutable std::uint32_t list = 0;  // list 0 is the empty one
  mutable std::vector<attribute_entry> changes;
  mutable bool in_order = true;  // changes in name order, each name once

  bool empty() const { return list == 0 && changes.empty(); }
  void clear() {
    list = 0;
    changes.clear();
    in_order = true;
  }
};

/// A subgraph's node or edge defaults. A few of them are a packed list, and
/// a change packs a new one. Past a few, repacking at every change would
/// make a text of n default statements cost n^2, so they move to a set of
/// entries in persistent_sets, where a change costs a path of its tree and
/// a copy nothing; the list the set was last packed into is made when a
/// node or an edge first takes the defaults as they are.
struct kept_defaults {
  mutable std::uint32_t list = 0;  // list 0 is the empty one
  std::uint32_t set = 0;           // the empty set
  bool in_set = false;             // the defaults are `set`, else `list`
  mutable bool packed = true;      // `list` holds them
};

/// Strings for the values of an attribute list as it is replayed, one per
/// place in the list. A value is copied only when its place held another
/// one before: lists that share values (a subgraph's defaults, copied into
/// the lists of its nodes and edges) pass the same bytes again and again.
class value_strings {
 public:
  /// Makes room for a list of `count` values, before its values are asked.
  void hold(std::size_t count) {
    if (held_.size() < count) held_.resize(count);
  }
  /// The value at `place` of the list, below the count last held, whose
  /// entry's key is `key`; `value()` gives its bytes, and is called only
  /// where the place held another value before.
  template <class Value>
  const std::string& at(std::size_t place, std::uint64_t key, Value&& value) {
    held& h = held_[place];
    if (h.key != key) {
      const std::string_view bytes = value();
      // A value no longer than the one before is written over it, which
      // needs no call into the string's general replacement.
      if (bytes.size() > h.text.size()) {
        h.text.assign(bytes.data(), bytes.size());
      } else {
        h.text.erase(bytes.size());
        std::char_traits<char>::copy(&h.text[0], bytes.data(), bytes.size());
      }
      h.key = key;
    }
    return h.text;
  }

 private:
  struct held {
    // The entry key of the value in text; at first one that no entry has
    // (it would be the last of 2^40 views).
    std::uint64_t key = ~std::uint64_t{0};
    std::string text;
  };
  std::vector<held> held_;
};

/// Immutable attribute lists, each numbered; list 0 is the empty one.
class packed_attributes {
 public:
  packed_attributes();
  /// Values that stand in the DOT text are kept as places in `text`.
  void read_in(const char* text) { text_ = text; }
  /// Sets `name` to `value` in `set`, replacing an earlier value. `value` is
  /// kept where it is when `in_text` (a part of the text given to read_in),
  /// else copied into the value blocks.
  void set(attribute_set& set, std::string_view name, std::string_view value, bool in_text);
  /// The list equal to `set`, which is left holding just that list.
  std::uint32_t pack(const attribute_set& set);
  /// A new list: `list` with the entries of `set` set over it.
  std::uint32_t add_merged(std::uint32_t list, const attribute_set& set);
  /// Sets the entries of `set` over `defaults`, replacing earlier values.
  void set_over(kept_defaults& defaults, const attribute_set& set);
  /// The list equal to `defaults`, packed when first asked for.
  std::uint32_t list_of(const kept_defaults& defaults) {
    return defaults.packed ? defaults.list : pack_set(defaults);
  }
  const std::string& name(std::uint32_t id) const { return names_.name(id); }
  /// Calls visit(name, value) for each entry of `list`, in name order; the
  /// values are strings of `values`, reused from call to call.
  template <class Visit>
  void for_each(std::uint32_t list, value_strings& values, Visit&& visit) const {
    const std::uint64_t first = starts_[list];
    const std::uint64_t end = starts_[list + 1];
    values.hold(static_cast<std::size_t>(end - first));
    for (std::uint64_t i = first; i != end; ++i) {
      const attribute_entry& e = entries_[i];
      visit(names_.name(e.name), values.at(i - first, e.key(), [&] { return value(e); }));
    }
  }

 private:
  std::uint32_t merge(std::uint32_t list, const std::vector<attribute_entry>& given);
  std::uint32_t close_list();
  void put_in_order(const attribute_set& set);
  std::uint32_t pack_set(const kept_defaults& defaults);
  bool name_before(std::uint32_t a, std::uint32_t b) const {
    if (order_keys_[a] != order_keys_[b]) return order_keys_[a] < order_keys_[b];
    return names_.name(a) < names_.name(b);
  }
  const char* store_value(std::string_view value);
  std::string_view value(const attribute_entry& e) const {
    const std::uint32_t size = e.size();
    if (size == attribute_entry::viewed) return views_[static_cast<std::size_t>(e.place())];
    return std::string_view(text_ + e.place(), size);
  }

  recent_name_index names_;
  std::vector<std::uint64_t> order_keys_;  // by name number: the name's order_key
  chunked_vector<attribute_entry> entries_;
  chunked_vector<std::uint32_t> starts_;  // list i is entries [starts_[i], starts_[i + 1])
  std::vector<attribute_entry> scratch_;  // a packed list's entries, to merge from
  const char* text_ = nullptr;
  chunked_vector<std::string_view> views_;  // the values that are not places in text_
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_free_ = nullptr;
  std::size_t block_left_ = 0;
  // The subgraphs' defaults: sets of numbers of default_entries_.
  persistent_sets default_sets_;
  chunked_vector<attribute_entry> default_entries_;
  std::unordered_map<std::uint32_t, std::uint32_t> packed_sets_;  // set -> its list
};

class compact_graph {
 public:
  /// Parses `text` as parse_graphviz_from_string does, throwing the same.
  /// Attribute values are read in place: `text` must outlive translate.
  void parse(const std::string& text, bool want_directed);
  /// The calls of translate_results_to_graph, in the same order.
  void translate(detail::graph::mutate_graph* graph) const;

  // The builder interface of the parser (see dot_parser.hpp).
  using node_id = std::uint32_t;
  using attributes = attribute_set;
  using kept_attributes = kept_defaults;
  static constexpr bool keeps_ports = false;
  void set_graph_kind(bool, bool) {}
  attributes& graph_props(const std::string& subgraph);
  void set_attribute(attributes& set, std::string_view name, std::string_view value);
  // The parser's sets hold only what was set since they were cleared, so
  // the defaults become the list those changes are packed over.
  void set_under(attributes& set, const kept_attributes& defaults) {
    set.list = lists_.list_of(defaults);
  }
  void inherit(kept_attributes& to, const kept_attributes& from) { to = from; }
  void change_defaults(kept_attributes& defaults, const attributes& changes) {
    lists_.set_over(defaults, changes);
  }
  node_id mention_node(std::string_view name, const kept_attributes& defaults) {
    return mention_node(name, node_names_.hash_of(name), defaults);
  }
  // A node's lookup may wait until the rest of its statement is read, its
  // slot in the node table asked for at once: in a large graph that slot is
  // rarely in the cache, and the statement's tokens are read meanwhile.
  static constexpr bool defers_nodes = true;
  using node_hint = name_index::hashed;
  node_hint hint_node(std::string_view name) const {
    const node_hint hint = node_names_.hash_of(name);
    node_names_.prefetch(hint);
    return hint;
  }
  node_id mention_node(std::string_view name, const node_hint& hint,
                       const kept_attributes& defaults);
  const std::string& node_name(node_id id) const { return node_names_.name(id); }
  void merge_node_props(node_id id, const attributes& props);
  void share(attributes&) noexcept {}  // records take a packed list, not a copy
  void add_edge(node_id source, const node_and_port*, node_id target, const node_and_port*,
                const attributes& props) {
    add_edge(source, target, lists_.pack(props));
  }
  void add_edge(node_id source, const node_and_port*, node_id target, const node_and_port*,
                const kept_attributes& defaults) {
    add_edge(source, target, lists_.list_of(defaults));
  }

 private:
  struct node_entry {
    std::uint32_t list = 0;
    std::uint8_t merges = 0;  // node statements with attributes so far, up to 2
  };
  struct edge_entry {
    node_id source;
    node_id target;
    std::uint32_t list;
  };
  void add_edge(node_id source, node_id target, std::uint32_t list);
  // The nodes in name order, as slots of the spent node table: the node
  // number in the number field, the order_key of its name in the key.
  using ordered_node = name_index::slot;
  const ordered_node* nodes_by_name() const;

  const char* text_begin_ = nullptr;  // the text being parsed, whose bytes stay
  const char* text_end_ = nullptr;
  packed_attributes lists_;
  name_index node_names_;
  // The node table once the parse is done: nodes_by_name sorts in it, so
  // that the sort takes no fresh memory. It holds nothing between calls.
  mutable std::vector<name_index::slot> order_space_;
  std::vector<node_entry> nodes_;
  // Nodes given attributes by more than one node statement keep them here as
  // a changeable set, so that repeated statements cost no repacking.
  std::unordered_map<node_id, properties> restated_;
  chunked_vector<edge_entry> edges_;
  attribute_set root_props_;
  attribute_set subgraph_scratch_;  // graph attributes of subgraphs reach no caller
};

}  // namespace read_graphviz_detail
}  // namespace kelvo

#endif  // KELVO_GRAPH_COMPACT_GRAPH_HPP
