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
    indices.push_back(e.index);
  }
  void set_node_property(const std::string&, const std::string&, const std::string&) override {}
  void set_edge_property(const std::string&, const kelvo::detail::graph::edge_t&,
                         const std::string&) override {}
  void set_graph_property(const std::string&, const std::string&) override {}
  void finish_graph() override {}

  std::vector<std::int32_t> indices;
};

TEST(dot_edge_counter, concurrent_reads_never_share_an_index) {
  std::string text = "digraph { ";
  for (int i = 0; i < 2000; ++i) text += "a -> b; ";
  text += "}";
  std::vector<index_collector> graphs(4);
  std::vector<std::thread> threads;
  for (index_collector& graph : graphs) {
    threads.emplace_back([&text, &graph] { kelvo::detail::graph::read_graphviz_new(text, &graph); });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::int32_t> seen;
  for (const index_collector& graph : graphs) {
    ASSERT_EQ(graph.indices.size(), 2000u);
    EXPECT_TRUE(std::is_sorted(graph.indices.begin(), graph.indices.end()));
    seen.insert(graph.indices.begin(), graph.indices.end());
  }
  EXPECT_EQ(seen.size(), 8000u);
}

TEST(dot_edge_counter, refuses_to_wrap_round) {
  constexpr std::int32_t last = std::numeric_limits<std::int32_t>::max();
  std::atomic<std::int64_t> counter{last - 1};
  EXPECT_EQ(kelvo::read_graphviz_detail::take_edge_index(counter), last - 1);
  EXPECT_EQ(kelvo::read_graphviz_detail::take_edge_index(counter), last);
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

// A run of indices taken at once ends where the range does, and the
// indices it leaves unused go back only while none has been taken after it.
TEST(dot_edge_counter, runs_stop_at_the_end_and_give_back_what_is_unused) {
  using kelvo::read_graphviz_detail::give_back_edge_indices;
  using kelvo::read_graphviz_detail::take_edge_indices;
  constexpr std::int64_t end = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t granted = -1;
  std::atomic<std::int64_t> counter{end - 2};
  EXPECT_EQ(take_edge_indices(counter, 5, granted), end - 2);
  EXPECT_EQ(granted, 2);
  EXPECT_EQ(take_edge_indices(counter, 5, granted), end);
  EXPECT_EQ(granted, 0);
  EXPECT_EQ(counter.load(), end);

  counter = 10;
  EXPECT_EQ(take_edge_indices(counter, 5, granted), 10);
  give_back_edge_indices(counter, 12, 15);
  EXPECT_EQ(counter.load(), 12);
  EXPECT_EQ(take_edge_indices(counter, 5, granted), 12);
  counter = 20;  // taken by another read since
  give_back_edge_indices(counter, 14, 17);
  EXPECT_EQ(counter.load(), 20);
}

// A builder that throws at its third edge.
class throwing_collector : public index_collector {
 public:
  void add_edge(const kelvo::detail::graph::edge_t& e, const std::string& source,
                const std::string& target) override {
    index_collector::add_edge(e, source, target);
    if (indices.size() == 3) throw std::runtime_error("enough");
  }
};

// A read takes its edges' indices at once; one cut short by its builder
// gives back those it did not hand out, so the next read goes on from the
// last one handed out, as with one index taken per edge.
TEST(dot_edge_counter, a_read_cut_short_hands_out_no_more_than_it_used) {
  const std::string text = "digraph { a -> b -> c -> d -> e -> f }";
  throwing_collector cut;
  EXPECT_THROW(kelvo::detail::graph::read_graphviz_new(text, &cut), std::runtime_error);
  ASSERT_EQ(cut.indices.size(), 3u);
  index_collector next;
  kelvo::detail::graph::read_graphviz_new(text, &next);
  ASSERT_EQ(next.indices.size(), 5u);
  EXPECT_EQ(next.indices[0], cut.indices[2] + 1);
  EXPECT_EQ(next.indices[4], next.indices[0] + 4);
}

}  // namespace
