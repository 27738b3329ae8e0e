// kelvo: every way a GraphML read fails, with its exact message, its throw
// location and the calls the sink received before it.
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "kelvo/exception/exception.hpp"
#include "kelvo/property_tree/ptree.hpp"
#include "kelvo/property_tree/xml_parser.hpp"
#include "recording_sink.hpp"

namespace {

using kelvo::property_tree::ptree_bad_path;
using kelvo::property_tree::xml_parser::xml_parser_error;
using kelvo_test::read;
using kelvo_test::recording_sink;

const char* const run_function =
    "void (anonymous namespace)::graphml_reader::run(std::istream &, size_t)";

// Each row gets a fresh sink and one read of graph index 0. The expected line also selects the
// exception type to check: 576 for a failed tree lookup, 88 for a bad key attribute, -1 for
// malformed XML.
TEST(graphml_failure, table) {
  struct row {
    const char* document;
    // Compared in full, so spaces count: an absent "for" leaves nothing after the colon, while "
    // node" keeps its leading blank and shows two.
    const char* what;
    int line;           // of the throw location; 576 is the tree's lookup
    // One line per call, each ended by a newline. In the last row the edge's missing data key is
    // found only after is_directed, two add_vertex calls and add_edge, so all four are expected.
    const char* trace;  // the sink's calls before the failure
  };
  const std::vector<row> rows = {
      {"", "No such node (graphml)", 576, ""},
      {"<GraphML/>", "No such node (graphml)", 576, ""},
      {"<graphml>\n<graph x>", "<unspecified file>(2): expected =", -1, ""},
      // keys are checked before any call, even a graph-key default
      {R"(<graphml><key id="d" for="graph"><default>1</default></key><key id="k"/></graphml>)",
       "parse error: Attribute for is not valid: ", 88, ""},
      {R"(<graphml><key id="k" for="Node"/></graphml>)",
       "parse error: Attribute for is not valid: Node", 88, ""},
      {R"(<graphml><key id="k" for=" node"/></graphml>)",
       "parse error: Attribute for is not valid:  node", 88, ""},
      {R"(<graphml><graph edgedefault="directed"><data id="x">v</data></graph></graphml>)",
       "No such node (<xmlattr>/key)", 576, ""},
      {R"(<graphml><graph edgedefault="directed"><node/></graph></graphml>)",
       "No such node (<xmlattr>/id)", 576, ""},
      {R"(<graphml><graph edgedefault="directed"><node name="a"/></graph></graphml>)",
       "No such node (<xmlattr>/id)", 576, ""},
      {R"(<graphml><graph edgedefault="directed"><node id="a"><data>v</data></node></graph></graphml>)",
       "No such node (<xmlattr>/key)", 576, "add_vertex v0\n"},
      // all vertices of all selected graphs exist before the edge pass fails
      {R"(<graphml><graph><node id="a"/></graph></graphml>)",
       "No such node (<xmlattr>/edgedefault)", 576, "add_vertex v0\n"},
      {R"(<graphml><graph edgedefault="directed"><edge target="b"/></graph></graphml>)",
       "No such node (<xmlattr>/source)", 576, ""},
      {R"(<graphml><graph edgedefault="directed"><edge source="a"/></graph></graphml>)",
       "No such node (<xmlattr>/target)", 576, ""},
      {R"(<graphml><graph edgedefault="directed"><edge source="a" target="b"><data/></edge></graph></graphml>)",
       "No such node (<xmlattr>/key)", 576,
       "is_directed\nadd_vertex v0\nadd_vertex v1\nadd_edge v0 v1 e0\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.document);
    recording_sink sink;
    try {
      read(r.document, sink);
      // This records a failure without throwing, so the trace below is still compared.
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), std::string(r.what));
      // A cross-cast from the standard base. It gives null if the thrown object doesn't also
      // derive from kelvo::exception, and the assertion then leaves the whole test, skipping the
      // later rows.
      const auto* where = dynamic_cast<const kelvo::exception*>(&e);
      ASSERT_NE(where, nullptr) << "thrown without the library's wrapper";
      if (r.line == 576) {
        EXPECT_NE(dynamic_cast<const ptree_bad_path*>(&e), nullptr);
        EXPECT_STREQ(where->throw_file(), "./kelvo/property_tree/detail/ptree_implementation");
      } else if (r.line == 88) {
        EXPECT_NE(dynamic_cast<const kelvo::parse_error*>(&e), nullptr);
        EXPECT_STREQ(where->throw_function(), run_function);
        EXPECT_STREQ(where->throw_file(), "libs/graph/src/graphml");
      } else {
        // For malformed XML only the type and message are checked. The "(2)" in that message is
        // the document's line, as the bad tag follows a newline.
        EXPECT_NE(dynamic_cast<const xml_parser_error*>(&e), nullptr);
      }
      if (r.line != -1) {
        EXPECT_EQ(where->throw_line(), r.line);
      }
    }
    // The sink is declared outside the try block, so its log survives the exception.
    EXPECT_EQ(sink.text(), r.trace);
  }
}

TEST(graphml_failure, stream_already_failed) {
  std::istringstream in("<graphml/>");
  // The text itself is well formed, so the error can come only from the stream's state. It carries
  // no line number, unlike a syntax error.
  in.setstate(std::ios::failbit);
  recording_sink sink;
  try {
    // Called directly because the read helper builds its own stream from a string.
    kelvo::read_graphml(in, sink, 0);
    ADD_FAILURE() << "no exception";
  } catch (const xml_parser_error& e) {
    EXPECT_STREQ(e.what(), "<unspecified file>: read error");
  }
  EXPECT_TRUE(sink.log.empty());
}

}  // namespace
