// kelvo tests: the order of the calls on the caller's builder, the edge
// handles they carry, and exceptions thrown by the builder.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kelvo/graph/detail/read_graphviz_new.hpp"
#include "kelvo/graph/graphviz.hpp"
#include "recording_graph.hpp"

namespace {

using kelvo_test::recording_graph;
namespace rgd = kelvo::read_graphviz_detail;

const char* const sample =
    "digraph { graph [rankdir=LR]; node [shape=box]; b [label=B]; a -> b [w=1]; a -> c; "
    "title=x }";
const char* const sample_trace =
    "is_directed\nnode a\nnode_property a shape=box\nnode b\nnode_property b label=B\n"
    "node_property b shape=box\nnode c\nnode_property c shape=box\nedge 0 a b\n"
    "edge_property 0 w=1\nedge 1 a c\ngraph_property rankdir=LR\ngraph_property title=x\n"
    "finish\n";

TEST(dot_translation, call_order) {
  EXPECT_EQ(kelvo_test::read_trace(sample, true), sample_trace);
  EXPECT_EQ(kelvo_test::result_trace(sample, true), sample_trace);
}

TEST(dot_translation, handles_continue_from_read_to_read) {
  recording_graph first(true);
  recording_graph second(true);
  kelvo::detail::graph::read_graphviz_new("digraph { a -> b; a -> b }", &first);
  EXPECT_TRUE(kelvo::detail::graph::read_graphviz_new("digraph { c -> d; c -> d }", &second));
  EXPECT_EQ(second.first_edge(), first.first_edge() + 2);
}

// A translation that the builder stops at its n-th call has made exactly
// the calls before it, for every n, and the builder's own exception leaves
// the reader unchanged.
TEST(dot_translation, builder_exceptions_pass_through) {
  const std::string full = sample_trace;
  std::size_t calls = 0;
  for (char c : full) calls += c == '\n';
  for (std::size_t n = 0; n < calls; ++n) {
    SCOPED_TRACE(n);
    recording_graph graph(true, static_cast<int>(n));
    try {
      kelvo::detail::graph::read_graphviz_new(sample, &graph);
      ADD_FAILURE() << "the builder's exception was lost";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("builder refused: ", 0), 0u);
    }
    std::size_t line_end = 0;
    for (std::size_t i = 0; i < n; ++i) line_end = full.find('\n', line_end) + 1;
    EXPECT_EQ(graph.log(), full.substr(0, line_end));
  }
}

TEST(dot_translation, a_late_error_makes_no_building_call) {
  std::string text = "graph { ";
  for (int i = 0; i < 1000; ++i) text += "n" + std::to_string(i) + " -- m [w=1]; ";
  text += "x -> y }";
  EXPECT_EQ(kelvo_test::read_trace(text, false),
            "is_directed\nerror: Using -> in undirected graph (token is \"<dash-greater> '->'\")");
}

// A parse result built by hand replays as the records say, ports dropped.
TEST(dot_translation, replays_a_parse_result) {
  rgd::parser_result result;
  result.nodes["z"] = rgd::properties{{"k", "1"}};
  result.nodes["y"];
  result.edges.push_back(rgd::edge_info{{"z", "n", {"p"}}, {"y", "", {}}, {{"b", "2"}, {"a", "1"}}});
  result.subgraph_props["___root___"] = rgd::properties{{"g", "h"}};
  result.subgraph_props["s"] = rgd::properties{{"lost", "1"}};
  recording_graph graph(false);
  rgd::translate_results_to_graph(result, &graph);
  EXPECT_EQ(graph.log(),
            "node y\nnode z\nnode_property z k=1\nedge 0 z y\nedge_property 0 a=1\n"
            "edge_property 0 b=2\ngraph_property g=h\nfinish\n");
}

TEST(dot_translation, null_builder_and_missing_top_level_entry) {
  EXPECT_THROW(kelvo::detail::graph::read_graphviz_new("graph {}", nullptr), std::invalid_argument);
  rgd::parser_result no_root;
  recording_graph graph(false);
  rgd::translate_results_to_graph(no_root, &graph);
  EXPECT_EQ(graph.log(), "finish\n");
}

}  // namespace
