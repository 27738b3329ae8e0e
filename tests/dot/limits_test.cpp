// kelvo tests: the bounds that keep every text's cost in proportion: the
// depth of subgraph nesting, and the work of expanding subgraph endpoints.
#include <gtest/gtest.h>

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

std::string big_subgraph_then(const std::string& statement, int times) {
  std::string text = "digraph { subgraph s {";
  for (int i = 0; i < 2000; ++i) text += " a" + std::to_string(i);
  text += " }";
  for (int i = 0; i < times; ++i) text += statement;
  return text + " }";
}

// Expanding a large subgraph against an empty one makes no edge; done again
// and again it would cost time quadratic in the text, so it is refused. The
// same expansions against a node make their edges, however many.
TEST(dot_limits, subgraph_expansion_is_budgeted) {
  const std::string wasted = kelvo_test::read_trace(big_subgraph_then(" subgraph s -> {}", 5000), true);
  EXPECT_EQ(wasted.substr(wasted.find("error: ")),
            "error: Subgraph endpoints take too much work for the edges they make "
            "(token is \"<subgraph> 'subgraph'\")");
  const std::string used = kelvo_test::read_trace(big_subgraph_then(" subgraph s -> x", 50), true);
  EXPECT_EQ(used.find("error: "), std::string::npos);
  std::size_t edges = 0;
  for (std::size_t at = used.find("\nedge "); at != std::string::npos; at = used.find("\nedge ", at + 1)) {
    ++edges;
  }
  EXPECT_EQ(edges, 100000u);
}

}  // namespace
