// Every exception class's what() text, as a caller sees it.
#include "kelvo/graph/exceptions.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "kelvo/lexical_cast.hpp"
#include "kelvo/property_tree/exceptions.hpp"

namespace {

namespace pt = kelvo::property_tree;

// A stand-in path type, found by the message builder through its namespace.
struct fake_path {
  std::string text;
};
// Has to stay in the namespace of fake_path, because argument-dependent lookup finds it there. For
// example, "No such node" with the path text "graphml" becomes "No such node (graphml)".
std::string prepare_bad_path_what(const std::string& what, const fake_path& path) {
  return what + " (" + path.text + ")";
}

TEST(exceptions, what_texts) {
  // Both columns own their text as std::string: the exceptions in the initializer are temporaries
  // that are gone before the loop runs, so a pointer kept from what() would dangle.
  const struct {
    std::string what;
    std::string expected;
  } rows[] = {
      {kelvo::bad_graphviz_syntax("Unclosed HTML string (at end of input)").what(),
       "Unclosed HTML string (at end of input)"},
      {kelvo::directed_graph_error().what(),
       "read_graphviz: Tried to read a directed graph into an undirected graph."},
      {kelvo::undirected_graph_error().what(),
       "read_graphviz: Tried to read an undirected graph into a directed graph."},
      {kelvo::parse_error("Attribute for is not valid: ").what(),
       "parse error: Attribute for is not valid: "},
      {kelvo::bad_parallel_edge("n0", "n1").what(), "Failed to add parallel edge: (n0,n1)\n"},
      {pt::ptree_error("boom").what(), "boom"},
      {pt::ptree_bad_path("No such node", fake_path{"<xmlattr>/id"}).what(),
       "No such node (<xmlattr>/id)"},
      {pt::file_parser_error("expected =", "g.xml", 2).what(), "g.xml(2): expected ="},
      {pt::file_parser_error("read error", "", 0).what(), "<unspecified file>: read error"},
      {pt::xml_parser::xml_parser_error("expected =", "", 2).what(),
       "<unspecified file>(2): expected ="},
      {kelvo::bad_lexical_cast(typeid(int), typeid(std::string)).what(),
       "bad lexical cast: source type value could not be interpreted as target"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.what, row.expected);
}

TEST(exceptions, fields) {
  const kelvo::parse_error p("bad");
  EXPECT_EQ(p.error_text, "bad");
  EXPECT_EQ(p.message, "parse error: bad");

  const pt::file_parser_error f("expected =", "g.xml", 7);
  // message() gives the bare text; only what() adds the file and line, which here would make
  // "g.xml(7): expected =".
  EXPECT_EQ(f.message(), "expected =");
  EXPECT_EQ(f.filename(), "g.xml");
  EXPECT_EQ(f.line(), 7u);

  const pt::ptree_bad_path b("No such node", fake_path{"graphml"});
  EXPECT_EQ(b.path<fake_path>().text, "graphml");

  const kelvo::bad_lexical_cast c(typeid(int), typeid(std::string));
  EXPECT_EQ(c.source_type(), typeid(int));
  EXPECT_EQ(c.target_type(), typeid(std::string));
}

TEST(exceptions, parallel_edge_message_is_built_once_and_kept) {
  const kelvo::bad_parallel_edge e("a", "b");
  // This check has to come before the first what(), which builds the text and stores it in the
  // object even though e is const.
  EXPECT_TRUE(e.message.empty());
  const char* first = e.what();
  EXPECT_EQ(e.message, "Failed to add parallel edge: (a,b)\n");
  EXPECT_EQ(e.what(), first);  // the same buffer: not rebuilt
}

// One exception object rethrown on several threads, as a std::shared_future
// or a std::exception_ptr does: every thread reads the one text, built once,
// while others copy the object.
TEST(exceptions, parallel_edge_message_is_built_once_across_threads) {
  // Each round makes a new exception, because the first build of the text, which the threads race
  // for, happens once per object.
  for (int round = 0; round < 20; ++round) {
    const std::exception_ptr thrown = std::make_exception_ptr(kelvo::bad_parallel_edge("a", "b"));
    // Both vectors have their full size before a thread starts, and each thread writes only the
    // element at its own index, so the results need no lock.
    std::vector<const char*> seen(8, nullptr);
    std::vector<std::string> copied(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      threads.emplace_back([&, i] {
        try {
          std::rethrow_exception(thrown);
        } catch (const kelvo::bad_parallel_edge& e) {
          if (i % 2 == 0) {
            seen[i] = e.what();
          } else {
            kelvo::bad_parallel_edge copy = e;
            // Copy construction and then copy assignment are both exercised, and either may run
            // before or after another thread has built the text in e. The copy has to give the
            // full text in both cases.
            copy = e;
            copied[i] = copy.what();
          }
        }
      });
    }
    // The results may be read only after the joins, and destroying a thread that is still joinable
    // would terminate the program.
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (i % 2 == 0) {
        // Compares addresses, not characters: threads 0, 2, 4 and 6 must all have been given the
        // same buffer.
        EXPECT_EQ(seen[i], seen[0]);
      } else {
        EXPECT_EQ(copied[i], "Failed to add parallel edge: (a,b)\n");
      }
    }
    EXPECT_STREQ(seen[0], "Failed to add parallel edge: (a,b)\n");
  }
}

}  // namespace
