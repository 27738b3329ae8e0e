// kelvo tests: reads on several threads at once make the calls one read makes
// alone. The reads start together, so that under CTest (one process per test)
// they also race for the state made on first use: the tokenizer's compiled
// patterns and the name table's hash secret. Run under ThreadSanitizer
// (the "thread" preset), this is also the check that they share no data
// without synchronisation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_together.hpp"
#include "recording_graph.hpp"

namespace {

// Keywords in mixed case, defaults, clusters, chains, subgraph endpoints,
// ports, concatenation, HTML strings, comments and '#' lines.
std::string mixed_text() {
  std::string text = "DiGraph G {\n  NODE [shape=box]; Edge [color=red];\n";
  for (int i = 0; i < 200; ++i) {
    const std::string n = "n" + std::to_string(i);
    const std::string next = "n" + std::to_string(i + 1);
    text += "  SubGraph cluster_" + std::to_string(i) + " { label=\"c \\\"" +
            std::to_string(i) + "\\\"\" + \"!\";\n";
    text += "    " + n + "a [w=<<b>" + n + "</b'>'>, v=<br/>]; // the first\n";
    text += "    " + n + "a -> {" + n + "b " + n + "c} -> " + next + "a:p:ne [weight=2];\n";
    text += "  }\n# a line for the preprocessor\n  /* " + n + " */ {" + n + "b} -> subgraph s" +
            std::to_string(i % 7) + " {" + n + "d}\n";
  }
  return text + "}\n";
}

TEST(dot_concurrent_reads, make_the_calls_of_one_read) {
  const std::string text = mixed_text();
  constexpr int reads_per_thread = 10;
  const std::vector<std::vector<std::string>> traces = kelvo_test::run_together(
      4, reads_per_thread, [&text] { return kelvo_test::read_trace(text, true); });

  const std::string alone = kelvo_test::read_trace(text, true);
  ASSERT_EQ(alone.find("error"), std::string::npos) << alone.substr(alone.find("error"));
  // Each block makes five edges or more (the subgraphs s0..s6 grow as they
  // are used), so the text makes more than a thousand.
  ASSERT_NE(alone.find("edge 1000 "), std::string::npos);
  for (const std::vector<std::string>& mine : traces) {
    ASSERT_EQ(mine.size(), static_cast<std::size_t>(reads_per_thread));
    for (const std::string& trace : mine) EXPECT_EQ(trace, alone);
  }
}

}  // namespace
