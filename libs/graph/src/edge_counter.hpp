// kelvo: the process-wide counter behind edge_t::new_edge.
//
// This file's external interface is take_edge_index, the one step of the
// counter, kept apart from the counter itself so that its overflow check can
// be exercised on a counter of the caller's own.
#ifndef KELVO_GRAPH_EDGE_COUNTER_HPP
#define KELVO_GRAPH_EDGE_COUNTER_HPP

#include <atomic>
#include <cstdint>

namespace kelvo {
namespace read_graphviz_detail {

/// Returns the counter's value and increments it, atomically. Throws
/// std::overflow_error, leaving the counter as it is, once the value has
/// passed 2147483647, the largest index an edge_t holds.
std::int32_t take_edge_index(std::atomic<std::int64_t>& counter);

}  // namespace read_graphviz_detail
}  // namespace kelvo

#endif  // KELVO_GRAPH_EDGE_COUNTER_HPP
