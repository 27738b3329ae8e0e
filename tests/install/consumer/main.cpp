// Uses an installed kelvo the way a caller would: reads a DOT text and a
// GraphML document through the library's two entry points, and catches
// exceptions thrown inside the library by their own types.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>

#include "kelvo/graph/graphml.hpp"
#include "kelvo/graph/graphviz.hpp"
#include "kelvo/property_tree/exceptions.hpp"

namespace {

// Only nodes and edges are counted and the property callbacks do nothing, so a read is judged by
// its graph structure alone.
struct dot_counter : kelvo::detail::graph::mutate_graph {
  bool is_directed() const override { return true; }
  // Counts calls without looking at the name, so the expected total holds only if the reader
  // reports a node once, however many edges mention it.
  void add_node(const std::string&) override { ++nodes; }
  void add_edge(const kelvo::detail::graph::edge_t&, const std::string&,
                const std::string&) override {
    ++edges;
  }
  void set_node_property(const std::string&, const std::string&, const std::string&) override {}
  void set_edge_property(const std::string&, const kelvo::detail::graph::edge_t&,
                         const std::string&) override {}
  void set_graph_property(const std::string&, const std::string&) override {}
  void finish_graph() override {}
  int nodes = 0, edges = 0;
};

struct graphml_counter : kelvo::mutate_graph {
  bool is_directed() const override { return true; }
  // The new count doubles as the vertex handle: the first vertex gets 1, the second 2.
  kelvo::any add_vertex() override { return ++vertices; }
  std::pair<kelvo::any, bool> add_edge(kelvo::any, kelvo::any) override {
    return {++edges, true};
  }
  void set_graph_property(const std::string&, const std::string&, const std::string&) override {}
  void set_vertex_property(const std::string&, kelvo::any, const std::string&,
                           const std::string&) override {}
  void set_edge_property(const std::string&, kelvo::any, const std::string&,
                         const std::string&) override {}
  int vertices = 0, edges = 0;
};

// Returns 1 for a failure and 0 otherwise, so main can sum the results and carry on after a failed
// check.
int check(bool ok, const char* what) {
  if (!ok) std::printf("FAILED: %s\n", what);
  return ok ? 0 : 1;
}

}  // namespace

int main() {
  int failures = 0;

  dot_counter dot;
  kelvo::detail::graph::read_graphviz_new("digraph { a -> b -> c }", &dot);
  // The chain names b twice but must give three nodes, a, b and c, and two edges.
  failures += check(dot.nodes == 3 && dot.edges == 2, "DOT read");
  try {
    kelvo::detail::graph::read_graphviz_new("digraph { a -> $ }", &dot);
    // Reached only if the read returns normally. An exception of a type not caught here would
    // leave main and end the program.
    failures += check(false, "DOT syntax error thrown");
  } catch (const kelvo::bad_graphviz_syntax& e) {
    failures += check(std::strcmp(e.what(), "Invalid character (char is '$')") == 0,
                      "DOT syntax error text");
  }

  graphml_counter graphml;
  // No node elements are declared, so both expected vertices come from the edge's endpoints.
  std::istringstream doc(
      "<graphml><graph edgedefault='directed'><edge source='a' target='b'/></graph></graphml>");
  kelvo::read_graphml(doc, graphml, 0);
  failures += check(graphml.vertices == 2 && graphml.edges == 1, "GraphML read");
  try {
    // Well-formed XML with a bad attribute value, so the error is a parse_error, unlike the
    // unclosed element below, which surfaces as a ptree_error.
    std::istringstream broken("<graphml><key for='x'/></graphml>");
    kelvo::read_graphml(broken, graphml, 0);
    failures += check(false, "GraphML parse error thrown");
  } catch (const kelvo::parse_error& e) {
    failures += check(std::strcmp(e.what(), "parse error: Attribute for is not valid: x") == 0,
                      "GraphML parse error text");
  }
  try {
    std::istringstream not_xml("<graphml>");
    // Reusing the counter is harmless, as its totals were checked before the failing reads.
    kelvo::read_graphml(not_xml, graphml, 0);
    failures += check(false, "XML error thrown");
  } catch (const kelvo::property_tree::ptree_error& e) {
    failures += check(std::strcmp(e.what(), "<unspecified file>(1): unexpected end of data") == 0,
                      "XML error text");
  }

  if (failures == 0) std::printf("consumer: both readers work through the installed library\n");
  // Any number of failures becomes exit status 1.
  return failures == 0 ? 0 : 1;
}
