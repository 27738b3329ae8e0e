// kelvo tests: what the DOT parser makes of statements, attributes, ports,
// edges and subgraphs, seen as the calls that reach the caller's builder, and
// every syntax error with its exact message.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <locale>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kelvo/graph/detail/read_graphviz_new.hpp"
#include "kelvo/graph/graphviz.hpp"
#include "recording_graph.hpp"

namespace {

using kelvo_test::read_trace;
using kelvo_test::result_trace;
namespace rgd = kelvo::read_graphviz_detail;

// One text with the calls it must cause. The trace leaves out the leading is_directed line, which
// check_traces puts back, and the name appears only in the message of a failed check.
struct trace_case {
  const char* name;
  std::string text;
  std::string trace;  // the calls after is_directed
};

// A text is read into a builder of its own kind.
bool is_digraph(const std::string& text) {
  // Lowering a copy lets a text such as "DiGraph { ... }" count as directed. The cast to unsigned
  // char matters because std::tolower is undefined for negative values, which a byte such as \xe9
  // is where char is signed.
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The search covers the whole text, not just its header, so an undirected case must not hold
  // "digraph" in an id or a string: it would be read into a directed builder and fail on the
  // mismatch. A text with neither keyword, such as "node {}", counts as undirected.
  return lower.find("digraph") != std::string::npos;
}

// Each case goes through both read_graphviz_new and the public parse result.
void check_traces(const std::vector<trace_case>& cases) {
  // Both paths are held to the same literal text, not merely to each other, so a mistake they
  // share still shows. The EXPECT checks let the remaining cases run after one fails, and
  // SCOPED_TRACE tells which case it was.
  for (const trace_case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool directed = is_digraph(c.text);
    const std::string expected = "is_directed\n" + c.trace;
    EXPECT_EQ(read_trace(c.text, directed), expected);
    EXPECT_EQ(result_trace(c.text, directed), expected);
  }
}

// Properties arrive in key order with the last value given: a [z=1, y=2], then [y=3], then [w=4]
// comes out as w=4, y=3, z=1. An attribute without a value becomes "true". Defaults are taken when
// a node is first mentioned, so in "a; node [shape=box]; a; b" only b gets the shape, although a
// is mentioned again after the default is set.
TEST(dot_parser, statements_and_attributes) {
  check_traces({
      {"empty graph", "graph {}", "finish\n"},
      {"nodes in byte order", "digraph { b; a; B }", "node B\nnode a\nnode b\nfinish\n"},
      {"names ordered byte-wise past eight bytes and above 127",
       "digraph { \"\xe9\"; abcdefghj; z; abcdefghi; abcdefgh; abc }",
       "node abc\nnode abcdefgh\nnode abcdefghi\nnode abcdefghj\nnode z\nnode \xe9\nfinish\n"},
      {"strict and a graph id leave no trace", "strict digraph G { }", "finish\n"},
      {"statements need no separators", "graph { a b c }", "node a\nnode b\nnode c\nfinish\n"},
      {"node defaults and own attributes",
       "graph { node [shape=box]; a [color=red, shape=circle]; }",
       "node a\nnode_property a color=red\nnode_property a shape=circle\nfinish\n"},
      {"defaults apply at the first mention only", "graph { a; node [shape=box]; a; b }",
       "node a\nnode b\nnode_property b shape=box\nfinish\n"},
      {"attribute list forms", "graph { a [x] b [x y=1] c [k=1,] d [] e [k=1][k=2;m=3] }",
       "node a\nnode_property a x=true\nnode b\nnode_property b x=true\n"
       "node_property b y=1\nnode c\nnode_property c k=1\nnode d\nnode e\n"
       "node_property e k=2\nnode_property e m=3\nfinish\n"},
      {"later statements add to a node", "graph { a [z=1, y=2]; a [y=3]; a [w=4] }",
       "node a\nnode_property a w=4\nnode_property a y=3\nnode_property a z=1\nfinish\n"},
      {"graph attributes at the top only",
       "graph { a=b; graph [c=d]; subgraph s { e=f; graph [g=h] } }",
       "graph_property a=b\ngraph_property c=d\nfinish\n"},
      {"ports do not reach the builder", "digraph { a:p1 -> b@90; c:p:n; d:(1,2)@x [k=v] }",
       "node a\nnode b\nnode c\nnode d\nnode_property d k=v\nedge 0 a b\nfinish\n"},
      {"quoted ids and concatenated values", "graph { \"node\" [label=\"a\" + \"b\"] }",
       "node node\nnode_property node label=ab\nfinish\n"},
      {"keywords in any case", "DiGraph { Node [k=v]; a }", "node a\nnode_property a k=v\nfinish\n"},
  });
}

// All nodes come before the first edge, and edges keep the order of the text. Where both ends are
// subgraphs, each source in set order is paired with each target, so {a b} -- {c d} gives four
// edges: a c, a d, b c, b d. An endpoint expands to the members it has when the statement is read,
// so "a -> subgraph s" before s has a body gives no edge at all.
TEST(dot_parser, edges_and_subgraphs) {
  // Two cases rest on state kept by name. A subgraph copies the defaults around it when it is
  // created: s starts with shape=box, and reopening it after the outer shape became oval still
  // gives d the box. Anonymous subgraphs are numbered from 1, so in "{a} {b} subgraph
  // ___subgraph_2 {c}" the named body joins {b}, and the later edge statement expands to b and c.
  // Strict graphs compare edges without their ports, so a:p -> b repeats a -> b and is dropped
  // along with its attributes.
  check_traces({
      {"chain", "digraph { a -> b -> c [w=1] }",
       "node a\nnode b\nnode c\nedge 0 a b\nedge_property 0 w=1\nedge 1 b c\n"
       "edge_property 1 w=1\nfinish\n"},
      {"own attributes over edge defaults", "digraph { edge [w=1]; a -> b [w=2, c=3] }",
       "node a\nnode b\nedge 0 a b\nedge_property 0 c=3\nedge_property 0 w=2\nfinish\n"},
      {"endpoint subgraph in set order", "digraph { {c b} -> a }",
       "node a\nnode b\nnode c\nedge 0 b a\nedge 1 c a\nfinish\n"},
      {"both ends expanded", "graph { {a b} -- {c d} }",
       "node a\nnode b\nnode c\nnode d\nedge 0 a c\nedge 1 a d\nedge 2 b c\nedge 3 b d\nfinish\n"},
      {"subgraph forms as endpoints", "digraph { a -> subgraph {b} ; c -> subgraph s {d} }",
       "node a\nnode b\nnode c\nnode d\nedge 0 a b\nedge 1 c d\nfinish\n"},
      {"reference to an earlier subgraph", "digraph { subgraph s { x; y } ; subgraph s -> z }",
       "node x\nnode y\nnode z\nedge 0 x z\nedge 1 y z\nfinish\n"},
      {"edge statements add no members", "digraph { subgraph s { x -> y } ; subgraph s -> z }",
       "node x\nnode y\nnode z\nedge 0 x y\nfinish\n"},
      {"members as they are at the statement", "digraph { a -> subgraph s ; subgraph s { b } }",
       "node a\nnode b\nfinish\n"},
      {"nested members, each once", "digraph { subgraph s { a; subgraph t { b; a } } s2; "
                                    "subgraph s -> c }",
       "node a\nnode b\nnode c\nnode s2\nedge 0 a c\nedge 1 b c\nfinish\n"},
      {"a subgraph that contains itself", "digraph { subgraph s { a; subgraph s; } subgraph s -> b }",
       "node a\nnode b\nedge 0 a b\nfinish\n"},
      {"a member repeated", "digraph { a -> {b; b} }", "node a\nnode b\nedge 0 a b\nfinish\n"},
      {"a long expansion, each node once",
       "digraph { subgraph s { n3 n1 n2 n1 n3 n1 n2 n3 n1 n2 n3 n1 n2 n3 n1 n2 n3 n1 "
       "subgraph t { n2 n4 } } subgraph s -> x }",
       "node n1\nnode n2\nnode n3\nnode n4\nnode x\nedge 0 n1 x\nedge 1 n2 x\nedge 2 n3 x\n"
       "edge 3 n4 x\nfinish\n"},
      {"a chain of bodies and nodes under defaults",
       "digraph { edge [k=1] a -> {b} -> c -> subgraph s {d} -> e -> {f} -> g [w=1] }",
       "node a\nnode b\nnode c\nnode d\nnode e\nnode f\nnode g\n"
       "edge 0 a b\nedge_property 0 k=1\nedge_property 0 w=1\n"
       "edge 1 b c\nedge_property 1 k=1\nedge_property 1 w=1\n"
       "edge 2 c d\nedge_property 2 k=1\nedge_property 2 w=1\n"
       "edge 3 d e\nedge_property 3 k=1\nedge_property 3 w=1\n"
       "edge 4 e f\nedge_property 4 k=1\nedge_property 4 w=1\n"
       "edge 5 f g\nedge_property 5 k=1\nedge_property 5 w=1\nfinish\n"},
      {"an id names a node, never a subgraph", "digraph { subgraph s { a } s -> b }",
       "node a\nnode b\nnode s\nedge 0 s b\nfinish\n"},
      {"subgraph defaults inherited at creation",
       "digraph { node [shape=box]; subgraph s { node [color=red]; b } c; "
       "node [shape=oval]; subgraph s { d } }",
       "node b\nnode_property b color=red\nnode_property b shape=box\nnode c\n"
       "node_property c shape=box\nnode d\nnode_property d color=red\n"
       "node_property d shape=box\nfinish\n"},
      {"edge defaults of the enclosing subgraph", "digraph { edge [w=1]; { edge [w=2] a -> b } c -> d }",
       "node a\nnode b\nnode c\nnode d\nedge 0 a b\nedge_property 0 w=2\nedge 1 c d\n"
       "edge_property 1 w=1\nfinish\n"},
      {"parallel edges and self-loops", "digraph { a -> b; a -> b; a -> a }",
       "node a\nnode b\nedge 0 a b\nedge 1 a b\nedge 2 a a\nfinish\n"},
      {"strict drops repeats and self-loops", "strict digraph { a -> b; a:p -> b [w=1]; a -> a }",
       "node a\nnode b\nedge 0 a b\nfinish\n"},
      {"strict keeps the reverse edge", "strict graph { a -- b; b -- a }",
       "node a\nnode b\nedge 0 a b\nedge 1 b a\nfinish\n"},
      // b and c stand in an edge statement, so the body has no members and
      // the edges to and from it are none.
      {"chain through a body", "digraph { a -> { b -> c } -> d }",
       "node a\nnode b\nnode c\nnode d\nedge 0 b c\nfinish\n"},
      {"semicolon after a body-ending statement", "digraph { {a} ; {b} -> c; }",
       "node a\nnode b\nnode c\nedge 0 b c\nfinish\n"},
      // An anonymous subgraph and the name it is given are one subgraph,
      // whichever comes first.
      {"a name that an anonymous subgraph has", "digraph { {a} {b} subgraph ___subgraph_2 {c} "
                                                "subgraph ___subgraph_2 -> d }",
       "node a\nnode b\nnode c\nnode d\nedge 0 b d\nedge 1 c d\nfinish\n"},
      {"a name that an anonymous subgraph takes later",
       "digraph { subgraph ___subgraph_2 {c} {a} {b} subgraph ___subgraph_2 -> d }",
       "node a\nnode b\nnode c\nnode d\nedge 0 b d\nedge 1 c d\nfinish\n"},
  });
}

// Sets of more than a few names are held otherwise than small ones: a list
// of many names takes them as they come and is put in order when done, and
// defaults of many names keep every version that a node, an edge or a
// subgraph took. Neither shows in the calls.
using attribute_map = std::map<std::string, std::string>;

// The zero padding makes byte order agree with number order up to 99: without it "k10" would sort
// before "k2". A list counted upwards is therefore already in sorted order unless a test disturbs
// it.
std::string numbered(const char* stem, int i) {
  return stem + std::string(i < 10 ? "0" : "") + std::to_string(i);
}

// Both ends of the range are included and no comma follows the last entry, so callers supply the
// separators between lists. With first equal to last the result is a single entry, such as e01=1,
// and with first above last it is empty.
std::string names_from(const char* stem, int first, int last, const std::string& value) {
  std::string list;
  for (int i = first; i <= last; ++i) list += numbered(stem, i) + "=" + value + (i < last ? ", " : "");
  return list;
}

// The expected counterpart of names_from for the same arguments. std::map keeps its keys in byte
// order, which is the order the trace lists properties in.
attribute_map map_from(const char* stem, int first, int last, const std::string& value) {
  attribute_map map;
  for (int i = first; i <= last; ++i) map[numbered(stem, i)] = value;
  return map;
}

// Takes the base map by value, so the caller's copy stays as it was and can serve for several
// expectations. Entries of the second map win, as later values do in the text.
attribute_map with(attribute_map map, const attribute_map& over) {
  for (const auto& entry : over) map[entry.first] = entry.second;
  return map;
}

// An empty map gives just the node line, which is how the tests state a node without attributes.
std::string node_calls(const std::string& node, const attribute_map& map) {
  std::string calls = "node " + node + "\n";
  for (const auto& entry : map) {
    calls += "node_property " + node + " " + entry.first + "=" + entry.second + "\n";
  }
  return calls;
}

// The number is the edge's place among all edges of the graph, counted from 0, so callers must
// pass numbers that follow the order of the statements.
std::string edge_calls(int edge, const std::string& source, const std::string& target,
                       const attribute_map& map) {
  const std::string e = std::to_string(edge);
  std::string calls = "edge " + e + " " + source + " " + target + "\n";
  for (const auto& entry : map) {
    calls += "edge_property " + e + " " + entry.first + "=" + entry.second + "\n";
  }
  return calls;
}

TEST(dot_parser, many_attributes_and_many_defaults) {
  // k20 first and again last, k05 again near the end: the last value wins.
  const std::string shuffled = "k20=x, " + names_from("k", 1, 19, "1") + ", k05=z, k20=y";
  // The shuffled list has 22 entries for 20 names. Its first k20=x must lose to the final k20=y,
  // and k05=1 to k05=z, which leaves the other 18 names at 1.
  const attribute_map sorted = with(map_from("k", 1, 20, "1"), {{"k05", "z"}, {"k20", "y"}});
  // The same sequence of names and values as the shuffled list, written as separate statements, so
  // that the same sorted map is expected from another route into the parser.
  std::string graph_attributes = "k20=x; ";
  for (int i = 1; i <= 19; ++i) graph_attributes += numbered("k", i) + "=1; ";
  graph_attributes += "k05=z; k20=y";
  // Edge defaults grow one statement at a time past the few kept as a list.
  std::string edge_defaults;
  // Each round writes a whole statement for one name, e01 to e18, so the defaults grow by a single
  // name at a time instead of arriving as one list.
  for (int i = 1; i <= 18; ++i) edge_defaults += "edge [" + names_from("e", i, i, "1") + "] ";
  std::string graph_calls;
  for (const auto& entry : sorted) {
    graph_calls += "graph_property " + entry.first + "=" + entry.second + "\n";
  }

  // The two versions of the node defaults. Subgraph s is created under the first and t under the
  // second. So y, although written after the change, still takes k05=d and has no m, while z takes
  // the second version with k01=t on top. That k01 stays inside t: w, mentioned after t closes,
  // has k01=d.
  const attribute_map first = map_from("k", 1, 20, "d");
  const attribute_map second = with(first, {{"k05", "changed"}, {"m", "1"}});
  // The edge x -> y is written before e02 changes and must keep e02=1. The next two edges see
  // e02=2, but e03=3 belongs to the statement of x -> w alone, so w -> z has e03=1 again.
  const attribute_map edges = map_from("e", 1, 18, "1");
  check_traces({
      {"a node list of many names", "graph { a [" + shuffled + "] }",
       node_calls("a", sorted) + "finish\n"},
      {"an edge list of many names", "graph { a -- b [" + shuffled + "] }",
       node_calls("a", {}) + node_calls("b", {}) + edge_calls(0, "a", "b", sorted) + "finish\n"},
      {"many graph attributes", "graph { " + graph_attributes + " }", graph_calls + "finish\n"},
      {"defaults of many names, each version kept",
       "digraph { node [" + names_from("k", 1, 20, "d") + "] subgraph s { }\n"
       "node [k05=changed, m=1] x; subgraph s { y } subgraph t { node [k01=t] z } w\n" +
           edge_defaults + "x -> y; edge [e02=2] x -> w [e03=3]; w -> z }",
       node_calls("w", second) + node_calls("x", second) + node_calls("y", first) +
           node_calls("z", with(second, {{"k01", "t"}})) + edge_calls(0, "x", "y", edges) +
           edge_calls(1, "x", "w", with(edges, {{"e02", "2"}, {"e03", "3"}})) +
           edge_calls(2, "w", "z", with(edges, {{"e02", "2"}})) + "finish\n"},
  });
}

// The first two bodies have no name of their own and are numbered 1 and 2. The third names
// ___subgraph_1 outright and so reopens the first, whose entry ends up holding both a=1 and c=3.
// The top-level graph has an entry too, ___root___, which is there even though no attribute was
// set on it.
TEST(dot_parser, anonymous_subgraph_names) {
  rgd::parser_result result;
  rgd::parse_graphviz_from_string(
      "graph { {a=1} subgraph {b=2} subgraph ___subgraph_1 {c=3} subgraph x {d=4} }", result,
      false);
  std::string names;
  for (const auto& entry : result.subgraph_props) {
    names += entry.first + rgd::props_to_string(entry.second) + "\n";
  }
  EXPECT_EQ(names,
            "___root___[]\n___subgraph_1[a=1, c=3]\n___subgraph_2[b=2]\nx[d=4]\n");
  // Numbering starts again with every read.
  rgd::parser_result again;
  rgd::parse_graphviz_from_string("graph { {a=1} }", again, false);
  EXPECT_EQ(again.subgraph_props.count("___subgraph_1"), 1u);
  // Numbers of more than one digit, in the order written.
  std::string text = "graph { ";
  for (int i = 0; i < 120; ++i) text += "{k=v} ";
  rgd::parser_result many;
  rgd::parse_graphviz_from_string(text + "}", many, false);
  EXPECT_EQ(many.subgraph_props.count("___subgraph_10"), 1u);
  EXPECT_EQ(many.subgraph_props.count("___subgraph_102"), 1u);
  // One entry for each of the 120 bodies and one for the root. A number handed out twice would
  // merge two bodies and lower the count.
  EXPECT_EQ(many.subgraph_props.size(), 121u);
}

// The numbers of anonymous subgraphs are grouped as the global locale asks.
TEST(dot_parser, anonymous_subgraph_numbers_follow_the_locale) {
  // A grouping of "\1" puts a separator after each single digit, so 12 is written 1.2 while 9
  // stays as it is. The text needs at least ten bodies for a separator to show at all.
  struct grouped : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\1"; }
  };
  std::string text = "graph { ";
  for (int i = 0; i < 12; ++i) text += "{k=v} ";
  text += "}";
  // The new locale takes ownership of the facet, so nothing here deletes it. The call returns the
  // previous global locale, which has to be put back because it is shared by the whole process.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new grouped));
  rgd::parser_result result;
  // The locale must be restored on the failing path as well, or the tests that run afterwards in
  // this process would number their subgraphs with separators.
  try {
    rgd::parse_graphviz_from_string(text, result, false);
  } catch (...) {
    std::locale::global(saved);
    throw;
  }
  // Restored before the checks, so that any message they print is formatted under the usual
  // locale.
  std::locale::global(saved);
  EXPECT_EQ(result.subgraph_props.count("___subgraph_1.2"), 1u);
  EXPECT_EQ(result.subgraph_props.count("___subgraph_9"), 1u);
}

