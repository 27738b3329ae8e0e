// Example: read a DOT text into a small adjacency-list graph of your own.
//
// kelvo owns no graph type: you derive from its builder interface, and the
// reader calls you for every node, edge and attribute. Build and run:
//   ./dot_graph            (reads the text below)
//   ./dot_graph FILE.dot
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo/graph/graphviz.hpp"

// The caller's graph: nodes by name with their attributes, and edges.
struct graph {
  struct edge {
    std::string source, target;
    std::map<std::string, std::string> attributes;
  };
  bool directed = true;
  std::map<std::string, std::map<std::string, std::string>> nodes;
  std::vector<edge> edges;
  std::map<std::string, std::string> attributes;
};

// Fills a graph from the reader's calls. Edge handles carry an index unique in
// the process; the builder keys its edges by it.
class graph_builder : public kelvo::detail::graph::mutate_graph {
 public:
  explicit graph_builder(graph& g) : g_(g) {}

  bool is_directed() const override { return g_.directed; }
  void add_node(const std::string& name) override { g_.nodes[name]; }
  void add_edge(const kelvo::detail::graph::edge_t& e, const std::string& source,
                const std::string& target) override {
    position_[e.index] = g_.edges.size();
    g_.edges.push_back({source, target, {}});
  }
  void set_node_property(const std::string& name, const std::string& node,
                         const std::string& value) override {
    g_.nodes[node][name] = value;
  }
  void set_edge_property(const std::string& name, const kelvo::detail::graph::edge_t& e,
                         const std::string& value) override {
    g_.edges[position_.at(e.index)].attributes[name] = value;
  }
  void set_graph_property(const std::string& name, const std::string& value) override {
    g_.attributes[name] = value;
  }
  void finish_graph() override {}

 private:
  graph& g_;
  std::map<int, std::size_t> position_;
};

int main(int argc, char** argv) {
  std::string text =
      "digraph deps {\n"
      "  node [shape=box];\n"
      "  app -> {core ui} [kind=link];\n"
      "  ui -> core;\n"
      "  core [label=\"core library\"];\n"
      "}\n";
  if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "cannot open " << argv[1] << '\n';
      return 1;
    }
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
  }

  graph g;
  graph_builder builder(g);
  try {
    kelvo::detail::graph::read_graphviz_new(text, &builder);
  } catch (const kelvo::bad_graphviz_syntax& e) {
    std::cerr << "syntax error: " << e.what() << '\n';
    return 1;
  } catch (const kelvo::graph_exception& e) {  // e.g. an undirected graph
    std::cerr << e.what() << '\n';
    return 1;
  }

  for (const auto& [name, attributes] : g.nodes) {
    std::cout << name;
    for (const auto& [key, value] : attributes) std::cout << ' ' << key << '=' << value;
    std::cout << '\n';
  }
  for (const auto& e : g.edges) {
    std::cout << e.source << " -> " << e.target;
    for (const auto& [key, value] : e.attributes) std::cout << ' ' << key << '=' << value;
    std::cout << '\n';
  }
  return 0;
}
