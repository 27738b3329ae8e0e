// kelvo: the DOT reader's entry point, its parse result and the translation
// into the caller's graph builder.
//
// read_graphviz_new parses into the compact form of compact_graph.hpp and
// replays that; parse_graphviz_from_string fills the public parser_result
// through result_builder with the same parser, and translate_results_to_graph
// replays a parser_result with the same calls in the same order.
#include "kelvo/graph/detail/read_graphviz_new.hpp"

#include <stdexcept>
#include <string_view>

#include "compact_graph.hpp"
#include "dot_parser.hpp"
#include "kelvo/graph/graphviz.hpp"

namespace kelvo {
namespace read_graphviz_detail {

namespace {

// The parser's builder for a parser_result. Its node handles point at the
// entries of the result's node map, which never move.
class result_builder {
 public:
  using node_id = std::map<std::string, properties>::value_type*;
  using attributes = properties;
  using kept_attributes = properties;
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
  void inherit(properties& to, const properties& from) { to = from; }
  node_id mention_node(std::string_view name, const properties& defaults) {
    std::string key(name);
    auto found = result_.nodes.lower_bound(key);
    if (found == result_.nodes.end() || found->first != key) {
      found = result_.nodes.emplace_hint(found, std::move(key), defaults);
    }
    return &*found;
  }
  const std::string& node_name(node_id id) const { return id->first; }
  void merge_node_props(node_id id, const properties& props) { id->second.merge_from(props); }
  // A member of a subgraph comes without ports: its record holds the name.
  void add_edge(node_id source, const node_and_port* source_ports, node_id target,
                const node_and_port* target_ports, const properties& props) {
    result_.edges.push_back(edge_info{ports_or_name(source, source_ports),
                                      ports_or_name(target, target_ports), props});
  }

 private:
  static node_and_port ports_or_name(node_id id, const node_and_port* ports) {
    if (ports != nullptr) return *ports;
    node_and_port node;
    node.name = id->first;
    return node;
  }

  parser_result& result_;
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
