// kelvo tests: a GraphML read that runs out of memory lets std::bad_alloc out
// unchanged, frees what it made (the sanitizer build reports any leak) and
// leaves nothing behind that changes the next read.
//
// Each read is retried with allocation n failing, for n = 0, 1, ... until it
// completes. The first test starts in a fresh process (CTest runs one test per
// process), so the failures also hit the id table's hash secret, made on
// first use.
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "common/replaced_allocation.hpp"
#include "recording_sink.hpp"

namespace {

// A read's calls, then "error: " and the message if it failed;
// std::bad_alloc passes out.
std::string trace_letting_bad_alloc_out(const std::string& document) {
  kelvo_test::recording_sink sink;
  try {
    kelvo_test::read(document, sink);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return sink.text() + "error: " + e.what();
  }
  return sink.text();
}

// Reads `document` with allocation n failing, for n = 0, 1, ... until the
// read completes, and returns the calls of that read.
std::string trace_after_every_failure(const std::string& document) {
  int failures = 0;
  std::string trace = kelvo_test::result_after_every_failure(
      [&] { return trace_letting_bad_alloc_out(document); }, failures);
  EXPECT_GT(failures, 20);
  return trace;
}

// Keys of each domain with defaults, nested graphs, ports, entities, CDATA,
// comments and values too long for the small-string buffer.
std::string document(int vertices) {
  std::string text = R"(<?xml version="1.0"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
  <key id="w" for="node" attr.name="weight" attr.type="double"><default>0.5</default></key>
  <key id="c" for="edge" attr.name="color" attr.type="string"><default>red</default></key>
  <key id="g" for="graph" attr.name="name" attr.type="string"/>
  <key id="a" for="all" attr.name="note" attr.type="string"/>
  <graph id="G" edgedefault="directed"><data key="g">a graph name too long for the buffer</data>
)";
  for (int i = 0; i < vertices; ++i) {
    const std::string n = "n" + std::to_string(i);
    text += "    <node id=\"" + n + "\"><data key=\"w\">" + std::to_string(i) +
            "</data><port name=\"p\"/></node><!-- " + n + " -->\n";
    text += "    <edge source=\"" + n + "\" target=\"n" + std::to_string((i * 7) % vertices) +
            "\" sourceport=\"p\"><data key=\"a\">&lt;<![CDATA[b&]]>&#x41;</data></edge>\n";
  }
  text += "    <node id=\"outer\"><graph id=\"inner\"><node id=\"deep\"/></graph></node>\n";
  return text + "  </graph>\n</graphml>\n";
}

TEST(graphml_allocation_failure, every_failure_is_clean_and_changes_nothing) {
  // The first round starts before anything is made on first use; the
  // expectation is taken after it, and a second round runs warm.
  const std::string text = document(40);
  const std::string cold = trace_after_every_failure(text);
  const std::string expected = trace_letting_bad_alloc_out(text);
  EXPECT_EQ(cold, expected);
  EXPECT_EQ(trace_after_every_failure(text), expected);
  EXPECT_EQ(trace_letting_bad_alloc_out(text), expected);
  EXPECT_NE(expected.find("add_vertex v40"), std::string::npos) << expected;
  EXPECT_EQ(expected.find("error"), std::string::npos) << expected;
}

TEST(graphml_allocation_failure, an_error_still_comes_out_whole) {
  // A value without its key on the last edge, when most calls are made, and
  // a document whose XML breaks off at the end.
  std::string missing_key = document(10);
  missing_key.insert(missing_key.rfind("  </graph>"),
                     "    <edge source=\"n1\" target=\"n2\"><data>v</data></edge>\n");
  const std::string broken_off = document(10) + "<extra";
  for (const std::string& text : {missing_key, broken_off}) {
    const std::string expected = trace_letting_bad_alloc_out(text);
    EXPECT_NE(expected.find("error: "), std::string::npos) << expected;
    EXPECT_EQ(trace_after_every_failure(text), expected);
  }
}

}  // namespace
