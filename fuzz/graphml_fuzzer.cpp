// Fuzz target: a GraphML document read by read_graphml and the long way,
// through a whole property tree and the same walk over it (tests'
// tree_walk.hpp), which must agree call for call.
//
// read_graphml walks records of its own that keep only what the walk reads;
// a difference from the walk over the whole tree is a fault in them. Each
// document is read under a few settings: the first graph, the second one
// into an undirected sink, and every graph with the second edge refused.
// Documented outcomes (the XML reader's error, a missing path, the graph
// readers' own exceptions) are compared like the calls; any other
// exception, or a difference, is a finding. Inputs are capped at 64 KiB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <string>

#include "graphml/tree_walk.hpp"
#include "kelvo/graph/exceptions.hpp"
#include "kelvo/property_tree/ptree.hpp"

namespace {

// `read`, with a failure it does not document made a finding: both ways run
// the same walk, so an exception of the walk's own would show on both sides
// alike and compare equal.
template <class Read>
auto documented_failures_only(Read read) {
  return [read](std::istream& in, kelvo_test::recording_sink& sink, std::size_t graph_index) {
    try {
      read(in, sink, graph_index);
    } catch (const kelvo::property_tree::ptree_error&) {
      throw;  // not well-formed XML, a missing required attribute or element
    } catch (const kelvo::graph_exception&) {
      throw;  // a bad key domain, a direction mismatch, a bad edge
    } catch (...) {
      std::abort();
    }
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return -1;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const kelvo_test::read_settings settings[] = {
      {0, true, -1, false},
      {1, false, -1, false},
      {kelvo_test::all_graphs, true, 1, false},
  };
  for (const kelvo_test::read_settings& s : settings) {
    if (kelvo_test::outcome(text, s, documented_failures_only(kelvo_test::read_product)) !=
        kelvo_test::outcome(text, s, documented_failures_only(kelvo_test::read_through_tree))) {
      std::abort();
    }
  }
  return 0;
}
