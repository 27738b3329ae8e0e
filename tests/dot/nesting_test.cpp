// kelvo tests: subgraphs nest up to a fixed depth, and no nesting, however
// deep, can exhaust the stack.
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

TEST(dot_nesting, bounded_at_a_thousand_levels) {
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
TEST(dot_nesting, chains_nest_under_the_same_bound) {
  const std::string at_limit = nested(1000, "x -> {", "a");
  EXPECT_EQ(kelvo_test::read_trace(at_limit, true), "is_directed\nnode a\nnode x\nedge 0 x a\nfinish\n");
  EXPECT_EQ(kelvo_test::read_trace(nested(1001, "x -> {", "a"), true),
            "is_directed\nerror: Subgraphs nested more than 1000 levels deep "
            "(token is \"<identifier> 'a'\")");
}

TEST(dot_nesting, a_million_levels_fail_cleanly) {
  const std::string text = "digraph { " + std::string(1000000, '{');
  EXPECT_EQ(kelvo_test::read_trace(text, true),
            "is_directed\nerror: Subgraphs nested more than 1000 levels deep "
            "(token is \"<left_brace> '{'\")");
}

}  // namespace
