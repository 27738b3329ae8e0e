// kelvo: the process-wide counter behind edge_t::new_edge.
//
// This file's external interface is take_edge_index, the one step of the
// counter, and take_edge_indices and give_back_edge_indices, a run of steps
// at once, kept apart from the counter itself so that their checks can be
// exercised on a counter of the caller's own; and edge_index_run, a run
// from the process-wide counter.
#ifndef KELVO_GRAPH_EDGE_COUNTER_HPP
#define KELVO_GRAPH_EDGE_COUNTER_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kelvo/graph/graphviz.hpp"

namespace kelvo {
namespace read_graphviz_detail {

/// Returns the counter's value and increments it, atomically. Throws
/// std::overflow_error, leaving the counter as it is, once the value has
/// passed 2147483647, the largest index an edge_t holds.
std::int32_t take_edge_index(std::atomic<std::int64_t>& counter);

/// Takes up to `wanted` consecutive indices in one step, atomically, and
/// returns the first; `granted` is how many, fewer (down to none) where the
/// range ends before them. Never throws: what lies past the range is left
/// for take_edge_index to refuse.
std::int64_t take_edge_indices(std::atomic<std::int64_t>& counter, std::int64_t wanted,
                               std::int64_t& granted);

/// Gives the indices [unused, end) of a run back, where `end` is still the
/// counter's value (no index has been taken after the run); else keeps
/// them, and they are never handed out.
void give_back_edge_indices(std::atomic<std::int64_t>& counter, std::int64_t unused,
                            std::int64_t end);

/// The indices of one read's edges, taken from the process-wide counter at
/// once rather than edge by edge: every step on the counter is an atomic
/// read-modify-write, which stalls the processor. Alone on the counter, a
/// read's edges get the numbers edge-by-edge steps would give them, and
/// the ones it does not use (a builder threw) go back.
class edge_index_run {
 public:
  explicit edge_index_run(std::size_t wanted);
  ~edge_index_run();
  edge_index_run(const edge_index_run&) = delete;
  edge_index_run& operator=(const edge_index_run&) = delete;

  /// The next index of the run; past it (the range ended), new_edge's.
  detail::graph::edge_t next() {
    if (next_ == end_) return detail::graph::edge_t::new_edge();
    return detail::graph::edge_t{static_cast<std::int32_t>(next_++)};
  }

 private:
  std::int64_t next_;
  std::int64_t end_;
};

}  // namespace read_graphviz_detail
}  // namespace kelvo

#endif  // KELVO_GRAPH_EDGE_COUNTER_HPP
