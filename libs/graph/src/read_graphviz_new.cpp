// kelvo: the DOT reader's entry point, its parse result and the translation
// into the caller's graph builder.
//
// read_graphviz_new parses into the compact form of compact_graph.hpp and
// replays that; parse_graphviz_from_string fills the public parser_result
// through result_builder with the same parser, and translate_results_to_graph
// replays a parser_result with the same calls in the same order.
#include "kelvo/graph/detail/read_graphviz_new.hpp"

#include <cstdint>
#include <deque>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compact_graph.hpp"
#include "dot_parser.hpp"
#include "name_index.hpp"
#include "persistent_sets.hpp"
#include "kelvo/graph/graphviz.hpp"

namespace kelvo {
namespace read_graphviz_detail {

namespace {

// A subgraph's defaults for result_builder: a set of persistent_sets whose
// items are the builder's (name, value) pairs, and the properties it was
// last made into, made when a node or an edge first takes the defaults as
// they are.
struct kept_properties {
  std::uint32_t set = 0;  // the empty set
  mutable properties made;
  mutable bool is_made = true;
};

// The parser's builder for a parser_result. Its node handles point at the
// entries of the result's node map, which never move.
class result_builder {
 public:
  using node_id = std::map<std::string, properties>::value_type*;
  using attributes = properties;
  using kept_attributes = kept_properties;
  static constexpr bool keeps_ports = true;
  static constexpr bool defers_nodes = false;

  explicit result_builder(parser_result& result) : result_(result) {}

  void set_graph_kind(bool directed, bool strict) {
    result_.directed = directed;
    result_.strict = strict;
  }
  properties& graph_props(const std::string& subgraph) {
    return result_.subgraph_props[subgraph];
  }
  void set_attribute(properties& set, std::string_view name, std::string_view value) {
    set.set(std::string(name), std::string(value));
  }
  // The smaller of the two sets goes into the other, the list's values
  // winning either way: a copy of the defaults shares their map, and the
  // list is the statement's own, so neither is copied whole for nothing.
  void set_under(properties& set, const kept_properties& defaults) {
    const properties& under = made(defaults);
    if (under.empty()) return;
    if (set.size() < under.size()) {
      properties merged = under;
      merged.merge_from(set);
      set = std::move(merged);
    } else {
      for (const auto& entry : under) set.insert(entry);
    }
  }
  void inherit(kept_properties& to, const kept_properties& from) { to = from; }
  void change_defaults(kept_properties& defaults, const properties& changes) {
    if (changes.empty()) return;
    const auto by_name = [this](std::uint32_t a, std::uint32_t b) {
      return defaults_[a].first < defaults_[b].first;
    };
    for (const auto& entry : changes) {
      if (defaults_.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw_exception(std::length_error("read_graphviz: too many default attributes"));
      }
      defaults_.push_back(entry);
      const auto item = static_cast<std::uint32_t>(defaults_.size() - 1);
      defaults.set = default_sets_.with(defaults.set, item, by_name);
    }
    defaults.is_made = false;
  }
  // A name seen before is found by its number in a hash index, without a
  // walk down the result's map that compares names at every step.
  node_id mention_node(std::string_view name, const kept_properties& defaults) {
    bool added = false;
    const std::uint32_t number = node_numbers_.find_or_add(name, added);
    if (!added) return nodes_by_number_[number];
    const node_id entry = &*result_.nodes.try_emplace(std::string(name), made(defaults)).first;
    nodes_by_number_.push_back(entry);
    return entry;
  }
  const std::string& node_name(node_id id) const { return id->first; }
  void merge_node_props(node_id id, const properties& props) { id->second.merge_from(props); }
  void share(properties& set) noexcept { set.share(); }
  // A member of a subgraph comes without ports: its record holds the name.
  void add_edge(node_id source, const node_and_port* source_ports, node_id target,
                const node_and_port* target_ports, const properties& props) {
    result_.edges.push_back(edge_info{ports_or_name(source, source_ports),
                                      ports_or_name(target, target_ports), props});
  }
  void add_edge(node_id source, const node_and_port* source_ports, node_id target,
                const node_and_port* target_ports, const kept_properties& defaults) {
    add_edge(source, source_ports, target, target_ports, made(defaults));
  }

 private:
  // Each set is made once, however many subgraphs, nodes and edges hold a
  // copy of it; the copies share its map.
  const properties& made(const kept_properties& defaults) {
    if (!defaults.is_made) {
      auto found = made_.find(defaults.set);
      if (found == made_.end()) {
        properties entries;
        default_sets_.for_each(defaults.set, [&](std::uint32_t item) {
          entries.set(defaults_[item].first, defaults_[item].second);
        });
        entries.share();
        found = made_.emplace(defaults.set, std::move(entries)).first;
      }
      defaults.made = found->second;
      defaults.is_made = true;
    }
    return defaults.made;
  }
  static node_and_port ports_or_name(node_id id, const node_and_port* ports) {
    if (ports != nullptr) return *ports;
    node_and_port node;
    node.name = id->first;
    return node;
  }

  parser_result& result_;
  name_index node_numbers_;
  std::vector<node_id> nodes_by_number_;
  persistent_sets default_sets_;
  std::deque<std::pair<std::string, std::string>> defaults_;  // the sets' items
  std::unordered_map<std::uint32_t, properties> made_;         // set -> its properties
};

}  // namespace

void parse_graphviz_from_string(const std::string& text, parser_result& result,
                                bool want_directed) {
  result_builder builder(result);
  parser<result_builder> reader(text, builder);
  reader.parse_graph(want_directed);
}

void translate_results_to_graph(const parser_result& result,
                                detail::graph::mutate_graph* graph) {
  for (const auto& node : result.nodes) {
    graph->add_node(node.first);
    for (const auto& attribute : node.second) {
      graph->set_node_property(attribute.first, node.first, attribute.second);
    }
  }
  for (const edge_info& edge : result.edges) {
    const detail::graph::edge_t handle = detail::graph::edge_t::new_edge();
    graph->add_edge(handle, edge.source.name, edge.target.name);
    for (const auto& attribute : edge.props) {
      graph->set_edge_property(attribute.first, handle, attribute.second);
    }
  }
  // A parse always enters the top-level graph; a record built by hand may
  // lack it, and then has no graph attributes.
  const auto root = result.subgraph_props.find("___root___");
  if (root != result.subgraph_props.end()) {
    for (const auto& attribute : root->second) {
      graph->set_graph_property(attribute.first, attribute.second);
    }
  }
  graph->finish_graph();
}

std::string props_to_string(const properties& props) {
  std::string text = "[";
  bool first = true;
  for (const auto& attribute : props) {
    if (!first) text += ", ";
    first = false;
    text += attribute.first;
    text += '=';
    text += attribute.second;
  }
  text += ']';
  return text;
}

std::ostream& operator<<(std::ostream& out, const node_and_port& node) {
  out << node.name;
  for (const std::string& part : node.location) out << ':' << part;
  if (!node.angle.empty()) out << '@' << node.angle;
  return out;
}

}  // namespace read_graphviz_detail

namespace detail {
namespace graph {

bool read_graphviz_new(const std::string& text, mutate_graph* graph) {
  if (graph == nullptr) {
    throw_exception(std::invalid_argument("read_graphviz_new: no graph to build (null pointer)"));
  }
  const bool want_directed = graph->is_directed();
  read_graphviz_detail::compact_graph parsed;
  parsed.parse(text, want_directed);
  parsed.translate(graph);
  return true;
}

}  // namespace graph
}  // namespace detail
}  // namespace kelvo
