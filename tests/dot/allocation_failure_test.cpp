// kelvo tests: a DOT read that runs out of memory lets std::bad_alloc out
// unchanged, frees what it made (the sanitizer build reports any leak) and
// leaves nothing behind that changes the next read.
//
// Each read is retried with allocation n failing, for n = 0, 1, ... until it
// completes. The first test starts in a fresh process (CTest runs one test per
// process), so the failures also hit what is made on first use: the
// tokenizer's compiled patterns and the name table's hash secret.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "common/replaced_allocation.hpp"
#include "recording_graph.hpp"

namespace {

// A read's calls, or "error: " and the message; std::bad_alloc passes out.
std::string trace_letting_bad_alloc_out(const std::string& text) {
  kelvo_test::recording_graph graph(true);
  try {
    kelvo::detail::graph::read_graphviz_new(text, &graph);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return graph.log() + "error: " + e.what();
  }
  return graph.log();
}

// Reads `text` with allocation n failing, for n = 0, 1, ... until the read
// completes, and returns the calls of that read.
std::string trace_after_every_failure(const std::string& text) {
  int failures = 0;
  std::string trace = kelvo_test::result_after_every_failure(
      [&] { return trace_letting_bad_alloc_out(text); }, failures);
  EXPECT_GT(failures, 20);
  return trace;
}

// Defaults, clusters, anonymous subgraphs, subgraph endpoints, ports,
// concatenation, escapes, HTML strings and comments.
const char* const rich_text = R"(strict digraph "G" {
  graph [rankdir=LR]; node [shape=box]; edge [color=red];
  subgraph cluster_a { label="a \"quoted\" " + "label"; a1 [w=<<b>bold</b>]; a2 }
  { b1 b2 } -> a1:p:ne -> subgraph s { c1; c2 [k=v] } [weight=2];
  /* a comment */ a1 -> a1; a1 -> a1
# a line for the preprocessor
  a_node_name_too_long_for_the_small_string_buffer -> b1
})";

TEST(dot_allocation_failure, every_failure_is_clean_and_changes_nothing) {
  // The first round starts before anything is made on first use; the
  // expectation is taken after it, and a second round runs warm.
  const std::string cold = trace_after_every_failure(rich_text);
  const std::string expected = trace_letting_bad_alloc_out(rich_text);
  EXPECT_EQ(cold, expected);
  EXPECT_EQ(trace_after_every_failure(rich_text), expected);
  EXPECT_EQ(trace_letting_bad_alloc_out(rich_text), expected);
  EXPECT_NE(expected.find("node_property a1 w=<<b>bold</b>"), std::string::npos) << expected;
  EXPECT_EQ(expected.find("error"), std::string::npos) << expected;
}

TEST(dot_allocation_failure, a_syntax_error_still_comes_out_whole) {
  // '--' in a digraph fails at the end of the text, after most allocations.
  std::string text = rich_text;
  text.insert(text.size() - 1, "a -- b\n");
  const std::string expected = trace_letting_bad_alloc_out(text);
  EXPECT_NE(expected.find("error: "), std::string::npos) << expected;
  EXPECT_EQ(trace_after_every_failure(text), expected);
}

// The calls of the two steps behind read_graphviz_new, parse_graphviz_from_string
// and translate_results_to_graph, with allocation n failing, for n = 0, 1, ...
// until they complete.
std::string result_trace_after_every_failure(const std::string& text) {
  int failures = 0;
  const std::string trace = kelvo_test::result_after_every_failure(
      [&] {
        kelvo_test::recording_graph graph(true);
        kelvo::read_graphviz_detail::parser_result result;
        kelvo::read_graphviz_detail::parse_graphviz_from_string(text, result, true);
        kelvo::read_graphviz_detail::translate_results_to_graph(result, &graph);
        return graph.log();
      },
      failures);
  EXPECT_GT(failures, 20);
  // A read asks the builder is_directed first; translation does not.
  return "is_directed\n" + trace;
}

TEST(dot_allocation_failure, through_the_parse_result) {
  const std::string text = "digraph { a -> b -> {c d} [x=1]; subgraph s { e } -> a }";
  const std::string expected = kelvo_test::result_trace(text, true);
  ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
  EXPECT_EQ(result_trace_after_every_failure(text), expected);
}

// Defaults of more than sixteen names and lists of more than sixteen entries
// are held otherwise than small ones: versions of the defaults kept for
// subgraphs, and a long list put in order once.
TEST(dot_allocation_failure, many_defaults_and_long_lists) {
  std::string names;
  for (int i = 10; i < 30; ++i) names += "k" + std::to_string(i) + "=d, ";
  const std::string text = "digraph { node [" + names + "] subgraph s { } node [k15=x, m=1] a;\n"
                           "subgraph s { b } { node [k11=y] c } edge [" + names +
                           "] a -> b [" + names + "k12=z, k29=w]; b -> c }";
  const std::string expected = trace_letting_bad_alloc_out(text);
  ASSERT_EQ(expected.find("error"), std::string::npos) << expected;
  EXPECT_EQ(trace_after_every_failure(text), expected);
  EXPECT_EQ(result_trace_after_every_failure(text), expected);
}

}  // namespace
