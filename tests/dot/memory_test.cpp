// kelvo tests: the memory a DOT read takes stays within a fixed multiple of
// its text where the graph the text describes is small.
//
// Defaults are what can make it grow: every node, edge and subgraph keeps
// the defaults in force when it was made, and a subgraph can be reopened
// and given nodes long after. An edge statement takes the edge defaults only
// for the edges it makes, which may be none. Each text below describes a few nodes and
// edges with few attributes, but changes the defaults many times in between.
// A read that copied the whole set of defaults at each change would ask for
// memory quadratic in the text: tens of megabytes for these texts of tens of
// kilobytes. Both the read into a builder and the public parse result are
// measured, as all the bytes their allocations ask for.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/replaced_allocation.hpp"
#include "kelvo/graph/detail/read_graphviz_new.hpp"
#include "kelvo/graph/graphviz.hpp"

namespace {

using kelvo::detail::graph::edge_t;

// A builder that keeps nothing, so that only the reader's bytes are counted.
class counting_graph : public kelvo::detail::graph::mutate_graph {
 public:
  bool is_directed() const override { return true; }
  void add_node(const std::string&) override { ++calls; }
  void add_edge(const edge_t&, const std::string&, const std::string&) override { ++calls; }
  void set_node_property(const std::string&, const std::string&, const std::string&) override {
    ++calls;
  }
  void set_edge_property(const std::string&, const edge_t&, const std::string&) override {
    ++calls;
  }
  void set_graph_property(const std::string&, const std::string&) override { ++calls; }
  void finish_graph() override { ++calls; }

  long calls = 0;
};

long long bytes_asked_by(const std::function<void()>& read) {
  const long long before = kelvo_test::bytes_allocated.load();
  read();
  return kelvo_test::bytes_allocated.load() - before;
}

struct defaults_case {
  const char* name;
  std::function<std::string(int)> statement;  // the i-th statement
  std::string last;                           // after all of them
  long calls;                                 // what reaches the builder
};

std::string digits(int i) { return std::to_string(i); }

TEST(dot_memory, changing_defaults_costs_memory_in_proportion_to_the_text) {
  constexpr int statements = 4000;
  const defaults_case cases[] = {
      {"a new default at each statement",
       [](int i) { return "edge [k" + digits(i) + "=1]\n"; }, "a -> b\n",
       2 + 1 + statements + 1},
      {"a subgraph opened after each change",
       [](int i) { return "node [k" + digits(i) + "=1] subgraph s" + digits(i) + " {}\n"; }, "",
       1},
      {"a node and an edge made after each change of a few defaults",
       [](int i) {
         return "node [k" + digits(i % 40) + "=v" + digits(i) + "] edge [e" + digits(i % 7) +
                "=1] a -> a\n";
       },
       "", 2 + statements + (7L * statements - 21) + 1},
      {"subgraphs reopened in reverse, each keeping its defaults",
       [](int i) {
         if (i < statements / 2) return "node [k=x" + digits(i) + "] subgraph s" + digits(i) + " {}\n";
         const std::string j = digits(statements - 1 - i);
         return "subgraph s" + j + " { y" + j + " }\n";
       },
       "", 2L * (statements / 2) + 1},
      {"edge statements that make no edge, under many defaults changed at each",
       [](int i) {
         if (i > 0) return "edge [x=" + digits(i) + "] {} -> {} [w=1]\n";
         std::string many = "edge [";
         for (int k = 0; k < 400; ++k) many += " k" + digits(k) + "=v";
         return many + "]\n";
       },
       "", 1},
  };
  for (const defaults_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "digraph {\n";
    for (int i = 0; i < statements; ++i) text += c.statement(i);
    text += c.last + "}\n";

    counting_graph graph;
    const long long read = bytes_asked_by([&] { kelvo::detail::graph::read_graphviz_new(text, &graph); });
    EXPECT_EQ(graph.calls, c.calls);
    kelvo::read_graphviz_detail::parser_result result;
    const long long parsed = bytes_asked_by(
        [&] { kelvo::read_graphviz_detail::parse_graphviz_from_string(text, result, true); });

    // A fixed allowance covers what any read makes (the tables' first
    // chunks, the compiled patterns); the rest must be linear.
    const long long bound = 64LL * static_cast<long long>(text.size()) + (4LL << 20);
    EXPECT_LT(read, bound) << text.size() << " bytes of text";
    EXPECT_LT(parsed, bound) << text.size() << " bytes of text";
  }
}

}  // namespace
