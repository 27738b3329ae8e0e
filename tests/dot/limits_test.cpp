// kelvo tests: the bounds that keep every text's cost in proportion: the
// depth of subgraph nesting, and the work of expanding subgraph endpoints.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "recording_graph.hpp"

namespace {

std::string nested(std::size_t depth, const std::string& open, const std::string& inner) {
  std::string text = "digraph { ";
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  text += std::string(depth, '}');
  return text + " }";
}

TEST(dot_limits, bounded_at_a_thousand_levels) {
  EXPECT_EQ(kelvo_test::read_trace(nested(1000, "{", "a"), true), "is_directed\nnode a\nfinish\n");
  EXPECT_EQ(kelvo_test::read_trace(nested(1001, "{", "a"), true),
            "is_directed\nerror: Subgraphs nested more than 1000 levels deep "
            "(token is \"<identifier> 'a'\")");
  EXPECT_EQ(kelvo_test::read_trace(nested(1001, "subgraph s {", "a"), true),
            "is_directed\nerror: Subgraphs nested more than 1000 levels deep "
            "(token is \"<left_brace> '{'\")");
}

// Endpoints inside edge chains nest the same way; a chain at the limit
// still records its edges when the bodies close.
TEST(dot_limits, chains_nest_under_the_same_bound) {
  const std::string at_limit = nested(1000, "x -> {", "a");
  EXPECT_EQ(kelvo_test::read_trace(at_limit, true), "is_directed\nnode a\nnode x\nedge 0 x a\nfinish\n");
  EXPECT_EQ(kelvo_test::read_trace(nested(1001, "x -> {", "a"), true),
            "is_directed\nerror: Subgraphs nested more than 1000 levels deep "
            "(token is \"<identifier> 'a'\")");
}

TEST(dot_limits, a_million_levels_fail_cleanly) {
  const std::string text = "digraph { " + std::string(1000000, '{');
  EXPECT_EQ(kelvo_test::read_trace(text, true),
            "is_directed\nerror: Subgraphs nested more than 1000 levels deep "
            "(token is \"<left_brace> '{'\")");
}

}  // namespace

namespace {

// A subgraph s of 2000 members, each written `member`, then `times`
// statements, the i-th made by `statement(i)`.
template <class Statement>
std::string big_subgraph_then(const std::string& member, Statement statement, int times) {
  std::string text = "digraph { subgraph s {";
  for (int i = 0; i < 2000; ++i) text += " " + member + (member == "a" ? std::to_string(i) : "");
  text += " }";
  for (int i = 0; i < times; ++i) text += statement(i);
  return text + " }";
}

std::size_t edges_in(const std::string& trace) {
  std::size_t edges = 0;
  for (std::size_t at = trace.find("\nedge "); at != std::string::npos;
       at = trace.find("\nedge ", at + 1)) {
    ++edges;
  }
  return edges;
}

// Expanding a large subgraph against an empty one makes no edge. Using the
// same subgraph again costs only the members added to it since, and an
// empty source is not expanded against at all, so such texts read. Only two
// expansions are kept, though, and an end that is a node takes one: three
// large subgraphs used in turn are each walked anew at every use, and when
// they stand for no node that costs time quadratic in the text without an
// edge to show for it, which is refused. The same expansions against a
// node make their edges, however many.
TEST(dot_limits, subgraph_expansion_is_budgeted) {
  for (const char* statement : {" subgraph s -> {}", " {} -> subgraph s;"}) {
    SCOPED_TRACE(statement);
    const std::string trace = kelvo_test::read_trace(
        big_subgraph_then("a", [statement](int) { return statement; }, 5000), true);
    EXPECT_EQ(trace.find("error: "), std::string::npos);
    EXPECT_EQ(edges_in(trace), 0u);
  }

  // Three subgraphs of empty members each, used in turn: they stand for no
  // node, however large.
  std::string wasted = "digraph {";
  for (int k = 0; k < 3; ++k) {
    wasted += " subgraph s" + std::to_string(k) + " {";
    for (int i = 0; i < 2000; ++i) wasted += " {}";
    wasted += " }";
  }
  for (int i = 0; i < 2000; ++i) wasted += " subgraph s0 -> x; subgraph s1 -> x; subgraph s2 -> x;";
  wasted += " }";
  const std::string refused = kelvo_test::read_trace(wasted, true);
  EXPECT_EQ(refused.substr(std::min(refused.find("error: "), refused.size())),
            "error: Subgraph endpoints take too much work for the edges they make "
            "(token is \"<semicolon> ';'\")");
  const std::string used = kelvo_test::read_trace(
      big_subgraph_then(
          "a", [](int i) { return " subgraph s { b" + std::to_string(i) + " } subgraph s -> x"; }, 50),
      true);
  EXPECT_EQ(used.find("error: "), std::string::npos);
  EXPECT_EQ(edges_in(used), 50u * 2000u + 50u * 51u / 2u);
}

// What a subgraph stands for changes only when a member joins it or a
// subgraph within it, and then only by what joins, so these texts walk s
// once, however often they use it: nodes made elsewhere between the uses,
// a chain that alternates s with an empty subgraph, and members added to s
// itself before each use, empty subgraphs or a node it holds already. The
// first and the last make one edge per use (s holds one node 2000 times),
// the others none.
TEST(dot_limits, subgraph_expansions_are_kept_while_they_hold) {
  struct expansion_case {
    const char* name;
    std::string text;
    std::size_t edges;
  };
  std::string alternating = " subgraph e {} subgraph s";
  for (int i = 0; i < 20000; ++i) alternating += " -> subgraph e -> subgraph s";
  const expansion_case cases[] = {
      {"nodes added elsewhere between uses",
       big_subgraph_then("b", [](int i) { return " subgraph s -> x; z" + std::to_string(i) + ";"; },
                         5000),
       5000},
      {"a chain that alternates two subgraphs",
       big_subgraph_then("a", [&](int) { return alternating; }, 1), 0},
      {"an empty subgraph added to s before each use",
       big_subgraph_then("{}", [](int) { return " subgraph s { {} } subgraph s -> x;"; }, 5000), 0},
      {"a node s holds already added before each use",
       big_subgraph_then("b", [](int) { return " subgraph s { b } subgraph s -> x;"; }, 5000),
       5000},
  };
  for (const expansion_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string trace = kelvo_test::read_trace(c.text, true);
    EXPECT_EQ(trace.find("error: "), std::string::npos);
    EXPECT_EQ(edges_in(trace), c.edges);
  }
}

}  // namespace
