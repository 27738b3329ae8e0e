// kelvo: the GraphML reader.
//
// read_graphml reads the whole document into a property tree (attributes
// under "<xmlattr>", text as the element's value, comments dropped, text
// trimmed and condensed), then a graphml_reader walks the tree: it learns the
// key declarations, applies graph-key defaults, selects the graphs, passes
// the first selected graph's data, and runs a node pass and then an edge
// pass over the selected graphs. The only name other files use is
// read_graphml; graphml_reader lives in an unnamed namespace.
#include "kelvo/graph/graphml.hpp"

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint64_t
#include <deque>
#include <map>
#include <string>
#include <utility>  // std::pair
#include <vector>

#include "graphml_vertex_table.hpp"
#include "kelvo/exception/exception.hpp"
#include "kelvo/property_tree/ptree.hpp"
#include "kelvo/property_tree/xml_parser.hpp"

namespace kelvo {
namespace {

using property_tree::ptree;

constexpr const char* source_path = "libs/graph/src/graphml";
constexpr const char* run_function =
    "void (anonymous namespace)::graphml_reader::run(std::istream &, size_t)";
constexpr const char* handle_edge_function =
    "void (anonymous namespace)::graphml_reader::handle_edge(const std::string &, const "
    "std::string &)";

// Attribute access on an element of the tree: the lookups "<xmlattr>/name"
// without building a path per call, and with the element's attribute list
// found once however many attributes are read. A required attribute that is
// missing is looked up once more through the tree's get_child, so that the
// failure is the tree's own ptree_bad_path naming the path, thrown where the
// tree throws it.
const std::string& attribute_key() {
  static const std::string key = "<xmlattr>";
  return key;
}

class element_attributes {
 public:
  explicit element_attributes(const ptree& element) : element_(element) {
    ptree::const_iterator list = element.find(attribute_key());
    if (list != element.end()) list_ = &list->second;
  }

  const std::string* find(const std::string& name) const {
    if (!list_) return nullptr;
    ptree::const_iterator value = list_->find(name);
    return value == list_->end() ? nullptr : &value->second.data();
  }

  const std::string& required(const std::string& name) const {
    if (const std::string* value = find(name)) return *value;
    return element_.get_child(attribute_key() + "/" + name).data();
  }

  const std::string& or_empty(const std::string& name) const {
    static const std::string empty;
    const std::string* value = find(name);
    return value ? *value : empty;
  }

 private:
  const ptree& element_;
  const ptree* list_ = nullptr;
};

// The element and attribute names the walk looks for, made once per read so
// that no lookup builds a string and each comparison is a plain equality.
struct element_names {
  const std::string key = "key";
  const std::string graph = "graph";
  const std::string node = "node";
  const std::string edge = "edge";
  const std::string data = "data";
  const std::string id = "id";
  const std::string source = "source";
  const std::string target = "target";
  const std::string directed = "directed";
  const std::string edgedefault = "edgedefault";
};

// The declared name and type of a key id, both empty for an undeclared id.
struct key_text {
  const std::string* name;
  const std::string* type;
};

class graphml_reader {
 public:
  explicit graphml_reader(mutate_graph& g) : sink(g) {}

  void run(std::istream& in, std::size_t graph_index);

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

  static constexpr std::size_t all_graphs = static_cast<std::size_t>(-1);

  void read_keys(const ptree& graphml);
  void get_graphs(const ptree& top, std::size_t graph_index, bool is_root,
                  std::vector<const ptree*>& graphs);
  void pass_graph_data(const ptree& graph);
  void node_pass(const std::vector<const ptree*>& graphs);
  void edge_pass(const std::vector<const ptree*>& graphs);
  // Returns the vertex's handle, valid until the next vertex is created, so
  // that a node's values need no second lookup of its id. `h` is the id's
  // hash in the vertex table.
  const any& handle_vertex(const std::string& v, std::uint64_t h);
  // The key's name and type come resolved: text_of(key id).
  void handle_node_property(const key_text& key, const any& vertex, const std::string& value);
  // Returns the edge's handle, which stays where it is for the whole read.
  const any& handle_edge(const std::string& u, const std::string& v);
  void handle_edge_property(const key_text& key, const any& edge, const std::string& value);