TEST(dot_parser, parse_result_records) {
  rgd::parser_result result;
  // The forms a:1:2 and b:(3,4) both give a location of two parts, printed a:1:2 and b:3:4. The
  // angle may come before the location: c@m:p is printed c:p@m. The port stays with c in both
  // edges that the subgraph endpoint expands to.
  rgd::parse_graphviz_from_string(
      "strict digraph { a:1:2@n -> b:(3,4) [w=1]; edge [k=v]; c@m:p -> {d e} }", result, true);
  EXPECT_TRUE(result.directed);
  EXPECT_TRUE(result.strict);
  ASSERT_EQ(result.edges.size(), 3u);
  std::ostringstream ends;
  for (const rgd::edge_info& e : result.edges) {
    ends << e.source << " " << e.target << " " << rgd::props_to_string(e.props) << "\n";
  }
  // The first edge has no k=v because that default is set only after its statement.
  EXPECT_EQ(ends.str(), "a:1:2@n b:3:4 [w=1]\nc:p@m d [k=v]\nc:p@m e [k=v]\n");
  // The edge statement sets defaults for edges, not attributes of the graph, so the root's entry
  // stays empty.
  EXPECT_EQ(result.subgraph_props.at("___root___").size(), 0u);

  rgd::parser_result plain;
  rgd::parse_graphviz_from_string("digraph {}", plain, true);
  EXPECT_TRUE(plain.directed);
  EXPECT_FALSE(plain.strict);

  // A parse that fails keeps what it recorded before the faulty token: here
  // the subgraph's attribute entry, made on the `graph` keyword.
  rgd::parser_result failed;
  EXPECT_THROW(rgd::parse_graphviz_from_string("graph { subgraph s { graph $ } }", failed, false),
               kelvo::bad_graphviz_syntax);
  EXPECT_EQ(failed.subgraph_props.count("s"), 1u);
}

