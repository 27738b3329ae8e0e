// kelvo: the real GraphML files of the corpus.
//
// Every file that networkx reads (per reference.tsv) must read without error
// into a sink that accepts parallel edges, with the same numbers of vertices
// and edges, except where the two readers are known to differ; those files
// are listed below with the reason and the counts kelvo gives.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "kelvo/graph/graphml.hpp"

namespace {

// Counts vertices and edges, and takes whatever direction the file asks for
// from the networkx graph class in the reference.
class counting_sink : public kelvo::mutate_graph {
 public:
  explicit counting_sink(bool directed) : directed_(directed) {}
  int vertices = 0;
  int edges = 0;
  bool is_directed() const override { return directed_; }
  kelvo::any add_vertex() override { return vertices++; }
  std::pair<kelvo::any, bool> add_edge(kelvo::any, kelvo::any) override {
    return {kelvo::any(edges++), true};
  }
  void set_graph_property(const std::string&, const std::string&, const std::string&) override {}
  void set_vertex_property(const std::string&, kelvo::any, const std::string&,
                           const std::string&) override {}
  void set_edge_property(const std::string&, kelvo::any, const std::string&,
                         const std::string&) override {}

 private:
  bool directed_;
};

// What kelvo gives where it differs from networkx: its counts, or the
// what() of the failure when `error` is set.
struct expected_difference {
  int vertices;
  int edges;
  const char* error;
  const char* reason;
};

const char* const no_edgedefault = "No such node (<xmlattr>/edgedefault)";
const char* const no_edgedefault_reason =
    "the graph has no edgedefault, which kelvo requires and networkx takes as undirected";
const char* const graph_in_node_reason =
    "yEd groups: graphs inside node elements are not read; networkx adds their nodes and edges";

const std::map<std::string, expected_difference>& expected_differences() {
  static const std::map<std::string, expected_difference> table = {
      {"graphml/igraph__bug_2506_3.graphml", {0, 0, no_edgedefault, no_edgedefault_reason}},
      {"graphml/networkx__test_graphml.py_graphml_header_line_bad.graphml",
       {1, 0, no_edgedefault, no_edgedefault_reason}},
      {"graphml/networkx__test_graphml.py_graphml_header_line_good.graphml",
       {1, 0, no_edgedefault, no_edgedefault_reason}},
      {"graphml/networkx__test_graphml.py_multigraph_only_ids_for_multiedges_data.graphml",
       {4, 0, no_edgedefault, no_edgedefault_reason}},
      {"graphml/networkx__test_graphml.py_undirected_multigraph_no_multiedge_data.graphml",
       {4, 0, no_edgedefault, no_edgedefault_reason}},
      {"graphml/igraph__graphml-namespace.xml",
       {0, 0, "No such node (graphml)",
        "element names carry a namespace prefix (ns3:graphml); names are matched as written"}},
      {"graphml/igraph__graphml-yed.xml",
       {0, 0, "parse error: Attribute for is not valid: ",
        "a key without a for attribute is rejected; networkx takes it as for=\"all\""}},
      {"graphml/networkx__test_graphml.py_read_attributes_with_groups_data.graphml",
       {7, 4, nullptr, graph_in_node_reason}},
      {"graphml/yedext__test.graphml", {5, 3, nullptr, graph_in_node_reason}},
      {"graphml/yedext__yed_created_edges_deeper.graphml", {6, 4, nullptr, graph_in_node_reason}},
      {"graphml/yedext__yed_created_edges_obj.graphml", {3, 0, nullptr, graph_in_node_reason}},
  };
  return table;
}

TEST(graphml_corpus, networkx_accepted_files) {
  const std::string corpus = KELVO_CORPUS_DIR;
  std::ifstream reference(corpus + "/reference.tsv");
  if (!reference) GTEST_SKIP() << "no corpus at " << corpus;
  std::string line;
  int files = 0;
  while (std::getline(reference, line)) {
    std::istringstream fields(line);
    std::string file, peer, accepted, nodes, edges, note;
    std::getline(fields, file, '\t');
    std::getline(fields, peer, '\t');
    std::getline(fields, accepted, '\t');
    std::getline(fields, nodes, '\t');
    std::getline(fields, edges, '\t');
    std::getline(fields, note, '\t');
    if (file.rfind("graphml/", 0) != 0 || peer.rfind("networkx", 0) != 0 || accepted != "yes") {
      continue;
    }
    SCOPED_TRACE(file);
    ++files;
    std::ifstream in(corpus + "/" + file, std::ios::binary);
    ASSERT_TRUE(in) << "cannot open";
    counting_sink sink(note.find("Di") != std::string::npos);
    auto difference = expected_differences().find(file);
    const expected_difference* expected =
        difference == expected_differences().end() ? nullptr : &difference->second;
    std::string error;
    try {
      kelvo::read_graphml(in, sink, 0);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (expected) {
      // The counts of a failed read are what was built before the failure.
      EXPECT_EQ(error, expected->error ? expected->error : "") << expected->reason;
      EXPECT_EQ(sink.vertices, expected->vertices) << expected->reason;
      EXPECT_EQ(sink.edges, expected->edges) << expected->reason;
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(std::to_string(sink.vertices), nodes);
      EXPECT_EQ(std::to_string(sink.edges), edges);
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