  // key_names and key_types in one lookup; every declared id is in both.
  key_text text_of(const std::string& key_id) const {
    static const std::string empty;
    auto name = key_names.find(key_id);
    if (name == key_names.end()) return {&empty, &empty};
    return {&name->second, &key_types.find(key_id)->second};
  }

  mutate_graph& sink;
  const element_names names;
  std::map<std::string, key_kind> key_kinds;
  std::map<std::string, std::string> key_names;
  std::map<std::string, std::string> key_types;
  std::map<std::string, std::string> key_defaults;
  // Vertex ids are only ever looked up, never listed, so a hash table serves
  // where an order would not show.
  graphml_detail::vertex_table vertices;
  // A deque, since a vector's doubling would briefly hold two copies of
  // millions of handles, and since its elements stay in place as it grows.
  std::deque<any> edges;
  // The defaults of node and of edge keys in ascending key-id order, with
  // their name and type resolved; fixed once the keys are read.
  struct resolved_default {
    key_text text;
    const std::string* value;
  };
  std::vector<resolved_default> node_defaults;
  std::vector<resolved_default> edge_defaults;
};

void graphml_reader::run(std::istream& in, std::size_t graph_index) {
  ptree pt;
  property_tree::xml_parser::read_xml_internal(
      in, pt, property_tree::xml_parser::option_skip_comments |
                  property_tree::xml_parser::option_tidy_whitespace,
      std::string());
  const ptree& graphml = pt.get_child("graphml");

  read_keys(graphml);
  for (const auto& entry : key_defaults) {
    const key_kind kind = key_kinds.at(entry.first);
    const key_text text = text_of(entry.first);
    if (kind == for_graph) {
      sink.set_graph_property(*text.name, entry.second, *text.type);
    } else if (kind == for_node) {
      node_defaults.push_back({text, &entry.second});
    } else if (kind == for_edge) {
      edge_defaults.push_back({text, &entry.second});
    }
  }

  std::vector<const ptree*> graphs;
  get_graphs(graphml, graph_index, true, graphs);
  node_pass(graphs);
  edge_pass(graphs);
}

void graphml_reader::read_keys(const ptree& graphml) {
  static const std::map<std::string, key_kind> kinds = {
      {"graph", for_graph},   {"node", for_node},         {"edge", for_edge},
      {"hyperedge", for_hyperedge}, {"port", for_port},   {"endpoint", for_endpoint},
      {"all", for_all},       {"graphml", for_graphml}};
  for (const auto& child : graphml) {
    if (child.first != names.key) continue;
    const ptree& key = child.second;
    const element_attributes attributes(key);
    const std::string& id = attributes.or_empty(names.id);
    const std::string& domain = attributes.or_empty("for");
    auto kind = kinds.find(domain);
    if (kind == kinds.end()) {
      exception_detail::throw_exception_(parse_error("Attribute for is not valid: " + domain),
                                         run_function, source_path, 88);
    }
    key_kinds[id] = kind->second;
    key_names[id] = attributes.or_empty("attr.name");
    key_types[id] = attributes.or_empty("attr.type");
    if (kelvo::optional<std::string> value = key.get_optional<std::string>("default")) {
      key_defaults[id] = *value;
    }
  }
}

void graphml_reader::get_graphs(const ptree& top, std::size_t graph_index, bool is_root,
                                std::vector<const ptree*>& graphs) {
  std::size_t counter = 0;
  for (const auto& child : top) {
    if (child.first != names.graph) continue;
    if (graph_index == all_graphs || graph_index == counter) {
      graphs.push_back(&child.second);
      if (is_root) {
        pass_graph_data(child.second);
        is_root = false;
      }
      // The graphs nested in this one, at any depth, in pre-order; an
      // explicit stack, since the depth is the document's.
      std::vector<std::pair<ptree::const_iterator, ptree::const_iterator>> open;
      open.emplace_back(child.second.begin(), child.second.end());
      while (!open.empty()) {
        auto& range = open.back();
        if (range.first == range.second) {
          open.pop_back();
          continue;
        }
        const ptree::value_type& inner = *range.first++;
        if (inner.first != names.graph) continue;
        graphs.push_back(&inner.second);
        open.emplace_back(inner.second.begin(), inner.second.end());
      }
      if (graph_index != all_graphs) return;
    }
    ++counter;
  }
}

void graphml_reader::pass_graph_data(const ptree& graph) {
  for (const auto& child : graph) {
    if (child.first != names.data) continue;
    const key_text text = text_of(element_attributes(child.second).required(names.key));
    sink.set_graph_property(*text.name, child.second.data(), *text.type);
  }
}

void graphml_reader::node_pass(const std::vector<const ptree*>& graphs) {
  for (const ptree* graph : graphs) {
    for (const auto& child : *graph) {
      if (child.first != names.node) continue;
      const std::string& id = element_attributes(child.second).required(names.id);
      const any& vertex = handle_vertex(id, vertices.hash(id));
      for (const auto& data : child.second) {
        if (data.first != names.data) continue;
        handle_node_property(text_of(element_attributes(data.second).required(names.key)), vertex,
                             data.second.data());
      }
    }
  }
}

void graphml_reader::edge_pass(const std::vector<const ptree*>& graphs) {
  for (const ptree* graph : graphs) {
    const bool directed_by_default =
        element_attributes(*graph).required(names.edgedefault) == names.directed;
    for (const auto& child : *graph) {
      if (child.first != names.edge) continue;
      const ptree& edge = child.second;
      const element_attributes attributes(edge);
      const std::string& source = attributes.required(names.source);
      const std::string& target = attributes.required(names.target);
      const std::string& direction = attributes.or_empty(names.directed);
      const bool directed = direction.empty() ? directed_by_default : direction == "true";
      if (directed != sink.is_directed()) {
        if (directed) {
          exception_detail::throw_exception_(directed_graph_error(), run_function, source_path, 124);
        }
        exception_detail::throw_exception_(undirected_graph_error(), run_function, source_path, 126);
      }
      const any& handle = handle_edge(source, target);
      for (const auto& data : edge) {
        if (data.first != names.data) continue;
        handle_edge_property(text_of(element_attributes(data.second).required(names.key)), handle,
                             data.second.data());
      }
    }
  }
}

const any& graphml_reader::handle_vertex(const std::string& v, std::uint64_t h) {
  if (const any* found = vertices.find(v, h)) return *found;
  const any& vertex = vertices.insert(v, h, sink.add_vertex());
  for (const resolved_default& d : node_defaults) handle_node_property(d.text, vertex, *d.value);
  return vertex;
}

void graphml_reader::handle_node_property(const key_text& key, const any& vertex,
                                          const std::string& value) {
  sink.set_vertex_property(*key.name, vertex, value, *key.type);
}

const any& graphml_reader::handle_edge(const std::string& u, const std::string& v) {
  const std::uint64_t source_hash = vertices.hash(u);
  const std::uint64_t target_hash = vertices.hash(v);
  vertices.prefetch(source_hash);
  vertices.prefetch(target_hash);
  std::pair<any, bool> added;
  const any& source = handle_vertex(u, source_hash);
  if (const any* target = vertices.find(v, target_hash)) {
    added = sink.add_edge(source, *target);
  } else {
    // A copy: creating the target may move the source's handle.
    const any source_copy = source;
    added = sink.add_edge(source_copy, handle_vertex(v, target_hash));
  }
  if (!added.second) {
    exception_detail::throw_exception_(bad_parallel_edge(u, v), handle_edge_function, source_path,
                                       196);
  }
  edges.push_back(std::move(added.first));
  const any& edge = edges.back();
  for (const resolved_default& d : edge_defaults) handle_edge_property(d.text, edge, *d.value);
  return edge;
}

void graphml_reader::handle_edge_property(const key_text& key, const any& edge,
                                          const std::string& value) {
  sink.set_edge_property(*key.name, edge, value, *key.type);
}

}  // namespace

void read_graphml(std::istream& in, mutate_graph& g, std::size_t graph_index) {
  graphml_reader reader(g);
  reader.run(in, graph_index);
}

}  // namespace kelvo