// Both texts also have a fault in the body, an edge without a second end and a stray "$". Getting
// the mismatch error instead shows that the kind is checked before even the first token after the
// brace can fail.
TEST(dot_parser, direction_mismatch_comes_before_the_body) {
  EXPECT_EQ(read_trace("graph { a -- }", true),
            "is_directed\nerror: read_graphviz: Tried to read an undirected graph into a "
            "directed graph.");
  EXPECT_EQ(read_trace("strict digraph { $", false),
            "is_directed\nerror: read_graphviz: Tried to read a directed graph into an "
            "undirected graph.");
  // The last argument is the kind the caller wants. The exception is named after the kind of the
  // text, here undirected, and not after the kind asked for.
  rgd::parser_result result;
  EXPECT_THROW(rgd::parse_graphviz_from_string("graph {}", result, true),
               kelvo::undirected_graph_error);
}

// The token in each message is the one the parser stands at when it gives up, which may lie past
// the cause: for a@n@m it is 'm', not the second "@". A text that ends too early reports <eof>
// with an empty value.
TEST(dot_parser, syntax_error_table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"node {}", "Wanted \"graph\" or \"digraph\" (token is \"<node> 'node'\")"},
      {"strict strict graph {}", "Wanted \"graph\" or \"digraph\" (token is \"<strict> 'strict'\")"},
      {"graph ; {}", "Wanted a graph name or left brace (token is \"<semicolon> ';'\")"},
      {"graph G x {}", "Wanted a left brace to start the graph (token is \"<identifier> 'x'\")"},
      {"graph { a } b", "Wanted end of file (token is \"<identifier> 'b'\")"},
      {"graph { a; ; b }", "Invalid start token for statement (token is \"<semicolon> ';'\")"},
      {"graph { a", "Invalid start token for statement (token is \"<eof> ''\")"},
      {"graph { k= }", "Wanted identifier as right side of = (token is \"<right_brace> '}'\")"},
      {"graph { node }", "Wanted left bracket to start attribute list (token is \"<right_brace> '}'\")"},
      {"graph { a [,] }", "Wanted identifier as name of attribute (token is \"<comma> ','\")"},
      {"graph { a [k=] }", "Wanted identifier as value of attribute (token is \"<right_bracket> ']'\")"},
      {"graph { a@ }", "Wanted identifier as port angle (token is \"<right_brace> '}'\")"},
      {"graph { a@n@m }", "Duplicate port angle (token is \"<identifier> 'm'\")"},
      {"graph { a:p:q:r }", "Duplicate port location (token is \"<identifier> 'r'\")"},
      {"graph { a:p: }", "Wanted identifier as port location (token is \"<right_brace> '}'\")"},
      {"graph { a:( }", "Wanted identifier as first element of port location (token is \"<right_brace> '}'\")"},
      {"graph { a:(1 2) }", "Wanted comma between parts of port location (token is \"<identifier> '2'\")"},
      {"graph { a:(1,) }", "Wanted identifier as second element of port location (token is \"<right_paren> ')'\")"},
      {"graph { a:(1,2 }", "Wanted right parenthesis to close port location (token is \"<right_brace> '}'\")"},
      {"graph { a:; }", "Wanted identifier or left parenthesis as start of port location (token is \"<semicolon> ';'\")"},
      {"graph { a -> b }", "Using -> in undirected graph (token is \"<dash-greater> '->'\")"},
      {"digraph { a -- b }", "Using -- in directed graph (token is \"<dash-dash> '--'\")"},
      {"digraph { a -> ; }", "Wanted \"subgraph\", \"{\", or identifier to start node or subgraph (token is \"<semicolon> ';'\")"},
      {"digraph { subgraph ; }", "Subgraph reference needs a name (token is \"<semicolon> ';'\")"},
      {"digraph { {a} -> { b", "Invalid start token for statement (token is \"<eof> ''\")"},
      {"graph { a + b }", "Invalid start token for statement (token is \"<plus> '+'\")"},
  };
  // The expected trace goes straight from is_directed to the error, even for "graph { a } b",
  // where a whole statement was read first. Nothing reaches the builder unless the entire text
  // parses.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // The builder must match the text's kind, or the cases with the wrong edge operator would stop
    // at the direction mismatch before reaching the operator.
    const bool directed = is_digraph(c.first);
    EXPECT_EQ(read_trace(c.first, directed), "is_directed\nerror: " + c.second);
    EXPECT_EQ(result_trace(c.first, directed), "is_directed\nerror: " + c.second);
  }
}

