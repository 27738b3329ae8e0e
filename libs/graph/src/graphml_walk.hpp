// kelvo: the GraphML walk, written once over a view of the parsed document.
//
// graphml_reader learns the key declarations, applies graph-key defaults,
// selects the graphs, passes the first selected graph's data, and runs a node
// pass and then an edge pass over the selected graphs, calling the caller's
// mutate_graph throughout. It reads the document only through a View, so the
// same walk runs over the reader's own compact records (graphml_document.hpp,
// what read_graphml uses) and over a property tree (what the tests compare it
// with). A View provides:
//   element                          a cheap, copyable handle of an element
//   root()                           the document itself
//   children(e, n)                   a forward range of e's child elements
//                                    named exactly n, in document order
//   first_child(e, n)                the first child named n, if any
//   attribute(e, a)                  the first attribute named a, if any
//   value(e)                         the element's text, all runs joined
//
// A missing required element or attribute fails as the tree's own lookup
// fails (raise_missing), so the failure is the same whichever view is read.
//
// This file's external interface is graphml_reader, element_name,
// attribute_name and their texts; graphml.cpp and the tests use them.
#ifndef KELVO_LIBS_GRAPH_GRAPHML_WALK_HPP
#define KELVO_LIBS_GRAPH_GRAPHML_WALK_HPP

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint64_t
#include <functional>  // std::less
#include <map>
#include <string>
#include <string_view>
#include <utility>  // std::pair, std::move
#include <vector>

#include "graphml_vertex_table.hpp"
#include "kelvo/exception/exception.hpp"
#include "kelvo/graph/graphml.hpp"
#include "kelvo/property_tree/ptree.hpp"
#include "kelvo/property_tree/xml_parser.hpp"

namespace kelvo {
namespace graphml_detail {

/// The element names the walk reads.
enum class element_name : unsigned char { graphml, key, default_value, graph, node, edge, data };

constexpr std::string_view text_of(element_name name) noexcept {
  switch (name) {
    case element_name::graphml: return "graphml";
    case element_name::key: return "key";
    case element_name::default_value: return "default";
    case element_name::graph: return "graph";
    case element_name::node: return "node";
    case element_name::edge: return "edge";
    case element_name::data: break;
  }
  return "data";
}

/// The attribute names the walk reads.
enum class attribute_name : unsigned char {
  id, domain, name, type, edgedefault, key, source, target, directed
};

constexpr std::string_view text_of(attribute_name name) noexcept {
  switch (name) {
    case attribute_name::id: return "id";
    case attribute_name::domain: return "for";
    case attribute_name::name: return "attr.name";
    case attribute_name::type: return "attr.type";
    case attribute_name::edgedefault: return "edgedefault";
    case attribute_name::key: return "key";
    case attribute_name::source: return "source";
    case attribute_name::target: return "target";
    case attribute_name::directed: break;
  }
  return "directed";
}

/// Fails for `path` exactly as a lookup in the document tree fails: the
/// tree's own ptree_bad_path, message and throw location, made by the tree's
/// get_child on an empty tree. Always throws.
inline void raise_missing(const std::string& path) {
  const property_tree::ptree empty;
  empty.get_child(path);
}

constexpr const char* source_path = "libs/graph/src/graphml";
constexpr const char* run_function =
    "void (anonymous namespace)::graphml_reader::run(std::istream &, size_t)";
constexpr const char* handle_edge_function =
    "void (anonymous namespace)::graphml_reader::handle_edge(const std::string &, const "
    "std::string &)";

/// The walk over one parsed document, bound to the caller's sink.
template <class View>
class graphml_reader {
 public:
  using element = typename View::element;

  graphml_reader(const View& view, mutate_graph& g) : view_(view), sink(g) {}

  static constexpr std::size_t all_graphs = static_cast<std::size_t>(-1);

  void run(std::size_t graph_index);

 private:
  enum key_kind {
    for_graph = 0,
    for_node = 1,
    for_edge = 2,
    for_hyperedge = 3,
    for_port = 4,
    for_endpoint = 5,
    for_all = 6,
    for_graphml = 7
  };

  // The declared name and type of a key id, both empty for an undeclared id.
  struct key_text {
    const std::string* name;
    const std::string* type;
  };
  // A default of a node or an edge key with its name and type resolved.
  struct resolved_default {
    key_text text;
    const std::string* value;
  };
  // Transparent, so that ids straight from the document look up without a
  // string; the order is the same byte-wise one.
  template <class Value>
  using key_table = std::map<std::string, Value, std::less<>>;

