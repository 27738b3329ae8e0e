// kelvo: the process-wide edge counter and edge_t::new_edge.
//
// Reads may run on several threads at once, so the counter is atomic. It is
// wider than the 32-bit index it hands out: the check for exhaustion and the
// increment are one compare-and-swap, so no two callers ever get one index
// and no caller ever sees the count wrap round to indices already in use.
#include "edge_counter.hpp"

#include <limits>
#include <stdexcept>

#include "kelvo/exception/exception.hpp"
#include "kelvo/graph/graphviz.hpp"

namespace kelvo {
namespace read_graphviz_detail {

std::int32_t take_edge_index(std::atomic<std::int64_t>& counter) {
  constexpr std::int64_t last = std::numeric_limits<std::int32_t>::max();
  std::int64_t current = counter.load(std::memory_order_relaxed);
  do {
    if (current > last) {
      throw_exception(std::overflow_error(
          "edge_t::new_edge: every edge index up to 2147483647 has been handed out"));
    }
  } while (!counter.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
  return static_cast<std::int32_t>(current);
}

}  // namespace read_graphviz_detail

namespace detail {
namespace graph {

namespace {
// The one piece of mutable state shared by all reads: every edge_t of the
// process gets a different index.
std::atomic<std::int64_t> edge_counter{0};
}  // namespace

edge_t edge_t::new_edge() { return edge_t{read_graphviz_detail::take_edge_index(edge_counter)}; }

}  // namespace graph
}  // namespace detail
}  // namespace kelvo
