// kelvo: what a GraphML read hands to the graph-building object, call by call.
//
// Whole call logs are compared: the order of defaults, graph data, the node
// pass and the edge pass; graph selection by index; edge direction against
// the sink's; a refused edge; and a sink that throws at every possible call.
#include <cstddef>  // std::size_t
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvo/exception/exception.hpp"
#include "recording_sink.hpp"

namespace {

using kelvo_test::read;
using kelvo_test::recording_sink;

constexpr std::size_t all_graphs = static_cast<std::size_t>(-1);

// Keys out of id order, a redeclared key, a key after the graph, data with
// undeclared keys, a repeated node, an edge to a vertex no node declares, a
// self-loop, a hyperedge, a port, a graph inside a node and one nested in
// the graph.
const char* const walk_document = R"(<?xml version="1.0"?>
<!-- comments are dropped -->
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
  <key id="k2" for="graph" attr.name="title" attr.type="string"><default>untitled</default></key>
  <key id="k1" for="graph" attr.name="version" attr.type="int"><default>  1  </default></key>
  <key id="w" for="node" attr.name="weight" attr.type="double"><default>0.5</default></key>
  <key id="w" for="edge" attr.name="cost" attr.type="float"/>
  <key id="c" for="node" attr.name="color" attr.type="string"><default>red</default></key>
  <key id="a" for="all" attr.name="everywhere"><default>x</default></key>
  <graph id="G" edgedefault="directed">
    <data key="k1">2</data>
    <data key="nokey">free</data>
    <node id="n1"><data key="c">
        blue
        green </data><port name="p"><data key="c">in port</data></port></node>
    <node id="n2"/>
    <edge source="n1" target="n3"><data key="w">7</data><data key="undeclared">u</data></edge>
    <edge source="n2" target="n2" directed="true"/>
    <hyperedge><endpoint node="n1"/><data key="c">h</data></hyperedge>
    <node id="n1"><data key="c">again</data></node>
    <node id="inner"><graph id="in-node" edgedefault="directed"><node id="hidden"/></graph></node>
    <graph id="nested" edgedefault="directed">
      <node id="n4"/>
      <edge source="n4" target="n1"/>
    </graph>
  </graph>
  <key id="late" for="node" attr.name="late"><default>L</default></key>
</graphml>
)";

const char* const walk_trace =
    // graph-key defaults in key-id order, then the graph's own data
    "graph version=1 int\n"
    "graph title=untitled string\n"
    "graph version=2 int\n"
    "graph =free \n"
    // node pass: node-key defaults in key-id order, then data
    "add_vertex v0\n"
    "vertex v0 color=red string\n"
    "vertex v0 late=L \n"
    "vertex v0 color=blue green string\n"
    "add_vertex v1\n"
    "vertex v1 color=red string\n"
    "vertex v1 late=L \n"
    "vertex v0 color=again string\n"
    "add_vertex v2\n"
    "vertex v2 color=red string\n"
    "vertex v2 late=L \n"
    "add_vertex v3\n"
    "vertex v3 color=red string\n"
    "vertex v3 late=L \n"
    // edge pass: n3 is created at its edge; w is an edge key with the
    // default of its first declaration
    "is_directed\n"
    "add_vertex v4\n"
    "vertex v4 color=red string\n"
    "vertex v4 late=L \n"
    "add_edge v0 v4 e0\n"
    "edge e0 cost=0.5 float\n"
    "edge e0 cost=7 float\n"
    "edge e0 =u \n"
    "is_directed\n"
    "add_edge v1 v1 e1\n"
    "edge e1 cost=0.5 float\n"
    "is_directed\n"
    "add_edge v3 v0 e2\n"
    "edge e2 cost=0.5 float\n";

TEST(graphml_trace, whole_walk) {
  recording_sink sink;
  read(walk_document, sink);
  EXPECT_EQ(sink.text(), walk_trace);
}