TEST(dot_parser, printing_records) {
  // An empty set still prints its brackets, and entries print in key order whatever order they
  // were given in.
  EXPECT_EQ(rgd::props_to_string(rgd::properties{}), "[]");
  EXPECT_EQ(rgd::props_to_string(rgd::properties{{"b", "2"}, {"a", "1"}}), "[a=1, b=2]");
  std::ostringstream out;
  // The fields are name, angle and location parts, in that order, while the output puts the
  // location before the angle. Empty ones leave no ":" or "@" behind.
  out << rgd::node_and_port{"a", "", {}} << " " << rgd::node_and_port{"a", "n", {"1", "2"}};
  EXPECT_EQ(out.str(), "a a:1:2@n");
}

// A shared set's copies read one map until one of them changes, and still
// behave as separate values; a set's own map is never read by another set,
// so a write through a reference or iterator handed out before a copy
// changes the original alone, as with a std::map.
TEST(dot_parser, attribute_sets_copy_on_change) {
  rgd::properties a{{"k", "1"}};
  // Without a call to share(), a copy gets a map of its own at once. Sharing is something a set
  // must be put into explicitly.
  EXPECT_FALSE(a.shares_storage_with(rgd::properties(a)));
  a.share();
  const rgd::properties b = a;
  EXPECT_TRUE(a.shares_storage_with(b));
  // Access through the non-const operator[] must part a from b before handing out the reference,
  // or the assignment would change b too.
  a["k"] = "2";
  EXPECT_FALSE(a.shares_storage_with(b));
  EXPECT_EQ(b.at("k"), "1");
  EXPECT_EQ(a.at("k"), "2");
  // Here c starts out as a copy of b, so merging into it must part it from b first. The two checks
  // on b below would fail if the new entry m went into a common map.
  rgd::properties c = b;
  c.merge_from(rgd::properties{{"m", "3"}});
  EXPECT_EQ(rgd::props_to_string(c), "[k=1, m=3]");
  EXPECT_EQ(rgd::props_to_string(b), "[k=1]");
  EXPECT_THROW(b.at("m"), std::out_of_range);

  using handle_write = std::function<std::function<void()>(rgd::properties&)>;
  // Each entry works in two steps: it takes a reference or iterator from the set, then returns a
  // function that writes through it. The split lets the test make copies between the two.
  const std::pair<const char*, handle_write> writes[] = {
      {"operator[]", [](rgd::properties& p) -> std::function<void()> {
         // The function returned refers to the string held in the map, so it can be called after
         // this lambda has ended, for as long as the set keeps that entry.
         std::string& value = p["k"];
         return [&value] { value = "2"; };
       }},
      {"at", [](rgd::properties& p) -> std::function<void()> {
         std::string& value = p.at("k");
         return [&value] { value = "2"; };
       }},
      {"find", [](rgd::properties& p) -> std::function<void()> {
         auto it = p.find("k");
         return [it] { it->second = "2"; };
       }},
      {"begin", [](rgd::properties& p) -> std::function<void()> {
         auto it = p.begin();
         return [it] { it->second = "2"; };
       }},
      {"insert", [](rgd::properties& p) -> std::function<void()> {
         // The key is already present, so insert stores nothing and its iterator points at the
         // existing entry. The value is still "1" when the copies are made, and "x" must not
         // appear in them.
         auto it = p.insert({"k", "x"}).first;
         return [it] { it->second = "2"; };
       }},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.first);
    rgd::properties original{{"k", "1"}};
    // The handle has to be taken before the copies. Copying must then neither let the copies read
    // the original's map nor move the original to another one, since the late write has to reach
    // the original and nothing else.
    const auto later = write.second(original);
    const rgd::properties copied = original;
    // Declared first and assigned on the next line so that copy assignment is tested, and not the
    // copy constructor again. Merging into an empty set is the third way to take over the
    // contents.
    rgd::properties assigned;
    assigned = original;
    rgd::properties merged;
    merged.merge_from(original);
    later();
    EXPECT_EQ(original.at("k"), "2");
    const rgd::properties* copies[] = {&copied, &assigned, &merged};
    for (const rgd::properties* copy : copies) EXPECT_EQ(copy->at("k"), "1");
  }

  // The same through a whole parse result: its edges share one set.
  rgd::parser_result result;
  rgd::parse_graphviz_from_string("digraph { a -> b -> c [w=1] }", result, true);
  // Both edges come from one statement, so the parser gives them a single shared set instead of a
  // copy each.
  EXPECT_TRUE(result.edges[0].props.shares_storage_with(result.edges[1].props));
  // Non-const at() gives the first edge a map of its own before it returns, so the reference leads
  // to that map and the second edge keeps "1".
  std::string& weight = result.edges[0].props.at("w");
  // The result is copied while the reference is still held. The write that follows must not show
  // in the copy.
  const rgd::parser_result copy = result;
  weight = "changed";
  EXPECT_EQ(copy.edges[0].props.at("w"), "1");
  EXPECT_EQ(copy.edges[1].props.at("w"), "1");
  EXPECT_EQ(result.edges[1].props.at("w"), "1");
}