  void read_keys(element graphml);
  void get_graphs(element top, std::size_t graph_index, bool is_root,
                  std::vector<element>& graphs);
  void pass_graph_data(element graph);
  void node_pass(const std::vector<element>& graphs);
  void edge_pass(const std::vector<element>& graphs);
  // Returns the vertex's handle, valid until the next vertex is created, so
  // that a node's values need no second lookup of its id. `h` is the id's
  // hash in the vertex table.
  const any& handle_vertex(std::string_view v, std::uint64_t h);
  void handle_node_property(const key_text& key, const any& vertex, const std::string& value);
  // The vertex-table hashes of an edge's source and target ids.
  struct endpoint_hashes {
    std::uint64_t source;
    std::uint64_t target;
  };
  // Returns the edge's handle. Nothing reads it once the edge's values are
  // set, so none is kept.
  any handle_edge(std::string_view u, std::string_view v, const endpoint_hashes& hashes);
  // The sink's answer for the edge from u to v, whose ids hash as `hashes`.
  std::pair<any, bool> add_edge(std::string_view u, std::string_view v,
                                const endpoint_hashes& hashes);

  // The passes look one element ahead: they hash the next element's ids and
  // ask for their slots in the vertex table, so that the table's memory,
  // where nearly every lookup misses the cache, arrives while the element
  // before is handled. An id the next element lacks hashes as 0, and is
  // never used: reading it fails first. They also ask for the next
  // element's data values: a value too long to be kept in its record lies
  // in the parsed text, which the walk reads long after the parse went past
  // it, so that nearly every such read missed the cache too.
#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  std::uint64_t hash_ahead(element e, attribute_name a) const {
    const auto id = view_.attribute(e, a);
    if (!id) return 0;
    const std::uint64_t h = vertices.hash(*id);
    vertices.prefetch(h);
    return h;
  }
#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  void values_ahead(element e) const {
    for (element data : view_.children(e, element_name::data)) prefetch(view_.value(data).data());
  }
  std::uint64_t node_ahead(element node) const {
    values_ahead(node);
    return hash_ahead(node, attribute_name::id);
  }
  endpoint_hashes edge_ahead(element edge) const {
    values_ahead(edge);
    return {hash_ahead(edge, attribute_name::source), hash_ahead(edge, attribute_name::target)};
  }
  void handle_edge_property(const key_text& key, const any& edge, const std::string& value);

  // Inline, on every element's path; the failure, which builds its path
  // text, stays a call of its own.
  std::string_view required(element e, attribute_name a) const {
    if (auto found = view_.attribute(e, a)) return *found;
    raise_missing_attribute(a);
    return {};
  }
#if defined(__GNUC__)
  __attribute__((noinline, cold))
#endif
  static void raise_missing_attribute(attribute_name a) {
    raise_missing(property_tree::xml_parser::xmlattr<std::string>() + "/" +
                  std::string(text_of(a)));
  }
  std::string_view or_empty(element e, attribute_name a) const {
    return view_.attribute(e, a).value_or(std::string_view());
  }
  // The value of a data element, in a string kept for reuse, since the sink
  // takes a std::string and most values fit in what it already holds.
  const std::string& value_of(element data) {
    const std::string_view value = view_.value(data);
    value_.assign(value.data(), value.size());
    return value_;
  }
  // key_names and key_types in one lookup; every declared id is in both.
  key_text look_up_key(std::string_view key_id) const {
    static const std::string empty;
    auto name = key_names.find(key_id);
    if (name == key_names.end()) return {&empty, &empty};
    return {&name->second, &key_types.find(key_id)->second};
  }
  // Data elements name the same few keys over and over, so the answers are
  // kept in a small table indexed by an id's length and last byte: the usual
  // ids are then found with one comparison instead of a walk down the key
  // tables. Only called once the keys are all read, so no answer goes stale.
  key_text text_of_key(std::string_view key_id) {
    const std::size_t slot =
        (key_id.size() * 7 + (key_id.empty() ? 0u : static_cast<unsigned char>(key_id.back()))) %
        key_cache_size;
    cached_key& cached = key_cache_[slot];
    if (cached.filled && same_text(cached.id, key_id)) return cached.text;
    cached.text = look_up_key(key_id);
    cached.id = key_id;
    cached.filled = true;
    return cached.text;
  }