TEST(graphml_trace, sink_exceptions_pass_through_at_every_call) {
  recording_sink full;
  read(walk_document, full);
  for (int n = 0; n < static_cast<int>(full.log.size()); ++n) {
    SCOPED_TRACE(n);
    recording_sink sink;
    sink.throw_at_call = n;
    try {
      read(walk_document, sink);
      ADD_FAILURE() << "no exception";
    } catch (const kelvo_test::sink_failure& failure) {
      EXPECT_EQ(failure.call, n);
    }
    EXPECT_EQ(sink.log, std::vector<std::string>(full.log.begin(), full.log.begin() + n + 1));
  }
}

TEST(graphml_trace, graph_selection) {
  const char* const document = R"(<graphml>
    <key id="t" for="graph" attr.name="t"/><key id="n" for="node" attr.name="n"/>
    <graph edgedefault="directed"><data key="t">first</data><node id="a"><data key="n">a</data></node></graph>
    <graph edgedefault="directed"><data key="t">second</data><node id="b"><data key="n">b</data></node>
      <graph edgedefault="directed"><data key="t">nested</data><node id="c"><data key="n">c</data></node>
        <graph edgedefault="directed"><node id="d"><data key="n">d</data></node></graph>
      </graph>
      <node id="b2"><data key="n">b2</data></node>
    </graph>
    <graph edgedefault="directed"><data key="t">third</data><node id="e"><data key="n">e</data></node></graph>
  </graphml>)";
  struct row {
    std::size_t index;
    const char* trace;
  };
  const std::vector<row> rows = {
      {0, "graph t=first |add_vertex v0|vertex v0 n=a |"},
      // the selected graph, then the graphs nested in it in pre-order
      {1,
       "graph t=second |add_vertex v0|vertex v0 n=b |add_vertex v1|vertex v1 n=b2 |"
       "add_vertex v2|vertex v2 n=c |add_vertex v3|vertex v3 n=d |"},
      {2, "graph t=third |add_vertex v0|vertex v0 n=e |"},
      {3, ""},
      // every graph, but the graph data of the first only
      {all_graphs,
       "graph t=first |add_vertex v0|vertex v0 n=a |add_vertex v1|vertex v1 n=b |"
       "add_vertex v2|vertex v2 n=b2 |add_vertex v3|vertex v3 n=c |add_vertex v4|vertex v4 n=d |"
       "add_vertex v5|vertex v5 n=e |"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.index);
    recording_sink sink;
    read(document, sink, r.index);
    std::string trace;
    for (const std::string& line : sink.log) trace += line + "|";
    EXPECT_EQ(trace, r.trace);
  }
}

TEST(graphml_trace, edge_direction_against_the_sink) {
  struct row {
    const char* directed_attribute;  // null: absent
    const char* edgedefault;
    bool sink_directed;
    const char* outcome;
  };
  const std::vector<row> rows = {
      {nullptr, "directed", true, "created"},
      {nullptr, "directed", false, "directed"},
      {nullptr, "undirected", false, "created"},
      {nullptr, "undirected", true, "undirected"},
      {nullptr, "Directed", true, "undirected"},  // case matters
      {"", "directed", true, "created"},          // empty means the default
      {"true", "undirected", true, "created"},
      {"true", "undirected", false, "directed"},
      {"false", "directed", true, "undirected"},
      {"false", "directed", false, "created"},
      {"TRUE", "directed", true, "undirected"},  // only "true" is directed
  };
  for (const row& r : rows) {
    std::string document = std::string("<graphml><graph edgedefault=\"") + r.edgedefault +
                           "\"><edge source=\"a\" target=\"b\"";
    if (r.directed_attribute) document += std::string(" directed=\"") + r.directed_attribute + "\"";
    document += "/></graph></graphml>";
    SCOPED_TRACE(document);
    recording_sink sink(r.sink_directed);
    std::string outcome = "created";
    int line = -1;
    try {
      read(document, sink);
    } catch (const kelvo::directed_graph_error& e) {
      outcome = "directed";
      line = dynamic_cast<const kelvo::exception&>(e).throw_line();
    } catch (const kelvo::undirected_graph_error& e) {
      outcome = "undirected";
      line = dynamic_cast<const kelvo::exception&>(e).throw_line();
    }
    EXPECT_EQ(outcome, r.outcome);
    if (outcome == "created") {
      EXPECT_EQ(sink.text(), "is_directed\nadd_vertex v0\nadd_vertex v1\nadd_edge v0 v1 e0\n");
    } else {
      // The check comes before the endpoints are created.
      EXPECT_EQ(sink.text(), "is_directed\n");
      EXPECT_EQ(line, outcome == "directed" ? 124 : 126);
    }
  }
}

