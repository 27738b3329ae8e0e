// kelvo tests: a DOT graph builder that writes each call it receives as one
// line, so that a test compares the whole sequence of calls at once.
#ifndef KELVO_TESTS_DOT_RECORDING_GRAPH_HPP
#define KELVO_TESTS_DOT_RECORDING_GRAPH_HPP

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "kelvo/graph/detail/read_graphviz_new.hpp"
#include "kelvo/graph/graphviz.hpp"

namespace kelvo_test {

using kelvo::detail::graph::edge_t;

// Edges are written by their rank among the read's edges, since the
// process-wide counter does not restart and reads on other threads take
// numbers from it too.
class recording_graph : public kelvo::detail::graph::mutate_graph {
 public:
  explicit recording_graph(bool directed, int throw_at_call = -1)
      : directed_(directed), throw_at_(throw_at_call) {}

  bool is_directed() const override {
    record_const("is_directed");
    return directed_;
  }
  void add_node(const std::string& name) override { record("node " + name); }
  void add_edge(const edge_t& e, const std::string& source, const std::string& target) override {
    if (first_edge_ < 0) first_edge_ = e.index;
    rank_.emplace(e.index, static_cast<int>(rank_.size()));
    record("edge " + rank(e) + " " + source + " " + target);
  }
  void set_node_property(const std::string& key, const std::string& node,
                         const std::string& value) override {
    record("node_property " + node + " " + key + "=" + value);
  }
  void set_edge_property(const std::string& key, const edge_t& e,
                         const std::string& value) override {
    record("edge_property " + rank(e) + " " + key + "=" + value);
  }
  void set_graph_property(const std::string& key, const std::string& value) override {
    record("graph_property " + key + "=" + value);
  }
  void finish_graph() override { record("finish"); }

  /// Every call so far, one per line.
  const std::string& log() const { return log_; }
  std::int32_t first_edge() const { return first_edge_; }

 private:
  // An edge the read never announced shows as "?".
  std::string rank(const edge_t& e) const {
    const auto found = rank_.find(e.index);
    return found == rank_.end() ? "?" : std::to_string(found->second);
  }
  void record(const std::string& line) {
    if (calls_++ == throw_at_) throw std::runtime_error("builder refused: " + line);
    log_ += line;
    log_ += '\n';
  }
  void record_const(const std::string& line) const {
    const_cast<recording_graph*>(this)->record(line);
  }

  bool directed_;
  int throw_at_;
  int calls_ = 0;
  std::int32_t first_edge_ = -1;
  std::map<std::int32_t, int> rank_;
  std::string log_;
};

/// The calls read_graphviz_new makes for `text` on a builder of the given
/// directedness, or "error: " and the message when it throws.
inline std::string read_trace(const std::string& text, bool directed) {
  recording_graph graph(directed);
  try {
    kelvo::detail::graph::read_graphviz_new(text, &graph);
  } catch (const std::exception& e) {
    return graph.log() + "error: " + e.what();
  }
  return graph.log();
}

/// The same through parse_graphviz_from_string and
/// translate_results_to_graph, which must make exactly the same calls.
inline std::string result_trace(const std::string& text, bool directed) {
  recording_graph graph(directed);
  try {
    kelvo::read_graphviz_detail::parser_result result;
    const bool want = graph.is_directed();
    kelvo::read_graphviz_detail::parse_graphviz_from_string(text, result, want);
    kelvo::read_graphviz_detail::translate_results_to_graph(result, &graph);
  } catch (const std::exception& e) {
    return graph.log() + "error: " + e.what();
  }
  return graph.log();
}

}  // namespace kelvo_test

#endif  // KELVO_TESTS_DOT_RECORDING_GRAPH_HPP
