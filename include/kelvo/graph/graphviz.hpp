// kelvo: reading a GraphViz DOT text into a caller-supplied graph builder.
//
// This header's external interface is read_graphviz_new, the builder
// interface mutate_graph that the caller implements, and edge_t, the handle
// the reader gives each edge. The reader parses the whole text first and only
// then calls the builder, so a text with an error makes no building call.
// Only read_graphviz_new is exported from a shared build of the library;
// edge_t::new_edge and the functions of detail/read_graphviz_new.hpp are
// reached through the static library.
#ifndef KELVO_GRAPH_GRAPHVIZ_HPP
#define KELVO_GRAPH_GRAPHVIZ_HPP

#include <cstdint>
#include <string>

#include "kelvo/config.hpp"
#include "kelvo/graph/exceptions.hpp"

namespace kelvo {
namespace detail {
namespace graph {

/// The handle of one edge: a number no other handle of this process shares.
struct edge_t {
  std::int32_t index;

  /// The next number of the process-wide edge counter, which starts at 0 and
  /// is never reset; safe to call from several threads at once. Throws
  /// std::overflow_error once 2147483647 has been handed out, instead of
  /// wrapping round to numbers already in use.
  static edge_t new_edge();
};

/// The graph-building object a DOT read drives. Names, attribute names and
/// values arrive as the DOT file's text once its quoting is undone: quotes
/// dropped, \" read as ", escaped line breaks removed, and strings joined
/// by + concatenated. Nothing else is converted.
class KELVO_VISIBLE mutate_graph {
 public:
  virtual ~mutate_graph() = default;

  /// Asked once, before the text is parsed: the graph the caller builds is
  /// directed. A text of the other kind is refused.
  virtual bool is_directed() const = 0;
  /// Once per distinct node name, in ascending byte order of the names.
  virtual void add_node(const std::string& name) = 0;
  /// Once per recorded edge, after every add_node.
  virtual void add_edge(const edge_t& edge, const std::string& source,
                        const std::string& target) = 0;
  /// Once per attribute of a node, right after that node's add_node.
  virtual void set_node_property(const std::string& key, const std::string& node,
                                 const std::string& value) = 0;
  /// Once per attribute of an edge, right after that edge's add_edge.
  virtual void set_edge_property(const std::string& key, const edge_t& edge,
                                 const std::string& value) = 0;
  /// Once per attribute of the top-level graph, after every edge.
  virtual void set_graph_property(const std::string& key, const std::string& value) = 0;
  /// Last of all.
  virtual void finish_graph() = 0;
};

/// Reads one DOT graph from `text` into `graph` and returns true.
///
/// Throws:
/// - undirected_graph_error when graph->is_directed() is true and the text is
///   a `graph`; directed_graph_error when it is false and the text a
///   `digraph` (raised right after the graph keyword);
/// - bad_graphviz_syntax for every lexical or syntax error, its message naming
///   the offending character or token, e.g.
///   `Invalid character (char is '$')` or
///   `Wanted end of file (token is "<identifier> 'x'")`, when subgraphs
///   nest deeper than 1000 levels, and when expanding subgraph endpoints
///   would take far more work than the text's size and edges justify;
/// - std::overflow_error when the process runs out of edge numbers;
/// - std::length_error when the text holds more distinct names, attribute
///   lists or entries, edges or subgraph members than 2^32 - 1, or an
///   attribute value of 4 GiB or more, which the reader's own records cannot
///   count;
/// - std::invalid_argument when `graph` is null;
/// - whatever the caller's object throws, unchanged.
/// Errors of the first two kinds leave `graph` untouched but for is_directed().
KELVO_API bool read_graphviz_new(const std::string& text, mutate_graph* graph);

}  // namespace graph
}  // namespace detail
}  // namespace kelvo

#endif  // KELVO_GRAPH_GRAPHVIZ_HPP