  const View& view_;
  mutate_graph& sink;
  key_table<key_kind> key_kinds;
  key_table<std::string> key_names;
  key_table<std::string> key_types;
  key_table<std::string> key_defaults;
  // Vertex ids are only ever looked up, never listed, so a hash table serves
  // where an order would not show.
  vertex_table vertices;
  // The defaults of node and of edge keys in ascending key-id order; fixed
  // once the keys are read.
  std::vector<resolved_default> node_defaults;
  std::vector<resolved_default> edge_defaults;
  std::string value_;
  struct cached_key {
    std::string id;
    key_text text;
    bool filled = false;
  };
  static constexpr std::size_t key_cache_size = 16;
  cached_key key_cache_[key_cache_size];
};

template <class View>
void graphml_reader<View>::run(std::size_t graph_index) {
  const auto graphml = view_.first_child(view_.root(), element_name::graphml);
  if (!graphml) raise_missing(std::string(text_of(element_name::graphml)));

  read_keys(*graphml);
  for (const auto& entry : key_defaults) {
    const key_kind kind = key_kinds.find(entry.first)->second;
    const key_text text = look_up_key(entry.first);
    if (kind == for_graph) {
      sink.set_graph_property(*text.name, entry.second, *text.type);
    } else if (kind == for_node) {
      node_defaults.push_back({text, &entry.second});
    } else if (kind == for_edge) {
      edge_defaults.push_back({text, &entry.second});
    }
  }

  std::vector<element> graphs;
  get_graphs(*graphml, graph_index, true, graphs);
  node_pass(graphs);
  edge_pass(graphs);
}

template <class View>
void graphml_reader<View>::read_keys(element graphml) {
  static const std::map<std::string_view, key_kind> kinds = {
      {"graph", for_graph},         {"node", for_node}, {"edge", for_edge},
      {"hyperedge", for_hyperedge}, {"port", for_port}, {"endpoint", for_endpoint},
      {"all", for_all},             {"graphml", for_graphml}};
  for (element key : view_.children(graphml, element_name::key)) {
    const std::string id(or_empty(key, attribute_name::id));
    const std::string_view domain = or_empty(key, attribute_name::domain);
    auto kind = kinds.find(domain);
    if (kind == kinds.end()) {
      exception_detail::throw_exception_(
          parse_error("Attribute for is not valid: " + std::string(domain)), run_function,
          source_path, 88);
    }
    key_kinds[id] = kind->second;
    key_names[id] = or_empty(key, attribute_name::name);
    key_types[id] = or_empty(key, attribute_name::type);
    if (const auto value = view_.first_child(key, element_name::default_value)) {
      key_defaults[id] = view_.value(*value);
    }
  }
}

template <class View>
void graphml_reader<View>::get_graphs(element top, std::size_t graph_index, bool is_root,
                                      std::vector<element>& graphs) {
  using range = decltype(view_.children(top, element_name::graph));
  using cursor = decltype(view_.children(top, element_name::graph).begin());
  std::size_t counter = 0;
  for (element child : view_.children(top, element_name::graph)) {
    if (graph_index == all_graphs || graph_index == counter) {
      graphs.push_back(child);
      if (is_root) {
        pass_graph_data(child);
        is_root = false;
      }
      // The graphs nested in this one, at any depth, in pre-order; an
      // explicit stack, since the depth is the document's.
      std::vector<std::pair<cursor, cursor>> open;
      const range inside = view_.children(child, element_name::graph);
      open.emplace_back(inside.begin(), inside.end());
      while (!open.empty()) {
        auto& next = open.back();
        if (next.first == next.second) {
          open.pop_back();
          continue;
        }
        const element inner = *next.first;
        ++next.first;
        graphs.push_back(inner);
        const range below = view_.children(inner, element_name::graph);
        open.emplace_back(below.begin(), below.end());
      }
      if (graph_index != all_graphs) return;
    }
    ++counter;
  }
}

template <class View>
void graphml_reader<View>::pass_graph_data(element graph) {
  for (element data : view_.children(graph, element_name::data)) {
    const key_text text = text_of_key(required(data, attribute_name::key));
    sink.set_graph_property(*text.name, value_of(data), *text.type);
  }
}