// A data value is the element's own text as the XML read leaves it: runs
// trimmed and condensed, CDATA and references joined in, nested elements
// left out.
TEST(graphml_trace, data_values) {
  struct row {
    const char* content;
    const char* value;
  };
  const std::vector<row> rows = {
      {"  1.5\n\t ", "1.5"},
      {"a  b\n  c", "a b c"},
      {"x<y>nested</y>z", "xz"},
      {"<![CDATA[ <raw> ]]>", " <raw> "},
      {"&lt;&amp;&#65;&#x42;", "<&AB"},
      {"", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.content);
    recording_sink sink;
    read(std::string("<graphml><graph edgedefault=\"directed\"><node id=\"n\"><data key=\"k\">") +
             r.content + "</data></node></graph></graphml>",
         sink);
    EXPECT_EQ(sink.text(), "add_vertex v0\nvertex v0 =" + std::string(r.value) + " \n");
  }
}

// Enough vertices to grow the id table many times, named in an order
// unrelated to their creation: every edge must get the handles of its own
// endpoints, and every id must be created once.
TEST(graphml_trace, many_vertices_keep_their_handles) {
  constexpr int count = 5000;
  std::string document = "<graphml><graph edgedefault=\"directed\">";
  for (int i = 0; i < count; ++i) document += "<node id=\"" + std::to_string(i * 7919 % count) + "\"/>";
  for (int i = 0; i < count; ++i) {
    document += "<edge source=\"" + std::to_string(i) + "\" target=\"" +
                std::to_string((i * 31 + 17) % count) + "\"/>";
  }
  document += "<edge source=\"new vertex with a long id beyond small strings\" target=\"0\"/>";
  document += "</graph></graphml>";
  recording_sink sink;
  read(document, sink);
  // The node pass creates id i * 7919 % count as the i-th vertex.
  std::vector<std::string> created(count);
  for (int i = 0; i < count; ++i) created[i * 7919 % count] = "v" + std::to_string(i);
  EXPECT_EQ(sink.vertices, count + 1);
  for (int i = 0; i < count; ++i) {
    const std::string expected = "add_edge " + created[i] + " " + created[(i * 31 + 17) % count] +
                                 " e" + std::to_string(i);
    ASSERT_EQ(sink.log[count + 2 * i + 1], expected);
  }
  EXPECT_EQ(sink.log.back(), "add_edge v5000 " + created[0] + " e5000");
}

TEST(graphml_trace, refused_edge) {
  const char* const document = R"(<graphml><key id="w" for="edge" attr.name="w"><default>1</default></key>
    <graph edgedefault="undirected">
      <edge source="a" target="b"/><edge source="a" target="b"><data key="w">2</data></edge>
      <edge source="b" target="c"/>
    </graph></graphml>)";
  recording_sink sink(false);
  sink.refuse_edge = 1;
  try {
    read(document, sink);
    ADD_FAILURE() << "no exception";
  } catch (const kelvo::bad_parallel_edge& e) {
    EXPECT_STREQ(e.what(), "Failed to add parallel edge: (a,b)\n");
    EXPECT_STREQ(e.what(), "Failed to add parallel edge: (a,b)\n");
    EXPECT_EQ(e.from, "a");
    EXPECT_EQ(e.to, "b");
    const auto& where = dynamic_cast<const kelvo::exception&>(e);
    EXPECT_STREQ(where.throw_function(),
                 "void (anonymous namespace)::graphml_reader::handle_edge(const std::string &, "
                 "const std::string &)");
    EXPECT_STREQ(where.throw_file(), "libs/graph/src/graphml");
    EXPECT_EQ(where.throw_line(), 196);
  }
  EXPECT_EQ(sink.text(),
            "is_directed\nadd_vertex v0\nadd_vertex v1\nadd_edge v0 v1 e0\nedge e0 w=1 \n"
            "is_directed\nadd_edge v0 v1 refused\n");
}

}  // namespace
