// Fuzz target: a DOT text read into a builder that only counts.
//
// Every exception the DOT reader documents is an expected outcome; anything
// else (another exception, a crash, a sanitizer report) is a finding. Inputs
// are capped at 2 KiB: a text like {a b ...} -> {c d ...} describes every
// pair of nodes, so the number of edges grows with the square of the input,
// and the cap keeps that cost (up to some 250,000 edges) cheap per run while
// still reaching the subgraph nesting bound.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "kelvo/graph/graphviz.hpp"

namespace {

class counting_sink : public kelvo::detail::graph::mutate_graph {
 public:
  explicit counting_sink(bool directed) : directed_(directed) {}
  bool is_directed() const override { return directed_; }
  void add_node(const std::string&) override { ++calls; }
  void add_edge(const kelvo::detail::graph::edge_t&, const std::string&,
                const std::string&) override {
    ++calls;
  }
  void set_node_property(const std::string&, const std::string&, const std::string&) override {
    ++calls;
  }
  void set_edge_property(const std::string&, const kelvo::detail::graph::edge_t&,
                         const std::string&) override {
    ++calls;
  }
  void set_graph_property(const std::string&, const std::string&) override { ++calls; }
  void finish_graph() override { ++calls; }
  std::size_t calls = 0;

 private:
  bool directed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2048) return -1;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool directed : {true, false}) {
    counting_sink sink(directed);
    try {
      kelvo::detail::graph::read_graphviz_new(text, &sink);
    } catch (const kelvo::graph_exception&) {
      // syntax errors and direction mismatches
    } catch (const std::runtime_error&) {
      // the regular-expression engine's own bound; never reached by design,
      // but documented as possible
    }
  }
  return 0;
}