template <class View>
void graphml_reader<View>::node_pass(const std::vector<element>& graphs) {
  // Room for every node element's vertex at once, rather than growing the
  // table (and moving what it holds) again and again. At most 128 bytes per
  // node element, which the table would reach anyway were the ids distinct.
  std::size_t node_count = 0;
  for (element graph : graphs) {
    for (element node : view_.children(graph, element_name::node)) {
      (void)node;
      ++node_count;
    }
  }
  vertices.reserve(node_count);

  for (element graph : graphs) {
    const auto nodes = view_.children(graph, element_name::node);
    auto next = nodes.begin();
    std::uint64_t next_hash = next != nodes.end() ? node_ahead(*next) : 0;
    while (next != nodes.end()) {
      const element node = *next;
      const std::uint64_t hash = next_hash;
      if (++next != nodes.end()) next_hash = node_ahead(*next);
      const std::string_view id = required(node, attribute_name::id);
      const any& vertex = handle_vertex(id, hash);
      for (element data : view_.children(node, element_name::data)) {
        handle_node_property(text_of_key(required(data, attribute_name::key)), vertex,
                             value_of(data));
      }
    }
  }
}

template <class View>
void graphml_reader<View>::edge_pass(const std::vector<element>& graphs) {
  for (element graph : graphs) {
    const bool directed_by_default =
        required(graph, attribute_name::edgedefault) == text_of(attribute_name::directed);
    const auto edges_of_graph = view_.children(graph, element_name::edge);
    // Two edges ahead the index slots are asked for, one edge ahead the
    // entries those slots point at.
    const auto last = edges_of_graph.end();
    auto next = edges_of_graph.begin();
    endpoint_hashes next_hashes = next != last ? edge_ahead(*next) : endpoint_hashes{0, 0};
    auto after = next;
    if (after != last) ++after;
    endpoint_hashes after_hashes = after != last ? edge_ahead(*after) : endpoint_hashes{0, 0};
    while (next != last) {
      const element edge = *next;
      const endpoint_hashes hashes = next_hashes;
      next = after;
      next_hashes = after_hashes;
      if (next != last) {
        if (++after != last) after_hashes = edge_ahead(*after);
        vertices.prefetch_entry(next_hashes.source);
        vertices.prefetch_entry(next_hashes.target);
      }
      const std::string_view source = required(edge, attribute_name::source);
      const std::string_view target = required(edge, attribute_name::target);
      const std::string_view direction = or_empty(edge, attribute_name::directed);
      const bool directed = direction.empty() ? directed_by_default : direction == "true";
      if (directed != sink.is_directed()) {
        if (directed) {
          exception_detail::throw_exception_(directed_graph_error(), run_function, source_path,
                                             124);
        }
        exception_detail::throw_exception_(undirected_graph_error(), run_function, source_path,
                                           126);
      }
      const any handle = handle_edge(source, target, hashes);
      for (element data : view_.children(edge, element_name::data)) {
        handle_edge_property(text_of_key(required(data, attribute_name::key)), handle,
                             value_of(data));
      }
    }
  }
}

template <class View>
const any& graphml_reader<View>::handle_vertex(std::string_view v, std::uint64_t h) {
  if (const any* found = vertices.find(v, h)) return *found;
  const any& vertex = vertices.insert(v, h, sink.add_vertex());
  for (const resolved_default& d : node_defaults) handle_node_property(d.text, vertex, *d.value);
  return vertex;
}

template <class View>
void graphml_reader<View>::handle_node_property(const key_text& key, const any& vertex,
                                                const std::string& value) {
  sink.set_vertex_property(*key.name, vertex, value, *key.type);
}

template <class View>
any graphml_reader<View>::handle_edge(std::string_view u, std::string_view v,
                                      const endpoint_hashes& hashes) {
  std::pair<any, bool> added = add_edge(u, v, hashes);
  if (!added.second) {
    exception_detail::throw_exception_(bad_parallel_edge(std::string(u), std::string(v)),
                                       handle_edge_function, source_path, 196);
  }
  for (const resolved_default& d : edge_defaults)
    handle_edge_property(d.text, added.first, *d.value);
  return std::move(added.first);
}

template <class View>
std::pair<any, bool> graphml_reader<View>::add_edge(std::string_view u, std::string_view v,
                                                   const endpoint_hashes& hashes) {
  const any& source = handle_vertex(u, hashes.source);
  if (const any* target = vertices.find(v, hashes.target)) return sink.add_edge(source, *target);
  // A copy: creating the target may move the source's handle.
  const any source_copy = source;
  return sink.add_edge(source_copy, handle_vertex(v, hashes.target));
}

template <class View>
void graphml_reader<View>::handle_edge_property(const key_text& key, const any& edge,
                                                const std::string& value) {
  sink.set_edge_property(*key.name, edge, value, *key.type);
}

}  // namespace graphml_detail
}  // namespace kelvo

#endif  // KELVO_LIBS_GRAPH_GRAPHML_WALK_HPP
