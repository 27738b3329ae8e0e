// Fuzz target: a DOT text read by both of the reader's paths, which must
// agree.
//
// read_graphviz_new reads through the compact form; parse_graphviz_from_string
// fills the public parse result through a builder of its own. Both share the
// parser, so any difference between what they make of a text is a fault in
// one of the two builders. Each path's outcome is a hash of the calls it
// makes on a graph, or of the exception it throws: the compact path's calls
// on a sink, and for the parse result the calls translate_results_to_graph
// would make, in its order, found from the result itself so that no edge
// index is taken from the process-wide counter for them.
//
// Every exception the reader documents is an expected outcome; a difference,
// another exception, a crash or a sanitizer report is a finding. A process
// that has handed out every edge index (some 2^31 edges, hours of fuzzing)
// stops with a message rather than go on comparing nothing. Inputs are
// capped at 2 KiB: a text like {a b ...} -> {c d ...} describes every pair of
// nodes, so the number of edges grows with the square of the input, and the
// cap keeps that cost (up to some 250,000 edges) cheap per run while still
// reaching the subgraph nesting bound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "kelvo/graph/detail/read_graphviz_new.hpp"
#include "kelvo/graph/graphviz.hpp"

namespace {

namespace rgd = kelvo::read_graphviz_detail;

// What a path did, folded into one number call by call (FNV-1a over each
// call's kind and the sizes and bytes of its arguments).
class outcome {
 public:
  void call(char kind) { add(&kind, 1); }
  void text(const std::string& value) {
    const std::size_t size = value.size();
    add(&size, sizeof size);
    add(value.data(), size);
  }
  void number(std::size_t value) { add(&value, sizeof value); }
  std::uint64_t hash() const { return hash_; }

 private:
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001b3u;
  }
  std::uint64_t hash_ = 0xcbf29ce484222325u;
};

// The calls of a read, with each edge named by its place among the edges of
// the read: the process-wide counter hands a read consecutive indices.
class recording_sink : public kelvo::detail::graph::mutate_graph {
 public:
  recording_sink(bool directed, outcome& out) : directed_(directed), out_(out) {}
  bool is_directed() const override { return directed_; }
  void add_node(const std::string& name) override {
    out_.call('n');
    out_.text(name);
  }
  void add_edge(const kelvo::detail::graph::edge_t& edge, const std::string& source,
                const std::string& target) override {
    if (edges_ == 0) first_index_ = edge.index;
    ++edges_;
    out_.call('e');
    out_.number(place_of(edge));
    out_.text(source);
    out_.text(target);
  }
  void set_node_property(const std::string& name, const std::string& node,
                         const std::string& value) override {
    out_.call('N');
    out_.text(name);
    out_.text(node);
    out_.text(value);
  }
  void set_edge_property(const std::string& name, const kelvo::detail::graph::edge_t& edge,
                         const std::string& value) override {
    out_.call('E');
    out_.text(name);
    out_.number(place_of(edge));
    out_.text(value);
  }
  void set_graph_property(const std::string& name, const std::string& value) override {
    out_.call('G');
    out_.text(name);
    out_.text(value);
  }
  void finish_graph() override { out_.call('f'); }

 private:
  std::size_t place_of(const kelvo::detail::graph::edge_t& edge) const {
    return static_cast<std::size_t>(edge.index - first_index_);
  }
  bool directed_;
  outcome& out_;
  std::size_t edges_ = 0;
  std::int32_t first_index_ = 0;
};

// The calls translate_results_to_graph makes for `result`, in its order.
void record_result(const rgd::parser_result& result, outcome& out) {
  for (const auto& node : result.nodes) {
    out.call('n');
    out.text(node.first);
    for (const auto& attribute : node.second) {
      out.call('N');
      out.text(attribute.first);
      out.text(node.first);
      out.text(attribute.second);
    }
  }
  for (std::size_t i = 0; i < result.edges.size(); ++i) {
    const rgd::edge_info& edge = result.edges[i];
    out.call('e');
    out.number(i);
    out.text(edge.source.name);
    out.text(edge.target.name);
    for (const auto& attribute : edge.props) {
      out.call('E');
      out.text(attribute.first);
      out.number(i);
      out.text(attribute.second);
    }
  }
  const auto root = result.subgraph_props.find("___root___");
  if (root != result.subgraph_props.end()) {
    for (const auto& attribute : root->second) {
      out.call('G');
      out.text(attribute.first);
      out.text(attribute.second);
    }
  }
  out.call('f');
}

// Runs `read`, folding a documented exception into `out` in place of the
// calls that came before it.
template <class Read>
std::uint64_t outcome_of(Read read) {
  outcome out;
  try {
    read(out);
  } catch (const kelvo::graph_exception& e) {
    // syntax errors and direction mismatches
    out = outcome();
    out.call('x');
    out.text(typeid(e).name());
    out.text(e.what());
  } catch (const std::runtime_error& e) {
    // the regular-expression engine's own bound, never reached by design but
    // documented as possible
    out = outcome();
    out.call('r');
    out.text(e.what());
  }
  return out.hash();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2048) return -1;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool directed : {true, false}) {
    bool counter_spent = false;
    const std::uint64_t compact = outcome_of([&](outcome& out) {
      recording_sink sink(directed, out);
      try {
        kelvo::detail::graph::read_graphviz_new(text, &sink);
      } catch (const std::overflow_error&) {
        counter_spent = true;  // after some 2^31 edges in one process
      }
    });
    // Every later text with an edge would fail the same way, and nothing
    // could be compared for it: the process is spent, and says so.
    if (counter_spent) {
      std::fputs("dot_fuzzer: the edge counter is spent; run the fuzzer again\n", stderr);
      std::abort();
    }
    const std::uint64_t result = outcome_of([&](outcome& out) {
      rgd::parser_result parsed;
      rgd::parse_graphviz_from_string(text, parsed, directed);
      record_result(parsed, out);
    });
    if (compact != result) std::abort();
  }
  return 0;
}
