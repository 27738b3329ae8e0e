// Example: read a GraphML document into a weighted graph of your own,
// converting values by their declared attr.type.
//
// The reader hands out no ids: your builder creates each vertex and edge and
// returns a handle of its choice (here, an index) in a kelvo::any, which the
// reader gives back with every property. Build and run:
//   ./graphml_graph            (reads the document below)
//   ./graphml_graph FILE.graphml
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kelvo/graph/graphml.hpp"

struct weighted_graph {
  std::vector<std::map<std::string, std::string>> vertices;  // name -> text
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  std::vector<double> weights;
};

class weighted_builder : public kelvo::mutate_graph {
 public:
  explicit weighted_builder(weighted_graph& g) : g_(g) {}

  bool is_directed() const override { return false; }
  kelvo::any add_vertex() override {
    g_.vertices.emplace_back();
    return g_.vertices.size() - 1;
  }
  std::pair<kelvo::any, bool> add_edge(kelvo::any source, kelvo::any target) override {
    g_.edges.emplace_back(kelvo::any_cast<std::size_t>(source),
                          kelvo::any_cast<std::size_t>(target));
    g_.weights.push_back(0.0);
    return {g_.edges.size() - 1, true};  // false would refuse the edge
  }
  void set_graph_property(const std::string& name, const std::string& value,
                          const std::string&) override {
    std::cout << "graph " << name << ": " << value << '\n';
  }
  void set_vertex_property(const std::string& name, kelvo::any vertex, const std::string& value,
                           const std::string&) override {
    g_.vertices[kelvo::any_cast<std::size_t>(vertex)][name] = value;
  }
  void set_edge_property(const std::string& name, kelvo::any edge, const std::string& value,
                         const std::string& type) override {
    if (name == "km" && type == "double")
      g_.weights[kelvo::any_cast<std::size_t>(edge)] = std::stod(value);
  }

 private:
  weighted_graph& g_;
};

int main(int argc, char** argv) {
  const char* text =
      "<graphml>\n"
      "  <key id='n' for='node' attr.name='name' attr.type='string'/>\n"
      "  <key id='w' for='edge' attr.name='km' attr.type='double'><default>1</default></key>\n"
      "  <graph edgedefault='undirected'>\n"
      "    <node id='a'><data key='n'>Aston</data></node>\n"
      "    <node id='b'><data key='n'>Brill</data></node>\n"
      "    <edge source='a' target='b'><data key='w'>12.5</data></edge>\n"
      "    <edge source='b' target='c'/>\n"
      "  </graph>\n"
      "</graphml>\n";
  // The reader takes any input stream: the document above, or the file.
  std::istringstream builtin(text);
  std::ifstream file;
  std::istream* in = &builtin;
  if (argc > 1) {
    file.open(argv[1], std::ios::binary);
    if (!file) {
      std::cerr << "cannot open " << argv[1] << '\n';
      return 1;
    }
    in = &file;
  }

  weighted_graph g;
  weighted_builder builder(g);
  try {
    kelvo::read_graphml(*in, builder, 0);  // the first graph of the document
  } catch (const std::exception& e) {      // xml_parser_error, parse_error, ptree_bad_path ...
    std::cerr << "cannot read: " << e.what() << '\n';
    return 1;
  }

  for (std::size_t i = 0; i < g.edges.size(); ++i) {
    auto name = [&](std::size_t v) {
      auto it = g.vertices[v].find("name");
      return it == g.vertices[v].end() ? "#" + std::to_string(v) : it->second;
    };
    std::cout << name(g.edges[i].first) << " -- " << name(g.edges[i].second) << ": "
              << g.weights[i] << " km\n";
  }
  return 0;
}
