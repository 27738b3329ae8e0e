// kelvo: reads on several threads at once make the calls one read makes
// alone. The reads start together, so that under CTest (one process per test)
// they also race for the id table's hash secret, made on first use. Run under
// ThreadSanitizer (the "thread" preset), this is also the check that they
// share no data without synchronisation.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_together.hpp"
#include "recording_sink.hpp"

namespace {

// Keys with defaults, enough vertices for the id table to grow, entities,
// CDATA and comments.
std::string document() {
  std::string text = R"(<?xml version="1.0"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
  <key id="w" for="node" attr.name="weight" attr.type="double"><default>0.5</default></key>
  <key id="c" for="edge" attr.name="color" attr.type="string"><default>red</default></key>
  <graph id="G" edgedefault="directed">
)";
  for (int i = 0; i < 500; ++i) {
    const std::string n = "n" + std::to_string(i);
    text += "    <node id=\"" + n + "\"><data key=\"w\">" + std::to_string(i) +
            "</data></node><!-- " + n + " -->\n";
    text += "    <edge source=\"" + n + "\" target=\"n" + std::to_string((i * 7) % 500) +
            "\"><data key=\"c\">&lt;<![CDATA[b&]]>&#x41;</data></edge>\n";
  }
  return text + "  </graph>\n</graphml>\n";
}

std::string trace_of(const std::string& text) {
  kelvo_test::recording_sink sink;
  kelvo_test::read(text, sink);
  return sink.text();
}

TEST(graphml_concurrent_reads, make_the_calls_of_one_read) {
  const std::string text = document();
  constexpr int reads_per_thread = 10;
  const std::vector<std::vector<std::string>> traces = kelvo_test::run_together(
      4, reads_per_thread, [&text] { return trace_of(text); });

  const std::string alone = trace_of(text);
  ASSERT_NE(alone.find("add_edge v499 v493 e499\n"
                       "edge e499 color=red string\n"
                       "edge e499 color=<b&A string\n"),
            std::string::npos);
  for (const std::vector<std::string>& mine : traces) {
    ASSERT_EQ(mine.size(), static_cast<std::size_t>(reads_per_thread));
    for (const std::string& trace : mine) EXPECT_EQ(trace, alone);
  }
}

}  // namespace
