// Fuzz target: a GraphML document read by read_graphml and the long way,
// through a whole property tree and the same walk over it (tests'
// tree_walk.hpp), which must agree call for call.
//
// read_graphml walks records of its own that keep only what the walk reads;
// a difference from the walk over the whole tree is a fault in them. Each
// document is read under a few settings: the first graph, the second one
// into an undirected sink, and every graph with the second edge refused.
// Documented outcomes (the XML reader's error, a missing path, the graph
// readers' own exceptions) are compared like the calls; anything else, or
// a difference, is a finding. Inputs are capped at 64 KiB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "graphml/tree_walk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return -1;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const kelvo_test::read_settings settings[] = {
      {0, true, -1, false},
      {1, false, -1, false},
      {kelvo_test::all_graphs, true, 1, false},
  };
  for (const kelvo_test::read_settings& s : settings) {
    if (kelvo_test::outcome(text, s, kelvo_test::read_product) !=
        kelvo_test::outcome(text, s, kelvo_test::read_through_tree)) {
      std::abort();
    }
  }
  return 0;
}
