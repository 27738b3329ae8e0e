// kelvo tests: the process-wide edge counter, under concurrent reads and at
// the end of its range.
#include "edge_counter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kelvo/graph/graphviz.hpp"

namespace {

// Collects the index of every edge it is given.
class index_collector : public kelvo::detail::graph::mutate_graph {
 public:
  bool is_directed() const override { return true; }
  void add_node(const std::string&) override {}
  void add_edge(const kelvo::detail::graph::edge_t& e, const std::string&,
                const std::string&) override {
    // Kept in the order of the calls, which the sortedness check below relies on.
    indices.push_back(e.index);
  }
  void set_node_property(const std::string&, const std::string&, const std::string&) override {}
  void set_edge_property(const std::string&, const kelvo::detail::graph::edge_t&,
                         const std::string&) override {}
  void set_graph_property(const std::string&, const std::string&) override {}
  void finish_graph() override {}

  std::vector<std::int32_t> indices;
};

// Four threads read the same text into graphs of their own, so the edge counter is what their
// indices have in common.
TEST(dot_edge_counter, concurrent_reads_never_share_an_index) {
  std::string text = "digraph { ";
  for (int i = 0; i < 2000; ++i) text += "a -> b; ";
  text += "}";
  // Sized before any thread starts and not resized after, since each thread holds a reference to
  // its element.
  std::vector<index_collector> graphs(4);
  std::vector<std::thread> threads;
  for (index_collector& graph : graphs) {
    threads.emplace_back([&text, &graph] { kelvo::detail::graph::read_graphviz_new(text, &graph); });
  }
  // The collectors have no lock; joining first is what makes reading their indices below sound.
  for (std::thread& t : threads) t.join();
  std::set<std::int32_t> seen;
  for (const index_collector& graph : graphs) {
    ASSERT_EQ(graph.indices.size(), 2000u);
    // Gaps are expected, as other reads take indices in between, but within one read they must not
    // go down.
    EXPECT_TRUE(std::is_sorted(graph.indices.begin(), graph.indices.end()));
    seen.insert(graph.indices.begin(), graph.indices.end());
  }
  // 4 reads of 2000 edges; an index handed out twice would collapse in the set and leave fewer
  // than 8000.
  EXPECT_EQ(seen.size(), 8000u);
}

TEST(dot_edge_counter, refuses_to_wrap_round) {
  constexpr std::int32_t last = std::numeric_limits<std::int32_t>::max();
  // A local counter leaves the process-wide one alone. Being 64 bits wide, it can hold 2147483648,
  // one past the last index, without overflow.
  std::atomic<std::int64_t> counter{last - 1};
  EXPECT_EQ(kelvo::read_graphviz_detail::take_edge_index(counter), last - 1);
  EXPECT_EQ(kelvo::read_graphviz_detail::take_edge_index(counter), last);
  // Tried twice, because a refusal must leave the counter where it is: still one past the last
  // index, so that the next call is refused as well.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      kelvo::read_graphviz_detail::take_edge_index(counter);
      ADD_FAILURE() << "an index past 2147483647 was handed out";
    } catch (const std::overflow_error& e) {
      EXPECT_STREQ(e.what(),
                   "edge_t::new_edge: every edge index up to 2147483647 has been handed out");
    }
    EXPECT_EQ(counter.load(), std::int64_t{last} + 1);
  }
}

}  // namespace
