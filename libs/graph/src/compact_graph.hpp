// kelvo: the compact form of a parsed DOT graph that read_graphviz_new
// translates from.
//
// This file's external interface is compact_graph: parse a text into it,
// then replay it into a mutate_graph with exactly the calls that
// translate_results_to_graph makes for the same text's parser_result. It
// holds the same information in far less memory: node names once each, edges
// as two node numbers and an attribute-list number, and attribute lists
// packed into shared storage, names interned and values in large blocks.
#ifndef KELVO_GRAPH_COMPACT_GRAPH_HPP
#define KELVO_GRAPH_COMPACT_GRAPH_HPP

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kelvo/graph/detail/read_graphviz_new.hpp"
#include "kelvo/graph/graphviz.hpp"

namespace kelvo {
namespace read_graphviz_detail {

/// Immutable attribute lists, each numbered; list 0 is the empty one.
class packed_attributes {
 public:
  packed_attributes();
  std::uint32_t add(const properties& props);
  /// A new list: `list` with the entries of `props` set over it. Values the
  /// new list keeps from `list` are shared, not copied.
  std::uint32_t add_merged(std::uint32_t list, const properties& props);
  properties unpack(std::uint32_t list) const;
  /// Calls visit(name, value) for each entry of `list`, in name order; the
  /// value is a string reused from call to call.
  template <class Visit>
  void for_each(std::uint32_t list, Visit&& visit) const {
    std::string value;
    for (std::uint64_t i = starts_[list]; i < starts_[list + 1]; ++i) {
      const entry& e = entries_[i];
      value.assign(e.data, e.size);
      visit(names_[e.name], value);
    }
  }

 private:
  struct entry {
    std::uint32_t name;
    std::uint32_t size;
    const char* data;
  };
  std::uint32_t intern_name(const std::string& name);
  void push_entry(const std::string& name, const std::string& value);
  std::uint32_t close_list();
  const char* store_value(const std::string& value);

  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t> name_ids_;
  std::deque<entry> entries_;
  std::deque<std::uint64_t> starts_;  // list i is entries [starts_[i], starts_[i + 1])
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_free_ = nullptr;
  std::size_t block_left_ = 0;
};

class compact_graph {
 public:
  /// Parses `text` as parse_graphviz_from_string does, throwing the same.
  void parse(const std::string& text, bool want_directed);
  /// The calls of translate_results_to_graph, in the same order.
  void translate(detail::graph::mutate_graph* graph) const;

  // The builder interface of the parser (see dot_parser.hpp).
  using node_id = std::uint32_t;
  static constexpr bool keeps_ports = false;
  void set_graph_kind(bool, bool) {}
  properties& graph_props(const std::string& subgraph);
  node_id mention_node(std::string_view name, const properties& defaults);
  const std::string& node_name(node_id id) const { return nodes_[id].name; }
  void merge_node_props(node_id id, const properties& props);
  void add_edge(node_id source, const node_and_port*, node_id target, const node_and_port*,
                const properties& props);

 private:
  struct node_entry {
    std::string name;
    std::uint32_t list = 0;
    std::uint8_t merges = 0;  // node statements with attributes so far, up to 2
  };
  struct edge_entry {
    node_id source;
    node_id target;
    std::uint32_t list;
  };
  // Packs `props`, reusing the list packed last time when `props` still
  // shares its storage (all edges of a statement, the same defaults).
  struct list_cache {
    properties last;
    std::uint32_t list = 0;
  };
  std::uint32_t pack(const properties& props, list_cache& cache);
  std::vector<node_id> nodes_by_name() const;

  // The name index: open addressing over a power-of-two table, each slot a
  // node number plus one (0 for free), the low bits of the name's hash and,
  // for a name of up to seven bytes, the name itself (byte 7 holds its
  // length, or 0xff for a longer name). A lookup of a short name so touches
  // one slot and no node; a long one touches one node besides.
  struct name_slot {
    std::uint32_t id_plus_one;
    std::uint32_t hash;
    char short_name[8];
  };
  void grow_name_index();

  packed_attributes lists_;
  std::vector<node_entry> nodes_;
  std::vector<name_slot> name_index_;
  // Nodes given attributes by more than one node statement keep them here as
  // a changeable set, so that repeated statements cost no repacking.
  std::unordered_map<node_id, properties> restated_;
  std::deque<edge_entry> edges_;
  properties root_props_;
  properties subgraph_scratch_;  // graph attributes of subgraphs reach no caller
  list_cache edge_cache_;
  list_cache defaults_cache_;
};

}  // namespace read_graphviz_detail
}  // namespace kelvo

#endif  // KELVO_GRAPH_COMPACT_GRAPH_HPP