// A reference taken through const access from a shared set reads the set as
// it was before its first change, and stays valid while the set lives, even
// once every other set that read that map is gone. A set whose map no other
// set reads any more takes it over at its first change, as a std::map would.
TEST(dot_parser, attribute_set_handles_outlive_the_sharing) {
  rgd::parser_result result;
  rgd::parse_graphviz_from_string("digraph { a -> b -> c [w=1] }", result, true);
  rgd::properties& first = result.edges[0].props;
  // std::as_const selects the const overload, which leaves the map shared. Plain at() would
  // already count as a change and part the set from the other edge.
  const std::string& before = std::as_const(first).at("w");
  const auto before_it = std::as_const(first).find("w");
  // The first change moves this set to a new map. The two handles above still point into the old
  // one, so the set has to keep that map alive along with the new one.
  first["w"] = "X";
  const std::string& after = std::as_const(first).at("w");
  result.edges.pop_back();  // the other edge, which read the same map
  // The second change must be made in place: the reference taken after the first one is expected
  // to read "Y", which it could not if the set moved to yet another map.
  first["w"] = "Y";
  EXPECT_EQ(before, "1");
  EXPECT_EQ(before_it->second, "1");
  EXPECT_EQ(after, "Y");
  EXPECT_EQ(std::as_const(first).find("w")->second, "Y");

  rgd::properties last;
  {
    rgd::parser_result gone;
    rgd::parse_graphviz_from_string("digraph { a -> b -> c [w=1] }", gone, true);
    // Copied out of a result that is destroyed at the end of this block, which leaves this set as
    // the only reader of the map.
    last = gone.edges[1].props;
  }
  const std::string& kept = std::as_const(last).at("w");
  last["w"] = "Z";
  // With no other reader the write goes into the existing map, so the reference sees "Z". In the
  // first half of the test the map was still shared at the first change, and the reference taken
  // before it kept "1".
  EXPECT_EQ(kept, "Z");
}

}  // namespace
